#!/usr/bin/env python3
"""brelt --lsp through headless Neovim's built-in client (nvim_client.lua):
a source with an error gets its diagnostics on the right line, the fix clears
them, and brelt.showTranslation gives exactly the script the command line
writes for the fixed file. Then the same with the README's setting as the
init.lua (nvim_readme.lua): the diagnostics, :BreltScript showing the
command line's script, :BreltLive following the source, :BreltSource. Then the names (nvim_names.lua): definition, with a
local that shadows a global and without, and rename.

  nvim_test.py BRELT NVIM README
"""
import os
import re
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

# A global shadowed by a local of f, and one that no other name shares.
NAMES = b"""int total, count;
int f(int n)
{
  int total;
  total = n;
  return total;
}
void main()
{
  total = f(1);
  count = total;
}
"""


def readmelua(readme):
    """The README's two Lua blocks of the Neovim setting, as one init.lua."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    part = text[text.index("Neovim 0.7 or newer"):text.index("Emacs with eglot")]
    blocks = re.findall(r"```lua\n(.*?)```", part, re.S)
    if len(blocks) != 3:
        raise AssertionError(f"the README's Neovim part has {len(blocks)} Lua blocks, not 3")
    return "\n".join(blocks)


def matchescli(brelt, work, result):
    """The script in result is the one the command line writes for prog.c."""
    cli = subprocess.run([brelt, "prog.c"], cwd=work, capture_output=True)
    expected = b""
    if os.path.exists(os.path.join(work, "prog.qsc")):
        with open(os.path.join(work, "prog.qsc"), "rb") as f:
            expected = f.read()
    with open(result, "rb") as f:
        got = f.read()
    if cli.returncode == 0 and got == expected:
        return True
    print(f"the server's script differs from the command line's (status {cli.returncode}):")
    print(got.decode(errors="replace"))
    print("----")
    print(expected.decode(errors="replace"))
    return False


def main():
    brelt, nvim, readme = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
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
        if not matchescli(brelt, work, result):
            return 1
    with tempfile.TemporaryDirectory(prefix="brelt-nvim-readme-") as work:
        source = os.path.join(work, "prog.c")
        result = os.path.join(work, "readme.qsc")
        with open(source, "wb") as f:
            f.write(SOURCE)
        init = os.path.join(work, "init.lua")
        with open(init, "w", encoding="utf-8") as f:
            f.write(readmelua(readme))
        path = os.path.dirname(brelt) + os.pathsep + os.environ.get("PATH", "")
        if not lspclient.runeditor([nvim, "--headless", "-n", "-u", init, "-c",
                                    "luafile " + os.path.join(HERE, "nvim_readme.lua")], work,
                                   PATH=path, SOURCE=source, FIXED="  if (total) total = 2;", ERRORLINE="3",
                                   RESULT=result):
            return 1
        if not matchescli(brelt, work, result):
            return 1
    with tempfile.TemporaryDirectory(prefix="brelt-nvim-names-") as work:
        source = os.path.join(work, "prog.c")
        with open(source, "wb") as f:
            f.write(NAMES)
        if not lspclient.runeditor([nvim, "--headless", "--clean", "-n", "-c",
                                    "luafile " + os.path.join(HERE, "nvim_names.lua")], work,
                                   BRELT=brelt, SOURCE=source):
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
