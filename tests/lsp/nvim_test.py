#!/usr/bin/env python3
"""brelt --lsp through headless Neovim's built-in client (nvim_client.lua):
a source with an error gets its diagnostics on the right line, the fix clears
them, and brelt.showTranslation gives exactly the script the command line
writes for the fixed file.

  nvim_test.py BRELT NVIM
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lspclient  # noqa: E402
# An if without its parenthesis on line 3; once it is fixed, the warning
# about the local of line 6 that reuses the global's name is left.
SOURCE = b"""int total;
void main() {
  if total;
  total = 1;
}
int f() { int total; return 0; }
"""


def main():
    brelt, nvim = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="brelt-nvim-") as work:
        source = os.path.join(work, "prog.c")
        result = os.path.join(work, "lsp.qsc")
        with open(source, "wb") as f:
            f.write(SOURCE)
        if not lspclient.runeditor([nvim, "--headless", "--clean", "-n", "-c",
                                    "luafile " + os.path.join(HERE, "nvim_client.lua")], work,
                                   BRELT=brelt, SOURCE=source, FIXED="  if (total) total = 2;", ERRORLINE="3",
                                   WARNINGLINE="6", RESULT=result):
            return 1
        cli = subprocess.run([brelt, "prog.c"], cwd=work, capture_output=True)
        with open(os.path.join(work, "prog.qsc"), "rb") as f:
            expected = f.read()
        with open(result, "rb") as f:
            got = f.read()
        if cli.returncode != 0 or got != expected:
            print(f"the server's script differs from the command line's (status {cli.returncode}):")
            print(got.decode(errors="replace"))
            print("----")
            print(expected.decode(errors="replace"))
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
