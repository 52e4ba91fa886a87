#!/usr/bin/env python3
"""--check writes nothing, whatever the outcome: every golden case is run once
more with --check in front of its arguments, and the working folder must be
byte for byte what the case laid out. Where the outcome does not depend on
the output file (no usage text, no output that cannot be opened or written),
the status and both streams must be the case's own (but no script on
standard output for -o -). Then, under strace where it can run, a check of a
good and of a bad source opens no file for writing, makes, renames or removes
none, and writes to no file and nothing to standard output.

Last, sources small and large (past the size from which a run spools its
functions) are translated three ways: by name, by name with --check, and as a
regular file on standard input (`-o OUT - < SOURCE`, which is mapped as a
named source is). All three must give the same status and messages, and the
two that write the same script.

  check_test.py BRELT GOLDENDIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402

# Outcomes that a run without an output file cannot have.
OUTPUT_BOUND = (b"unable to open outfile", b"unable to write outfile", b"brelt - C subset", b"version 1.0")


def golden_cases(root):
    for top, dirs, names in os.walk(root):
        dirs.sort()
        if "args" in names:
            yield top


def strace_check(brelt):
    """Every system call that could write, for a good and a bad source."""
    if shutil.which("strace") is None:
        print("strace part skipped: no strace (Debian: apt-get install strace)")
        return []
    wrong = []
    work = tempfile.mkdtemp(prefix="brelt-check-strace-")
    try:
        sources = {"good.c": b"void main()\n{\n  x = 1;\n}\n",
                   "bad.c": b"int i;\nvoid f() { int i; }\nvoid main() { if (x) int y; }\n"}
        for name, text in sources.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(text)
            log = os.path.join(work, name + ".trace")
            proc = subprocess.run(["strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=%file,%desc,%memory",
                                   brelt, "--diagnostics-format=gnu", "--check", name],
                                  cwd=work, capture_output=True, timeout=120)
            if not os.path.exists(log):
                print(f"strace part skipped: strace cannot trace here ({proc.stderr.decode(errors='replace').strip()})")
                return []
            with open(log, encoding="utf-8", errors="replace") as f:
                calls = f.read().splitlines()
            if not any(f'"{name}"' in call and "open" in call for call in calls):
                wrong.append(f"{name}: the trace shows no run that opened the source")
            for call in calls:
                writes_file = re.search(r"\b(open|openat|creat)\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TMPFILE)", call)
                makes_file = re.search(r"\b(memfd_create|mkdir|mkdirat|rename|renameat2?|link|linkat|unlink|"
                                       r"unlinkat|truncate|ftruncate|copy_file_range|sendfile)\(", call)
                # -y names each descriptor: a file by its path. A sanitizer's
                # own pipes are no concern; standard output must stay empty.
                written = re.search(r"\b(write|writev|pwrite64|pwritev)\((\d+)<([^>]*)>", call)
                to_file = written and (written.group(2) == "1" or written.group(3).startswith("/"))
                if writes_file or makes_file or to_file:
                    wrong.append(f"{name}: {call}")
        left = sorted(set(os.listdir(work)) - {n for s in sources for n in (s, s + ".trace")})
        if left:
            wrong.append(f"files left beside the sources: {left}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return wrong


# name: the source's text. The large ones are past the size from which the
# functions are spooled (16 MB), with their fault or warning at both ends.
BODY = "".join("void f%d() { int v%d; v%d = %d; }\n" % (i, i, i, i) for i in range(1000))
LARGE = 17 << 20


def large(head, tail):
    middle = BODY * (LARGE // len(BODY) + 1)
    return head + middle + tail


SOURCES = {
    "good.c": "int g;\nvoid main() { g = 1; }\n",
    "warns.c": "int g;\nvoid f() { int g; g = 2; }\nvoid main() { g = 1; }\n",
    "parse-error.c": "int g;\nvoid main() { g = ; }\n",
    "no-main.c": "int g;\nvoid f() { g = 1; }\n",
    "token-too-large.c": "void main() { g_" + "x" * 9000 + " = 1; }\n",
    "large-good.c": lambda: large("int g;\n", "void main() { g = 1; }\n"),
    "large-warns.c": lambda: large("int g;\nint h;\nvoid w() { int g; g = 1; }\n",
                                   "void x() { int h; h = 1; }\nvoid main() { g = 1; }\n"),
    "large-parse-error.c": lambda: large("int g;\n", "void main() { g = ; }\n"),
    "large-no-main.c": lambda: large("int g;\n", "void z() { g = 1; }\n"),
}


def three_ways(brelt):
    """Named, --check and standard input agree on every source of SOURCES."""
    wrong = []
    work = tempfile.mkdtemp(prefix="brelt-check-ways-")
    try:
        for name, text in SOURCES.items():
            source = os.path.join(work, name)
            with open(source, "w") as f:
                f.write(text() if callable(text) else text)
            named_out, stdin_out = os.path.join(work, "named.qsc"), os.path.join(work, "stdin.qsc")
            runs = {}
            runs["named"] = subprocess.run([brelt, "-o", named_out, source], capture_output=True, timeout=300)
            runs["--check"] = subprocess.run([brelt, "--check", source], capture_output=True, timeout=300)
            with open(source, "rb") as f:
                runs["- < file"] = subprocess.run([brelt, "-o", stdin_out, "-"], stdin=f, capture_output=True,
                                                  timeout=300)
            want = runs["named"]
            for way, proc in runs.items():
                if (proc.returncode, proc.stdout, proc.stderr) != (want.returncode, want.stdout, want.stderr):
                    wrong.append(f"{name}: {way} gave status {proc.returncode} and other messages than a named "
                                 f"run (status {want.returncode})\n  stdout {proc.stdout[:200]!r} "
                                 f"against {want.stdout[:200]!r}\n  stderr {proc.stderr[:200]!r} "
                                 f"against {want.stderr[:200]!r}")
            scripts = [golden.read(path, None) for path in (named_out, stdin_out)]
            if scripts[0] != scripts[1]:
                wrong.append(f"{name}: the script from standard input is not the named run's")
            if (want.returncode == 0) != (scripts[0] is not None):
                wrong.append(f"{name}: status {want.returncode}, but a script {'not ' if scripts[0] is None else ''}"
                             "written")
            for path in (source, named_out, stdin_out):
                if os.path.exists(path):
                    os.remove(path)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return wrong


def main():
    brelt, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = []
    count = 0
    for case in golden_cases(root):
        count += 1
        name = os.path.relpath(case, root)
        before, after, proc = golden.run(brelt, case, first=["--check"])
        if after != before:
            changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
            failures.append(f"{name}: --check changed the folder: {changed}")
        want_out = golden.read(os.path.join(case, "stdout"))
        want_err = golden.read(os.path.join(case, "stderr"))
        if any(text in want_out + want_err for text in OUTPUT_BOUND):
            continue
        status = int(golden.read(os.path.join(case, "status"), b"0").strip() or b"0")
        if "-o\n-\n" in golden.read(os.path.join(case, "args")).decode():
            want_out = b""  # the script on standard output is not written either
        if (proc.returncode, proc.stdout, proc.stderr) != (status, want_out, want_err):
            failures.append(f"{name}: --check gave status {proc.returncode}, expected {status}, "
                            f"or other messages\n  stdout {proc.stdout[:200]!r}\n  stderr {proc.stderr[:200]!r}")
    failures += strace_check(brelt)
    failures += three_ways(brelt)
    for failure in failures:
        print(failure)
    print(f"{count} golden cases run with --check")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
