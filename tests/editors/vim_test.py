#!/usr/bin/env python3
"""The Vim syntax file of the script through a real Vim (vim -es) and, when
given, Neovim: a .qsc file is detected as qsc, and every token of a sample
script that uses every keyword of the table has the syntax group of its kind
(a keyword missing from the syntax file leaves its token without one).

  vim_test.py ROOT VIM [NVIM] [--install BUILD --cmake CMAKE]

With --install the files are taken from an install of BUILD into a
temporary prefix (share/vim/vimfiles for Vim, share/nvim/site for Neovim),
else from editors/vim.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scripttokens  # noqa: E402

GROUPS = {
    "block": "qscBlock", "definition": "qscDefinition", "type": "qscType", "operator": "qscOperatorWord",
    "constant": "qscBoolean", "statement": "qscStatement", "builtin": "qscBuiltin",
    "string": "qscString", "number": "qscNumber", "symbol": "qscOperator",
    "name": "", "other": "",
}

# For each position of the buffer, its syntax group; and the file type.
DUMP = r"""
let s:out = ['filetype ' . &filetype]
for s:l in range(1, line('$'))
  for s:c in range(1, len(getline(s:l)))
    call add(s:out, s:l . ' ' . (s:c - 1) . ' ' . synIDattr(synID(s:l, s:c, 1), 'name'))
  endfor
endfor
call writefile(s:out, $DUMPFILE)
"""


def run(editor, rtp, sample, work):
    dump = os.path.join(work, "dump.txt")
    script = os.path.join(work, "dump.vim")
    with open(script, "w") as f:
        f.write(DUMP)
    env = dict(os.environ, DUMPFILE=dump, HOME=work, XDG_CONFIG_HOME=work, XDG_DATA_HOME=work)
    command = [editor]
    if os.path.basename(editor).startswith("nvim"):
        command += ["--headless", "--clean"]
    command += ["-es", "-N", "-u", "NONE", "-i", "NONE", "--cmd", "set rtp^=" + rtp,
                "-c", "filetype on", "-c", "syntax on", "-c", "edit " + sample,
                "-c", "source " + script, "-c", "qa!"]
    proc = subprocess.run(command, env=env, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    if not os.path.exists(dump):
        raise AssertionError(f"{editor} wrote nothing (status {proc.returncode}): {proc.stdout!r} {proc.stderr!r}")
    with open(dump) as f:
        lines = f.read().splitlines()
    groups = {}
    for line in lines[1:]:
        number, column, *group = line.split(" ")
        groups[(int(number), int(column))] = group[0] if group else ""
    return lines[0], groups


def main():
    args = sys.argv[1:]
    install = cmake = None
    if "--install" in args:
        at = args.index("--install")
        install, cmake = args[at + 1], args[args.index("--cmake") + 1]
        args = [a for a in args[:at]]
    root, editors = args[0], args[1:]
    byword = scripttokens.families(root)
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.qsc")
    with open(sample) as f:
        tokens = scripttokens.tokens(f.read(), byword)
    missing = set(byword) - {text for _, _, text, kind in tokens if kind not in ("name", "string")}
    if missing:
        print(f"the sample lacks the keywords {sorted(missing)}")
        return 1
    failures = 0
    for editor in editors:
        with tempfile.TemporaryDirectory(prefix="brelt-vim-") as work:
            rtp = os.path.join(root, "editors", "vim")
            if install is not None:
                prefix = os.path.join(work, "prefix")
                subprocess.run([cmake, "--install", install, "--prefix", prefix], check=True, capture_output=True)
                neovim = os.path.basename(editor).startswith("nvim")
                rtp = os.path.join(prefix, "share", "nvim", "site") if neovim else \
                    os.path.join(prefix, "share", "vim", "vimfiles")
            filetype, groups = run(editor, rtp, sample, work)
        wrong = []
        if filetype != "filetype qsc":
            wrong.append(f"the sample's {filetype!r}, not qsc")
        for line, column, text, kind in tokens:
            want = GROUPS[kind]
            for offset in range(len(text)):
                got = groups.get((line, column + offset))
                if got != want:
                    wrong.append(f"line {line} column {column + offset} ({text!r}, {kind}): {got!r}, not {want!r}")
                    break
        for text in wrong[:20]:
            print(f"{editor}: {text}")
        failures += bool(wrong)
        print(f"{editor}: {'FAIL' if wrong else 'ok'} ({len(tokens)} tokens)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
