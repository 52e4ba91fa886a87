#!/usr/bin/env python3
"""--check writes nothing, whatever the outcome: every golden case is run once
more with --check in front of its arguments, and the working folder must be
byte for byte what the case laid out. Where the outcome does not depend on
the output file (no usage text, no output that cannot be opened or written),
the status and both streams must be the case's own (but no script on
standard output for -o -). Then, under strace where it can run, a check of a
good and of a bad source opens no file for writing, makes, renames or removes
none, and writes to no file and nothing to standard output.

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
    for failure in failures:
        print(failure)
    print(f"{count} golden cases run with --check")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
