#!/usr/bin/env python3
"""Builds the consumer project (project/) with Meson and the installed brelt.

  meson_run.py --meson MESON --ninja NINJA --cmake CMAKE --install BUILDDIR
        installs BUILDDIR (cmake --install) into a temporary prefix and uses that
  meson_run.py --meson MESON --ninja NINJA --prefix PREFIX
        uses the brelt already installed under PREFIX (/usr for the .deb)

The project's meson.build files follow the README's recipe: a custom_target
per source. The project is copied to a temporary folder and made read-only,
set up out of tree (meson setup) and built with ninja -j. Then: every script
is as in expected/ (the same scripts the CMake build makes), each script's
step reads only its own source and brelt, a second build has nothing to do,
touching one source rebuilds that script and no other, the project installs
its scripts, and the source folder holds exactly what it held before.
Last, a source with a parse error fails the build (whose log names the source
and the line) and leaves its script as
it was, and the next build tries it again.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
from readonlytree import Failed, setwritable, touch  # noqa: E402
from run import (BROKEN, BROKENSCRIPT, SOURCES, TOUCHEDSCRIPT, checkinputs, checkinstalled,  # noqa: E402
                 checknamesbroken, checkrebuild, checkscripts, checkunchanged, mtimes, prefixmain,
                 readonlycopy)
from snapshot import snapshot  # noqa: E402

STEP = re.compile(r"^\[\d+/\d+\] Generating (\S+) with a custom command", re.M)


def run(command, env, fails=False, **kwargs):
    proc = subprocess.run(command, capture_output=True, text=True, timeout=300, env=env, **kwargs)
    if (proc.returncode != 0) != fails:
        raise Failed(f"{' '.join(command)}: status {proc.returncode}\n{proc.stdout}{proc.stderr}")
    return proc.stdout


def steps(ninja, build, env, fails=False):
    out = run([ninja, "-C", build, "-j4"], env, fails)
    if fails:
        checknamesbroken(out)
    return STEP.findall(out)


def consume(meson, ninja, prefix, work):
    build, installed = (os.path.join(work, name) for name in ("build", "installed"))
    source, before = readonlycopy(work)
    # The recipe finds brelt on PATH, as a user's build does.
    env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"])
    brelt = os.path.join(prefix, "bin", "brelt")

    run([meson, "setup", build, source, f"--prefix={installed}"], env)
    built = steps(ninja, build, env)
    if sorted(built) != sorted(SOURCES):
        raise Failed(f"the first build made {sorted(built)}, not {sorted(SOURCES)}")
    checkscripts(build)
    checkinputs(ninja, build, source, brelt)
    if steps(ninja, build, env):
        raise Failed("a build with nothing changed ran steps")

    checkrebuild(build, source, lambda: steps(ninja, build, env), TOUCHEDSCRIPT)

    run([meson, "install", "-C", build, "--quiet"], env)
    checkinstalled(installed)
    checkunchanged(source, before)

    # A parse error: the build fails, the script stays as it was (no
    # temporary file beside it), and the next build runs the step again.
    setwritable(source, True)
    script = os.path.join(build, BROKENSCRIPT)
    with open(script, "rb") as f:
        good = f.read()
    with open(os.path.join(source, BROKEN), "a", encoding="utf-8") as f:
        f.write("void broken( {\n")
    touch(os.path.join(source, BROKEN), mtimes(build).values())
    for attempt in ("the build", "the next build"):
        if steps(ninja, build, env, fails=True) != [BROKENSCRIPT]:
            raise Failed(f"with a parse error in {BROKEN}, {attempt} did not run its step alone")
        with open(script, "rb") as f:
            if f.read() != good:
                raise Failed(f"a failed translation changed {BROKENSCRIPT}")
        leftovers = [name for name in snapshot(build) if ".tmp-" in name]
        if leftovers:
            raise Failed(f"a failed translation left {leftovers}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--meson", required=True)
    parser.add_argument("--ninja", required=True)
    return prefixmain(parser, "brelt-meson-", "the Meson project builds, rebuilds, installs and fails as expected",
                      lambda options, prefix, work: consume(options.meson, options.ninja, prefix, work))


if __name__ == "__main__":
    sys.exit(main())
