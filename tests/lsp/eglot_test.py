#!/usr/bin/env python3
"""brelt --lsp through Emacs's eglot in batch mode (eglot_client.el): the
diagnostics of a source with an error arrive, the error on its line.

  eglot_test.py BRELT EMACS
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lspclient  # noqa: E402
SOURCE = b"int total;\nvoid main() {\n  total = 1;\n  if total;\n}\n"


def main():
    brelt, emacs = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="brelt-eglot-") as work:
        source = os.path.join(work, "prog.c")
        with open(source, "wb") as f:
            f.write(SOURCE)
        if not lspclient.runeditor([emacs, "--batch", "-Q", "-l", os.path.join(HERE, "eglot_client.el")], work,
                                   BRELT=brelt, SOURCE=source, ERRORLINE="4"):
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
