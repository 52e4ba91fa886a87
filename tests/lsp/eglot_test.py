#!/usr/bin/env python3
"""brelt --lsp through Emacs's eglot in batch mode (eglot_client.el): the
diagnostics of a source with an error arrive, the error on its line.

  eglot_test.py BRELT EMACS
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = b"int total;\nvoid main() {\n  total = 1;\n  if total;\n}\n"


def main():
    brelt, emacs = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="brelt-eglot-") as work:
        source = os.path.join(work, "prog.c")
        with open(source, "wb") as f:
            f.write(SOURCE)
        env = dict(os.environ, BRELT=brelt, SOURCE=source, ERRORLINE="4", HOME=work)
        proc = subprocess.run([emacs, "--batch", "-Q", "-l", os.path.join(HERE, "eglot_client.el")],
                              cwd=work, env=env, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        sys.stdout.write(proc.stdout.decode(errors="replace"))
        sys.stdout.write(proc.stderr.decode(errors="replace"))
        if proc.returncode != 0:
            print(f"emacs ended with status {proc.returncode}")
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
