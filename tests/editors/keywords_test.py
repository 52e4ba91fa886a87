#!/usr/bin/env python3
"""One keyword table for every highlighter of the script: the words of
editors/keywords.json are exactly the playground's (web/src/script-language.js),
family by family, and the editor files are what editors/generate.py makes of
the table.

  keywords_test.py ROOT
"""
import filecmp
import json
import os
import re
import subprocess
import sys
import tempfile

# The playground's highlighting style of each family.
STYLES = {"definitionKeyword": "definition", "typeName": "type", "operatorKeyword": "operator",
          "bool": "constant", "keyword": "statement"}


def quoted(text):
    return re.findall(r'"([^"]*)"', text)


def playground(path):
    """The families of the playground's highlighting, read from its source."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {"block": {}}
    for part in ("opens", "continues", "closes"):
        m = re.search(r"const " + part + r" = new Set\(\[([^\]]*)\]\)", text)
        if m is None:
            raise AssertionError(f"{path}: no Set named {part}")
        found["block"][part] = quoted(m.group(1))
    for words, style in re.findall(r"\.\.\.\[([^\]]*)\]\.map\(\(word\) => \[word, \"(\w+)\"\]\)", text):
        if style not in STYLES:
            raise AssertionError(f"{path}: a style {style} the table has no family for")
        found[STYLES[style]] = quoted(words)
    found["builtin"] = re.findall(r'word === "(\w+)"', text)
    return found


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "editors", "keywords.json"), encoding="utf-8") as f:
        table = {k: v for k, v in json.load(f).items() if k != "comment"}
    problems = []
    web = playground(os.path.join(root, "web", "src", "script-language.js"))
    for family in sorted(set(table) | set(web)):
        mine, theirs = table.get(family), web.get(family)
        if isinstance(mine, dict) and isinstance(theirs, dict):
            mine = {k: sorted(v) for k, v in mine.items()}
            theirs = {k: sorted(v) for k, v in theirs.items()}
        elif isinstance(mine, list) and isinstance(theirs, list):
            mine, theirs = sorted(mine), sorted(theirs)
        if mine != theirs:
            problems.append(f"{family}: the table has {mine}, the playground {theirs}")
    with tempfile.TemporaryDirectory(prefix="brelt-editors-") as work:
        subprocess.run([sys.executable, os.path.join(root, "editors", "generate.py"), "--into", work], check=True)
        for top, _, names in os.walk(work):
            for name in names:
                made = os.path.join(top, name)
                kept = os.path.join(root, "editors", os.path.relpath(made, work))
                if not os.path.exists(kept) or not filecmp.cmp(made, kept, shallow=False):
                    problems.append(f"{os.path.relpath(kept, root)} is not what editors/generate.py writes: run it")
    for problem in problems:
        print(problem)
    print("ok" if not problems else "FAIL")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
