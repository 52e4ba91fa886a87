#!/usr/bin/env python3
"""brelt --lsp through Emacs's eglot in batch mode (eglot_client.el), set up
with the README's init.el lines and started by M-x eglot: the diagnostics of
a source with an error arrive, the error on its line; after the fix the
setting's *brelt script* holds the script, brelt-source-line goes from a
script line back to its source line, and xref finds a use's declaration.

  eglot_test.py BRELT EMACS README
"""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lspclient  # noqa: E402
SOURCE = b"int total;\nvoid main() {\n  total = 1;\n  if total;\n}\n"


def main():
    brelt, emacs, readme = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    part = text[text.index("Emacs with eglot"):]
    setting = re.search(r"```elisp\n(.*?)```", part, re.S).group(1)
    with tempfile.TemporaryDirectory(prefix="brelt-eglot-") as work:
        source = os.path.join(work, "prog.c")
        with open(source, "wb") as f:
            f.write(SOURCE)
        if not lspclient.runeditor([emacs, "--batch", "-Q", "-l", os.path.join(HERE, "eglot_client.el")], work,
                                   SETTING=setting, SOURCE=source, ERRORLINE="4",
                                   PATH=os.path.dirname(brelt) + os.pathsep + os.environ.get("PATH", "")):
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
