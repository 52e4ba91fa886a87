"""What bench/run and bench/compare share: the generated inputs, the loop
that runs one process per file (bench/each.c) and medians."""
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
MB = 1 << 20
TINY = "void main() { }\n"
# Every bench/gen mode, and the ones whose runs print (their messages are
# part of the work, and go to /dev/null).
MODES = ["many", "huge", "tiny", "oneline", "params", "warnings", "longid", "nested"]
PRINTING = {"warnings"}
# The large sources' targets: 100 MB at most this many times 10 MB, and a
# peak of at most the source plus 16 MB.
MAXLINEARITY = 10.5


def maxrss(size):
    return size + 16 * MB


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    if len(ordered) % 2:
        return ordered[middle]
    return (ordered[middle - 1] + ordered[middle]) / 2


def quartiles(values):
    """The first and third quartile (the medians of the lower and upper half)."""
    ordered = sorted(values)
    half = len(ordered) // 2
    if half == 0:
        return ordered[0], ordered[0]
    return median(ordered[:half]), median(ordered[-half:])


def gen(path, size, mode):
    """A bench/gen source of size MB in the given mode, unless it is there already."""
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "gen"), "%dM" % size, path + ".part",
                        "--mode", mode], check=True)
        os.replace(path + ".part", path)
    return path


def everyday(folder, count):
    """count sources of about 20 KB in folder (bench/gen --files); their paths."""
    names = ["%03d.c" % i for i in range(count)]
    if not all(os.path.exists(os.path.join(folder, n)) for n in names):
        subprocess.run([sys.executable, os.path.join(HERE, "gen"), "20K", folder, "--files",
                        str(count)], check=True)
    return [os.path.join(folder, n) for n in names]


def tiny(folder):
    """The smallest whole program."""
    path = os.path.join(folder, "tiny.c")
    with open(path, "w") as f:
        f.write(TINY)
    return path


def buildeach(folder):
    """Compiles bench/each.c into folder with the system's C compiler."""
    each = os.path.join(folder, "each")
    compiler = os.environ.get("CC") or shutil.which("cc") or "gcc"
    subprocess.run([compiler, "-O2", "-o", each, os.path.join(HERE, "each.c")], check=True)
    return each


def runeach(each, programs, files, messages=None, quiet=(), printing=False):
    """Runs every program (a path, or a list of the path and arguments) on
    each file in turn, one process each, the programs taking turns file by
    file (see each.c): per program the sum of its wall times in seconds and
    its largest peak resident set in bytes. Any status but 0 ends the
    benchmark; with messages (a path), so does anything the runs print there.
    The programs whose path is in quiet write to /dev/null instead."""
    command = [each] + (["-o", messages] if messages else [])
    for n, program in enumerate(programs):
        words = [program] if isinstance(program, str) else list(program)
        command += (["+"] if n else []) + (["-q"] if words[0] in quiet else []) + words
    command += ["--"] + files
    if messages and os.path.exists(messages):
        os.remove(messages)
    done = subprocess.run(command, stdout=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("%s failed (status %d)" % (" ".join(command[:3]), done.returncode))
    if messages and not printing and os.path.getsize(messages) != 0:
        sys.exit("a run printed messages; see %s" % messages)
    results = []
    for line in done.stdout.decode().splitlines():
        seconds, kilobytes, cpu = line.split()
        results.append((float(seconds), int(kilobytes) * 1024, float(cpu)))
    return results


def outputof(source):
    """The script brelt writes for source."""
    name = os.path.basename(source)
    cut = name.find(".c")
    return os.path.join(os.path.dirname(source), (name[:cut] if cut >= 0 else name) + ".qsc")


def digest(files, messages=None):
    """One hash over the scripts written for files (and the messages file)."""
    total = hashlib.sha256()
    for source in files + ([messages] if messages else []):
        with open(outputof(source) if source != messages else messages, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                total.update(chunk)
        total.update(b"\0")
    return total.hexdigest()
