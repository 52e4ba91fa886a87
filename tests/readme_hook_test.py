#!/usr/bin/env python3
"""Runs the README's pre-commit hook in a fresh Git repository, with the brelt
under test first on PATH: good sources (one with a space in its name) are
committed, a source that does not translate stops the commit with its gnu
line, and no run leaves a script behind.

  readme_hook_test.py README BRELT
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readonlytree import Failed, breltfirst, checkinscratch  # noqa: E402


def hook(readme):
    with open(readme, encoding="utf-8") as f:
        for block in re.findall(r"^```sh\n(.*?)^```$", f.read(), re.M | re.S):
            if block.startswith("#!/bin/sh\n") and "--check" in block:
                return block
    raise Failed("README.md has no ```sh block of a #!/bin/sh hook with --check")


def check(readme, brelt, work):
    repo = os.path.join(work, "repo")
    env = dict(breltfirst(work, brelt), GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid",
               GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.invalid",
               GIT_CONFIG_NOSYSTEM="1", HOME=work)

    def git(*args):
        return subprocess.run(["git", *args], cwd=repo, env=env, capture_output=True, text=True,
                              timeout=60)

    subprocess.run(["git", "init", "-q", repo], env=env, check=True, timeout=60)
    path = os.path.join(repo, ".git", "hooks", "pre-commit")
    with open(path, "w", encoding="utf-8") as f:
        f.write(hook(readme))
    os.chmod(path, 0o755)
    steps = [
        ({"good.c": "void main() { }\n", "my prog.c": "void main() { x = 1; }\n", "notes.txt": "x"}, 0, None),
        ({"bad.c": "void main() { if (x) int y; }\n"}, 1, "bad.c:1:22: error: variable declaration pointless!"),
    ]
    wrong = []
    for files, status, said in steps:
        for name, text in files.items():
            with open(os.path.join(repo, name), "w", encoding="utf-8") as f:
                f.write(text)
        git("add", "--", *files)
        proc = git("commit", "-q", "-m", "step")
        if (proc.returncode != 0) != (status != 0):
            wrong.append(f"commit of {sorted(files)}: status {proc.returncode}\n{proc.stdout}{proc.stderr}")
        if said and said not in proc.stderr.splitlines():
            wrong.append(f"commit of {sorted(files)} did not say {said!r}:\n{proc.stderr}")
    left = [n for n in os.listdir(repo) if n.endswith(".qsc")]
    if left:
        wrong.append(f"scripts left behind: {left}")
    if wrong:
        raise Failed("\n".join(wrong))


def main():
    readme, brelt = sys.argv[1], os.path.abspath(sys.argv[2])
    if shutil.which("git") is None:
        print("skipped: no git")
        return 0
    return checkinscratch("brelt-hook-", lambda work: check(readme, brelt, work),
                          "the README's pre-commit hook commits good sources and stops a bad one")


if __name__ == "__main__":
    sys.exit(main())
