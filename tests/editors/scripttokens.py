"""The tokens of a script, each with what an editor should show it as: the
reading rules of the playground's highlighting, over the keyword table of
editors/keywords.json. The editor tests compare Vim and the TextMate grammar
against this."""
import json
import os
import re

TOKEN = re.compile(r"(?P<string>'(?:[^']|'')*'?)|(?P<number>[0-9]+)|(?P<word>[A-Za-z_][A-Za-z0-9_]*)"
                   r"|(?P<symbol>:=|<>|<=|>=|[-+*/=<>])|(?P<space>\s+)|(?P<other>.)")


def families(root):
    with open(os.path.join(root, "editors", "keywords.json"), encoding="utf-8") as f:
        table = json.load(f)
    byword = {}
    for family, words in table.items():
        if family == "comment":
            continue
        if isinstance(words, dict):
            words = [w for part in words.values() for w in part]
        for word in words:
            byword[word] = family
    return byword


def tokens(text, byword):
    """(line from 1, column from 0, text, kind) of every token but blanks;
    kind is string, number, symbol, other, name, or the family of a
    keyword."""
    found = []
    for number, line in enumerate(text.split("\n"), 1):
        for m in TOKEN.finditer(line):
            kind = m.lastgroup
            if kind == "space":
                continue
            if kind == "word":
                kind = byword.get(m.group(), "name")
            found.append((number, m.start(), m.group(), kind))
    return found
