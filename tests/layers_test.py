#!/usr/bin/env python3
"""Holds every #include of src/ to the layers: each folder may include only
the folders listed for it, the table allows no loop between folders, and the
headers a folder keeps to itself may be included from nowhere else.

  layers_test.py SRCDIR              check the tree, list every wrong include
  layers_test.py SRCDIR --selftest   show that a wrong-way include and a loop are caught
"""
import os
import re
import shutil
import sys
import tempfile

ALL = {"base", "scanner", "parser", "model", "emitter", "dumps", "translation", "driver", "web", "lsp"}

# Folder -> the folders its files may include (its own is always allowed).
ALLOWED = {
    "base": set(),
    "scanner": {"base"},
    "parser": {"scanner", "model", "base"},
    "model": {"base"},
    "emitter": {"model", "base"},
    "dumps": {"model", "base"},
    "translation": {"scanner", "parser", "model", "emitter", "dumps", "base"},
    # the front ends: the driver serves the language server too; the web
    # binding uses the driver's formats and output name
    "driver": ALL - {"web"},
    "web": ALL,
    # the in-memory translation, the messages
    "lsp": {"translation", "base"},
}

# Single headers a folder may include beyond its folders: the scanner asks the
# symbol tables one question, the type of a name, for the negation rewrite.
EXTRA = {
    "scanner": {"model/lookup.hpp"},
}

# Headers that stay inside their folder.
PRIVATE = {
    "model/flatindex.hpp",
    "model/arenas.hpp",
    "model/memory.hpp",
    "parser/internal.hpp",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def table_loops():
    """Each loop the table allows between folders (a folder may include one
    that may include it back), as "a -> b -> a"."""
    loops = []

    def visit(path):
        for target in sorted(ALLOWED[path[-1]] - {path[-1]}):
            if target == path[0]:
                loops.append(" -> ".join(path + [target]))
            elif target not in path and target > path[0]:
                visit(path + [target])

    for folder in sorted(ALLOWED):
        visit([folder])
    return loops


def wrong_includes(src):
    wrong = [f"the layer table has a loop: {loop}" for loop in table_loops()]
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        if folder not in ALLOWED:
            wrong.append(f"{folder}/: a folder with no row in the layer table")
            continue
        for name in sorted(os.listdir(os.path.join(src, folder))):
            path = os.path.join(src, folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = included.split("/")[0]
                if "/" not in included or target not in ALL:
                    continue  # a library header
                if not os.path.exists(os.path.join(src, included)):
                    wrong.append(f"{folder}/{name}: includes {included}, which does not exist")
                elif target == folder:
                    continue
                elif included in PRIVATE:
                    wrong.append(f"{folder}/{name}: includes {included}, private to {target}/")
                elif target not in ALLOWED[folder] and included not in EXTRA.get(folder, set()):
                    wrong.append(f"{folder}/{name}: includes {included} ({folder} may not include {target})")
    for header in sorted(PRIVATE):
        if not os.path.exists(os.path.join(src, header)):
            wrong.append(f"{header}: listed as private but does not exist")
    return wrong


def selftest(src):
    # A copy of the tree with one include that goes the wrong way (the model
    # reaching up into the translation) must be caught, and only that one.
    work = tempfile.mkdtemp(prefix="brelt-layers-")
    try:
        copy = os.path.join(work, "src")
        shutil.copytree(src, copy)
        victim = os.path.join(copy, "model", "tree.cpp")
        with open(victim, encoding="utf-8") as f:
            text = f.read()
        with open(victim, "w", encoding="utf-8") as f:
            f.write('#include "translation/translate.hpp"\n' + text)
        found = wrong_includes(copy)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    want = ["model/tree.cpp: includes translation/translate.hpp (model may not include translation)"]
    if found != want:
        print("the check did not catch exactly the wrong-way include:", *found, sep="\n  ")
        return 1
    # A row that lets the model include the parser back closes a loop.
    saved = ALLOWED["model"]
    ALLOWED["model"] = saved | {"parser"}
    try:
        loops = table_loops()
    finally:
        ALLOWED["model"] = saved
    if loops != ["model -> parser -> model"]:
        print("the check did not catch exactly the loop model -> parser -> model:", *loops, sep="\n  ")
        return 1
    return 0


def main():
    src = sys.argv[1]
    if "--selftest" in sys.argv[2:]:
        return selftest(src)
    wrong = wrong_includes(src)
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
