#!/usr/bin/env python3
"""Holds the README's examples to what they show.

The part above the README's first section (what a reader sees first) must
show examples/demo.c and the script it becomes, examples/demo.qsc, as they
are in the tree. Each source of examples/failing/ fails: it writes nothing,
ends with status 1 and prints (both streams on one pipe) exactly the .out
beside it, and the README shows the source and the messages.

  readme_test.py SOURCE_DIR BRELT
"""
import os
import glob
import re
import shutil
import subprocess
import sys
import tempfile


def blocks(text, language):
    """The fenced blocks of one language ("" for a block with none), in order."""
    found, inside, lines = [], None, []
    for line in text.splitlines(keepends=True):
        if inside is None and line.startswith("```"):
            inside, lines = line[3:].strip(), []
        elif inside is not None and line.rstrip("\n") == "```":
            if inside == language:
                found.append("".join(lines))
            inside = None
        elif inside is not None:
            lines.append(line)
    return found


def check_first_screen(root, readme):
    first = readme[:readme.index("\n## ")]
    problems = []
    for name, language in (("demo.c", "c"), ("demo.qsc", "")):
        with open(os.path.join(root, "examples", name), encoding="utf-8") as f:
            if f.read() not in blocks(first, language):
                problems.append(f"the README's first part does not show examples/{name} as it is")
    if not re.match(r"# brelt\n\n`brelt` translates ", first):
        problems.append("the README does not begin by saying what brelt does")
    return problems


def check_failing(root, brelt, readme):
    problems = []
    sources = sorted(glob.glob(os.path.join(root, "examples", "failing", "*.c")))
    if not sources:
        problems.append("examples/failing/ holds no source")
    for source in sources:
        name = os.path.relpath(source, root)
        with open(source, encoding="utf-8") as f:
            text = f.read()
        with open(source[:-2] + ".out", encoding="utf-8") as f:
            expected = f.read()
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(source, work)
            done = subprocess.run([brelt, os.path.basename(source)], cwd=work,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            left = sorted(os.listdir(work))
        if done.returncode != 1 or done.stdout.decode() != expected or left != [os.path.basename(source)]:
            problems.append(f"{name}: status {done.returncode}, files {left}, printed:\n{done.stdout.decode()}")
        if text not in blocks(readme, "c") or expected not in blocks(readme, "text"):
            problems.append(f"the README does not show {name} and its messages as they are")
    return problems


def main():
    root, brelt = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    problems = check_first_screen(root, readme) + check_failing(root, brelt, readme)
    for problem in problems:
        print("FAIL", problem)
    if problems:
        return 1
    print("ok: the README shows what it says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
