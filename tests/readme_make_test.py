#!/usr/bin/env python3
"""Runs the README's make pattern rule on a read-only copy of the examples.

The first ```make block of README.md becomes the Makefile of a fresh folder
whose src/ holds examples/*.c, with the brelt under test first on PATH. Then:
make -j4 writes every script into build/ as examples/*.qsc has it, a second
make does nothing, a touched source rebuilds its script alone, a source that
fails leaves no script and is tried again by the next make, and src/ is left
as it was.

  readme_make_test.py SOURCE_DIR BRELT
"""
import glob
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readonlytree import Failed, breltfirst, checkinscratch, setwritable, touch  # noqa: E402
from snapshot import snapshot  # noqa: E402

RUN = re.compile(r"^brelt -o (\S+) (\S+)$", re.M)


def makefile(readme):
    with open(readme, encoding="utf-8") as f:
        found = re.search(r"^```make\n(.*?)^```$", f.read(), re.M | re.S)
    if not found:
        raise Failed("README.md has no ```make block")
    return found.group(1)


def make(work, env, *args, status=0):
    proc = subprocess.run(["make", "-j4", *args], cwd=work, env=env, capture_output=True, text=True,
                          timeout=120)
    if (proc.returncode == 0) != (status == 0):
        raise Failed(f"make {' '.join(args)}: status {proc.returncode}\n{proc.stdout}{proc.stderr}")
    return RUN.findall(proc.stdout)


def check(source_dir, brelt, work):
    if shutil.which("make") is None:
        raise Failed("make is missing: install the Debian package make")
    examples = sorted(glob.glob(os.path.join(source_dir, "examples", "*.c")))
    src, build = os.path.join(work, "src"), os.path.join(work, "build")
    os.mkdir(src)
    for example in examples:
        shutil.copy(example, src)
    with open(os.path.join(work, "Makefile"), "w", encoding="utf-8") as f:
        f.write(makefile(os.path.join(source_dir, "README.md")))
    env = breltfirst(work, brelt)
    setwritable(src, False)
    before = snapshot(src, modes=True)

    names = [os.path.basename(example)[:-2] for example in examples]
    ran = make(work, env)
    if sorted(ran) != sorted((f"build/{n}.qsc", f"src/{n}.c") for n in names):
        raise Failed(f"the first make ran {ran}")
    for example, name in zip(examples, names):
        with open(example[:-2] + ".qsc", "rb") as f:
            want = f.read()
        with open(os.path.join(build, name + ".qsc"), "rb") as f:
            if f.read() != want:
                raise Failed(f"build/{name}.qsc differs from examples/{name}.qsc")
    if sorted(os.listdir(build)) != sorted(n + ".qsc" for n in names):
        raise Failed(f"build/ holds {sorted(os.listdir(build))}")
    if make(work, env):
        raise Failed("a second make ran brelt")

    touched = names[0]
    stamps = {n: os.stat(os.path.join(build, n + ".qsc")).st_mtime_ns for n in names}
    touch(os.path.join(src, touched + ".c"), stamps.values())
    ran = make(work, env)
    if ran != [(f"build/{touched}.qsc", f"src/{touched}.c")]:
        raise Failed(f"touching src/{touched}.c ran {ran}")
    rewritten = sorted(n for n in names if os.stat(os.path.join(build, n + ".qsc")).st_mtime_ns != stamps[n])
    if rewritten != [touched]:
        raise Failed(f"touching src/{touched}.c rewrote {rewritten}")
    if snapshot(src, modes=True) != before:
        raise Failed("make changed src/")

    setwritable(src, True)
    with open(os.path.join(src, "broken.c"), "w", encoding="utf-8") as f:
        f.write("void main() {\n")
    for attempt in range(2):
        ran = make(work, env, "-k", status=1)
        if ran != [("build/broken.qsc", "src/broken.c")]:
            raise Failed(f"make after a failed run (attempt {attempt + 1}) ran {ran}")
        if os.path.exists(os.path.join(build, "broken.qsc")):
            raise Failed("a failed run left build/broken.qsc")


def main():
    source_dir, brelt = sys.argv[1], os.path.abspath(sys.argv[2])
    return checkinscratch("brelt-make-", lambda work: check(source_dir, brelt, work),
                          "the README's make rule builds, rebuilds and retries as described")


if __name__ == "__main__":
    sys.exit(main())
