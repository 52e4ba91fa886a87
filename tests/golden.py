#!/usr/bin/env python3
"""Runs one golden case through the real brelt binary.

A case is a folder:
  args      the command-line arguments, one per line (an empty file: none)
  in/       files laid out in a fresh working folder before the run
  out/      files expected in that folder afterwards, over those of in/
            (the folder must then hold exactly in/ + out/, nothing else)
  stdout    expected standard output (missing: empty)
  stderr    expected standard error (missing: empty)
  merged    optional: what a second run with both streams on one pipe shows
            (for a case that prints on both: messages in the order written)
  status    expected exit status (missing: 0)
  fsize     optional: a file-size limit in bytes for the run (SIGXFSZ ignored)
  stdin     optional: fed to the run's standard input through a pipe
            (missing: the run inherits the runner's standard input)

  golden.py BRELT CASEDIR            run and compare
  golden.py BRELT CASEDIR --update   write what brelt did as the expectation
  golden.py BRELT --example X.c      X.c translates silently, with status 0, to X.qsc
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

from snapshot import snapshot


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def run(brelt, case, merged=False, first=()):
    """The case's run (with the arguments first in front of its own): the
    folder before and after, and the finished process."""
    with open(os.path.join(case, "args"), encoding="utf-8") as f:
        args = [line.rstrip("\n") for line in f if line.rstrip("\n") != ""]
    fsize = read(os.path.join(case, "fsize")).strip()
    stdin = read(os.path.join(case, "stdin"), None)
    feed = {} if stdin is None else dict(input=stdin)

    def limits():
        if fsize:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (int(fsize), int(fsize)))

    work = tempfile.mkdtemp(prefix="brelt-golden-")
    try:
        if os.path.isdir(os.path.join(case, "in")):
            shutil.copytree(os.path.join(case, "in"), work, dirs_exist_ok=True)
        before = snapshot(work)
        streams = dict(stdout=subprocess.PIPE, stderr=subprocess.STDOUT) if merged else \
            dict(capture_output=True)
        proc = subprocess.run([brelt, *first] + args, cwd=work, preexec_fn=limits, timeout=120,
                              **streams, **feed)
        return before, snapshot(work), proc
    finally:
        shutil.rmtree(work, ignore_errors=True)


def show(name, want, got):
    for label, content in (("expected", want), ("got", got)):
        print(f"--- {name}: {label} ---")
        print(content.decode("utf-8", "replace") if isinstance(content, bytes) else content)


def example(brelt, source):
    work = tempfile.mkdtemp(prefix="brelt-example-")
    try:
        shutil.copy(source, work)
        name = os.path.basename(source)
        proc = subprocess.run([brelt, name], cwd=work, capture_output=True, timeout=120)
        script = read(os.path.join(work, name[:-2] + ".qsc"), None)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    want = read(source[:-2] + ".qsc", None)
    if proc.returncode or proc.stdout or proc.stderr or script is None or script != want:
        print(f"status {proc.returncode}")
        show("stdout and stderr", b"", proc.stdout + proc.stderr)
        show(source[:-2] + ".qsc", want or b"", script or b"")
        return 1
    return 0


def main():
    brelt, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    if case == "--example":
        return example(brelt, sys.argv[3])
    before, after, proc = run(brelt, case)
    mergedpath = os.path.join(case, "merged")
    if "--update" in sys.argv[3:]:
        both = run(brelt, case, merged=True)[2].stdout if proc.stdout and proc.stderr else b""
        for name, content in (("stdout", proc.stdout), ("stderr", proc.stderr), ("merged", both)):
            path = os.path.join(case, name)
            if content:
                with open(path, "wb") as f:
                    f.write(content)
            elif os.path.exists(path):
                os.remove(path)
        status = os.path.join(case, "status")
        if proc.returncode:
            with open(status, "w") as f:
                f.write(f"{proc.returncode}\n")
        elif os.path.exists(status):
            os.remove(status)
        out = os.path.join(case, "out")
        shutil.rmtree(out, ignore_errors=True)
        for name, content in after.items():
            if before.get(name) != content and not name.endswith("/"):
                os.makedirs(os.path.dirname(os.path.join(out, name)), exist_ok=True)
                with open(os.path.join(out, name), "wb") as f:
                    f.write(content)
        return 0

    expected = dict(before)
    if os.path.isdir(os.path.join(case, "out")):
        expected.update(snapshot(os.path.join(case, "out")))
    ok = True
    status = int(read(os.path.join(case, "status"), b"0").strip() or b"0")
    if proc.returncode != status:
        print(f"status: expected {status}, got {proc.returncode}")
        ok = False
    for name, got in (("stdout", proc.stdout), ("stderr", proc.stderr)):
        want = read(os.path.join(case, name))
        if got != want:
            show(name, want, got)
            ok = False
    if os.path.exists(mergedpath):
        want, got = read(mergedpath), run(brelt, case, merged=True)[2].stdout
        if got != want:
            show("stdout and stderr merged", want, got)
            ok = False
    for name in sorted(set(expected) | set(after)):
        if name not in after:
            print(f"file {name}: expected, missing")
            ok = False
        elif name not in expected:
            print(f"file {name}: not expected, present")
            ok = False
        elif after[name] != expected[name]:
            show(f"file {name}", expected[name], after[name])
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
