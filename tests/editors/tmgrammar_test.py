#!/usr/bin/env python3
"""The TextMate grammar of the script through vscode-tmgrammar-test (pinned
by tmgrammar/package-lock.json): the sample script, with an assertion under
every token that it has the scope of its kind (a keyword missing from the
grammar fails its assertion), and the string rules in a case of their own.

  tmgrammar_test.py ROOT NODE_MODULES
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scripttokens  # noqa: E402

SCOPES = {
    "block": "keyword.control.qsc", "definition": "storage.type.qsc", "type": "support.type.qsc",
    "operator": "keyword.operator.word.qsc", "constant": "constant.language.qsc",
    "statement": "keyword.control.flow.qsc", "builtin": "support.function.qsc",
    "string": "string.quoted.single.qsc", "number": "constant.numeric.qsc", "symbol": "keyword.operator.qsc",
}
# What no keyword scope may cover: a name, also one that begins with a keyword.
KEYWORDSCOPES = sorted(set(SCOPES.values()) - {"string.quoted.single.qsc"})

HEADER = '# SYNTAX TEST "source.qsc" "{}"\n'

# The string rules: a doubled quote is one quote, inside the string; the
# empty string ends at once; no keyword inside.
STRINGS = HEADER.format("strings") + """\
  name := 'it''s'+''+'if'
#         ^^^^^^^ string.quoted.single.qsc
#            ^^ constant.character.escape.qsc
#                ^ keyword.operator.qsc
#                 ^^ string.quoted.single.qsc
#                   ^ keyword.operator.qsc
#                    ^^^^ string.quoted.single.qsc - keyword.control.qsc
"""


def assertions(sample, byword):
    """The sample with an assertion line under each of its lines."""
    out = [HEADER.format("every token of the sample")]
    tokens = scripttokens.tokens(sample, byword)
    for number, line in enumerate(sample.split("\n"), 1):
        out.append(line + "\n")
        for _, column, text, kind in (t for t in tokens if t[0] == number):
            if kind in SCOPES:
                scope = SCOPES[kind]
            elif kind == "name":
                scope = "- " + " ".join(KEYWORDSCOPES)
            else:
                continue
            # The comment token takes the first column: a token there is
            # asserted with the arrow form, whose dashes count from the
            # line's start.
            if column == 0:
                out.append("#<" + "-" * len(text) + " " + scope + "\n")
            else:
                out.append("#" + " " * (column - 1) + "^" * len(text) + " " + scope + "\n")
    return "".join(out)


def main():
    root, modules = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    byword = scripttokens.families(root)
    with open(os.path.join(HERE, "sample.qsc")) as f:
        sample = f.read()
    grammar = os.path.join(root, "editors", "textmate", "qsc.tmLanguage.json")
    runner = os.path.join(modules, ".bin", "vscode-tmgrammar-test")
    with tempfile.TemporaryDirectory(prefix="brelt-tmgrammar-") as work:
        for name, text in (("sample.tmtest", assertions(sample, byword)), ("strings.tmtest", STRINGS)):
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        proc = subprocess.run([runner, "-g", grammar, os.path.join(work, "*.tmtest")], cwd=work,
                              capture_output=True, text=True, timeout=120)
    sys.stdout.write(proc.stdout + proc.stderr)
    return proc.returncode


if __name__ == "__main__":
    sys.exit(main())
