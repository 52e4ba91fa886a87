#!/usr/bin/env python3
"""tools/install-deps, with apt-get and sudo replaced by scripts that record
their arguments: it installs what is missing and only that, through sudo when
not root, does nothing when all is there; the README's two commands begin with
it, and .ci/run installs through it alone.

  install_deps_test.py SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAKE = {
    "apt-get": '#!/bin/sh\necho "apt-get $*" >>"$LOG"\n',
    "sudo": '#!/bin/sh\necho sudo >>"$LOG"\nexec "$@"\n',
}


def run(root, work, level, tools=(), uid=None, without=()):
    """tools/install-deps LEVEL with only `tools` (real) and the fakes on PATH:
    the finished process and the commands it ran."""
    bin_dir = tempfile.mkdtemp(dir=work)
    for name in ("env",) + tuple(tools):
        os.symlink(shutil.which(name), os.path.join(bin_dir, name))
    fakes = dict(FAKE)
    fakes["id"] = f"#!/bin/sh\necho {uid}\n" if uid is not None else None
    for name in without:
        del fakes[name]
    for name, text in fakes.items():
        if text is None:
            os.symlink(shutil.which(name), os.path.join(bin_dir, name))
            continue
        with open(os.path.join(bin_dir, name), "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(os.path.join(bin_dir, name), 0o755)
    log = os.path.join(bin_dir, "log")
    env = dict(PATH=bin_dir, LOG=log, APT_LOCK=os.path.join(work, "no-lock"))
    done = subprocess.run([shutil.which("bash"), os.path.join(root, "tools", "install-deps"), level],
                          env=env, capture_output=True, text=True)
    ran = open(log, encoding="utf-8").read().splitlines() if os.path.exists(log) else []
    return done, ran


def readme_commands(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        text = f.read()
    return {marker: re.search(rf"^<!-- {marker}.*\n```sh\n(.*)\n```$", text, re.M).group(1)
            for marker in ("build command", "test command")}


def main():
    root = os.path.abspath(sys.argv[1])
    problems = []
    commands = readme_commands(root)
    for marker, level in (("build command", "--build"), ("test command", "--test")):
        if not commands[marker].startswith(f"tools/install-deps {level} && "):
            problems.append(f"the README's {marker} does not begin with tools/install-deps {level}")
    with open(os.path.join(root, ".ci", "run"), encoding="utf-8") as f:
        ci = f.read()
    if "tools/install-deps --ci" not in ci or "apt-get" in ci:
        problems.append(".ci/run does not install through tools/install-deps --ci alone")

    listed = subprocess.run([os.path.join(root, "tools", "install-deps"), "--list", "--build"],
                            capture_output=True, text=True, check=True).stdout.split()
    with tempfile.TemporaryDirectory() as work:
        # As root, with no build tool on PATH: each is installed, no sudo.
        done, ran = run(root, work, "--build", uid=0)
        wanted = {"cmake", "ninja-build", "g++"}
        installs = [line for line in ran if " install " in line]
        if done.returncode != 0 or len(installs) != 1 or "sudo" in ran or \
                not wanted <= set(installs[0].split()) or not ran[0].endswith(" update"):
            problems.append(f"--build as root with nothing on PATH ran {ran}, status {done.returncode}")
        # Not root: the same through sudo.
        done, ran = run(root, work, "--build", uid=1000)
        if done.returncode != 0 or ran[:1] != ["sudo"] or not any(" install " in line for line in ran):
            problems.append(f"--build as a user ran {ran}, status {done.returncode}")
        # Everything there: nothing run, nothing said.
        done, ran = run(root, work, "--build", tools=("cmake", "ninja", "g++"), uid=1000)
        if not os.path.exists("/usr/include/nlohmann/json.hpp"):
            print("skipped the case of nothing to install: no nlohmann/json.hpp here")
        elif ran or done.returncode != 0 or done.stdout or done.stderr:
            problems.append(f"--build with all there ran {ran}, said {done.stdout + done.stderr!r}")
        # No apt-get (not Debian): what is missing is named, nothing run.
        done, ran = run(root, work, "--build", uid=0, without=("apt-get",))
        if done.returncode != 1 or ran or "install by hand" not in done.stderr or "cmake" not in done.stderr:
            problems.append(f"--build without apt-get: status {done.returncode}, ran {ran}, {done.stderr!r}")
        done, _ = run(root, work, "--bogus", uid=0)
        if done.returncode != 2 or "usage: tools/install-deps" not in done.stderr:
            problems.append(f"--bogus: status {done.returncode}, {done.stderr!r}")
    if listed[:4] != ["cmake", "ninja-build", "g++", "nlohmann-json3-dev"]:
        problems.append(f"--list --build gives {listed}")
    for problem in problems:
        print("FAIL", problem)
    if problems:
        return 1
    print("ok: tools/install-deps installs what is missing and only that")
    return 0


if __name__ == "__main__":
    sys.exit(main())
