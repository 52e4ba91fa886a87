#!/usr/bin/env python3
"""Holds every #include of src/ to the layers: each folder may include only
the folders listed for it, and the headers a folder keeps to itself may be
included from nowhere else.

  layers_test.py SRCDIR              check the tree, list every wrong include
  layers_test.py SRCDIR --selftest   show that a wrong-way include is caught
"""
import os
import re
import shutil
import sys
import tempfile

ALL = {"base", "scanner", "parser", "model", "emitter", "diagnostics", "driver", "web", "lsp"}

# Folder -> the folders its files may include (its own is always allowed).
ALLOWED = {
    "base": set(),
    "scanner": {"base"},
    "parser": {"scanner", "model", "base"},
    "model": {"base"},
    "emitter": {"model", "base"},
    "diagnostics": {"model", "base"},
    "driver": ALL,
    "web": ALL,
    # the in-memory translation entry, the script writer it fills, the messages
    "lsp": {"driver", "emitter", "base"},
}

# Single headers a folder may include beyond its folders: the scanner asks the
# symbol tables one question, the type of a name, for the negation rewrite.
EXTRA = {
    "scanner": {"model/lookup.hpp"},
}

# Headers that stay inside their folder.
PRIVATE = {
    "model/flatindex.hpp",
    "model/memory.hpp",
    "parser/internal.hpp",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def wrong_includes(src):
    wrong = []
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
    # reaching up into the driver) must be caught, and only that one.
    work = tempfile.mkdtemp(prefix="brelt-layers-")
    try:
        copy = os.path.join(work, "src")
        shutil.copytree(src, copy)
        victim = os.path.join(copy, "model", "tree.cpp")
        with open(victim, encoding="utf-8") as f:
            text = f.read()
        with open(victim, "w", encoding="utf-8") as f:
            f.write('#include "driver/translate.hpp"\n' + text)
        found = wrong_includes(copy)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    want = ["model/tree.cpp: includes driver/translate.hpp (model may not include driver)"]
    if found != want:
        print("the check did not catch exactly the wrong-way include:", *found, sep="\n  ")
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
