#!/usr/bin/env python3
"""Builds the consumer project (project/) with the installed brelt package.

  run.py --cmake CMAKE --ninja NINJA --install BUILDDIR
        installs BUILDDIR (cmake --install) into a temporary prefix and uses that
  run.py --cmake CMAKE --ninja NINJA --prefix PREFIX
        uses the package already installed under PREFIX (/usr for the .deb)

The project is copied to a temporary folder and made read-only, configured
out of tree with Ninja and built with -j. Then: every script is as in
expected/, each script's build step reads only its own source and brelt (so
Ninja may run them all at once), a second build has nothing to do, touching
one source rebuilds that script and no other, the project installs its
scripts, a deleted subfolder of the build folder comes back at the next
build (with Ninja and with make), and the source folder holds exactly what
it held before. Last, a source with a parse error fails the build, whose log
names the source and the line.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from readonlytree import Failed, checkinscratch, setwritable, touch  # noqa: E402
from snapshot import snapshot  # noqa: E402

PROJECT = os.path.join(HERE, "project")
EXPECTED = os.path.join(HERE, "expected")
TOUCHED = "lib/loops.c"  # the source touched for the rebuild
TOUCHEDSCRIPT = "lib/loops.qsc"
# Where the source of each script lies, relative to the project's folder;
# generated.c is written into the build folder by configure_file.
SOURCES = {"count.qsc": "count.c", "lib/loops.qsc": "lib/loops.c", "lib/text.qsc": "lib/text.c",
           "tools/tool.qsc": "tools/tool.c", "generated.qsc": None}
STEP = re.compile(r"^\[\d+/\d+\] (.*)$", re.M)
BROKEN = "lib/text.c"  # the source given a parse error at the end
BROKENSCRIPT = "lib/text.qsc"


def breaksource(source):
    """Gives BROKEN a parse error at its end."""
    setwritable(source, True)
    with open(os.path.join(source, BROKEN), "a", encoding="utf-8") as f:
        f.write("void broken( {\n")


def checknamesbroken(log):
    """A failed step's log names the source and the line of its error."""
    if not re.search(r"(^|/)" + re.escape(BROKEN) + r":\d+(:\d+)?: error: ", log, re.M):
        raise Failed(f"the log of a failed build does not name {BROKEN} and the line of its error:\n{log}")


def run(command, **kwargs):
    proc = subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)
    if proc.returncode != 0:
        raise Failed(f"{' '.join(command)}: status {proc.returncode}\n{proc.stdout}{proc.stderr}")
    return proc.stdout


def expected():
    return snapshot(EXPECTED, ".qsc")


def checkscripts(build):
    got = snapshot(build, ".qsc")
    want = expected()
    problems = [f"script {name}: missing" for name in sorted(set(want) - set(got))]
    problems += [f"script {name}: not expected, present" for name in sorted(set(got) - set(want))]
    problems += [f"script {name}: differs from expected/{name}" for name in sorted(want)
                 if name in got and got[name] != want[name]]
    leftovers = [name for name in snapshot(build) if ".tmp-" in name]
    problems += [f"temporary file left: {name}" for name in leftovers]
    if problems:
        raise Failed("\n".join(problems))


def checkinputs(ninja, build, source, brelt):
    """Each script's step reads its source and brelt, nothing else: no script
    waits for another."""
    for script, relative in SOURCES.items():
        text = run([ninja, "-C", build, "-t", "query", script])
        block = text.split("input:", 1)[1].split("outputs:", 1)[0]
        # An implicit input ("| name") counts as well: Meson lists brelt so.
        inputs = {os.path.realpath(os.path.join(build, line.strip().removeprefix("| ")))
                  for line in block.splitlines()[1:] if line.strip()}
        origin = os.path.join(source, relative) if relative else os.path.join(build, "generated.c")
        want = {os.path.realpath(origin), os.path.realpath(brelt)}
        if inputs != want:
            raise Failed(f"{script}: its build step reads {sorted(inputs)}, expected {sorted(want)}")


def mtimes(build):
    return {name: os.stat(os.path.join(build, name)).st_mtime_ns for name in SOURCES}


def nowork(ninja, build):
    out = run([ninja, "-C", build, "-j4"])
    if STEP.search(out):
        raise Failed(f"a build with nothing changed ran steps:\n{out}")


def checkrebuild(build, source, rebuild, step):
    """Touching one source runs its step alone (rebuild() builds and returns
    the steps it ran) and rewrites its script alone."""
    first = mtimes(build)
    touch(os.path.join(source, TOUCHED), first.values())
    steps = rebuild()
    if steps != [step]:
        raise Failed(f"touching {TOUCHED} ran {steps}, expected only its own step")
    second = mtimes(build)
    changed = sorted(name for name in SOURCES if second[name] != first[name])
    if changed != [TOUCHEDSCRIPT]:
        raise Failed(f"touching {TOUCHED} rewrote {changed}, expected only {TOUCHEDSCRIPT}")
    checkscripts(build)


def readonlycopy(work):
    """The project copied to work/src and made read-only; its path and snapshot."""
    source = os.path.join(work, "src")
    shutil.copytree(PROJECT, source)
    setwritable(source, False)
    if os.geteuid() == 0:
        print("note: running as root, so the read-only source folder does not stop writes;"
              " its contents are compared instead")
    return source, snapshot(source, modes=True)


def checkunchanged(source, before):
    after = snapshot(source, modes=True)
    if after != before:
        changed = sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
        raise Failed(f"the source folder changed: {changed}")


def checkinstalled(installed):
    """The project installs every script into share/consumer."""
    got = {name for name in snapshot(installed) if not name.endswith("/")}
    want = {os.path.join("share", "consumer", os.path.basename(name)) for name in SOURCES}
    if got != want:
        raise Failed(f"the project installed {sorted(got)}, expected {sorted(want)}")


def prefixmain(parser, scratchname, passed, consume):
    """Runs consume(options, prefix, work) in a scratch folder, with brelt
    installed under prefix: --install BUILDDIR installs the build folder
    (cmake --install, --cmake CMAKE) into a temporary prefix, --prefix PREFIX
    names an installed one (/usr for the .deb)."""
    parser.add_argument("--cmake", help="the cmake that installs --install BUILDDIR")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--install", metavar="BUILDDIR")
    where.add_argument("--prefix")
    options = parser.parse_args()
    if options.install and not options.cmake:
        parser.error("--install needs --cmake")

    def check(work):
        prefix = options.prefix
        if options.install:
            prefix = os.path.join(work, "prefix")
            run([options.cmake, "--install", options.install, "--prefix", prefix])
        consume(options, prefix, work)
    return checkinscratch(scratchname, check, passed)


def consume(cmake, ninja, prefix, work):
    build, installed = (os.path.join(work, name) for name in ("build", "installed"))
    source, before = readonlycopy(work)

    run([cmake, "-S", source, "-B", build, "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}",
         f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_INSTALL_PREFIX={installed}",
         "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"])
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        found = re.search(r"^brelt_DIR:PATH=(.*)$", f.read(), re.M)
    package = os.path.join(prefix, "lib", "cmake", "brelt")
    if not found or os.path.realpath(found.group(1)) != os.path.realpath(package):
        raise Failed(f"find_package(brelt) found {found and found.group(1)}, not {package}")
    brelt = os.path.join(prefix, "bin", "brelt")

    out = run([ninja, "-C", build, "-j4"])
    if len(STEP.findall(out)) != len(SOURCES):
        raise Failed(f"the first build ran {len(STEP.findall(out))} steps, not {len(SOURCES)}:\n{out}")
    checkscripts(build)
    checkinputs(ninja, build, source, brelt)
    nowork(ninja, build)

    checkrebuild(build, source, lambda: STEP.findall(run([ninja, "-C", build, "-j4", "-d", "explain"])),
                 f"brelt {TOUCHED}")
    nowork(ninja, build)

    run([cmake, "--install", build])
    checkinstalled(installed)
    healsdeletedfolder([ninja, "-C", build, "-j4"], build)
    makebuild(cmake, prefix, source, os.path.join(work, "build-make"))
    checkunchanged(source, before)

    # A source that does not translate fails the build, and the log says
    # where.
    breaksource(source)
    failed = subprocess.run([ninja, "-C", build, "-j4"], capture_output=True, text=True, timeout=300)
    if failed.returncode == 0:
        raise Failed(f"a parse error in {BROKEN} did not fail the build")
    checknamesbroken(failed.stdout + failed.stderr)


def healsdeletedfolder(buildcommand, build):
    """A subfolder of the build folder that holds scripts, deleted, comes
    back with them at the next build, without configuring again."""
    shutil.rmtree(os.path.join(build, "lib"))
    run(buildcommand)
    checkscripts(build)


def makebuild(cmake, prefix, source, build):
    """The same project with the Makefile generator, when make is there:
    every script, and a deleted subfolder healed."""
    make = shutil.which("make")
    if make is None:
        print("note: no make, so the Makefile generator is not tried")
        return
    run([cmake, "-S", source, "-B", build, "-G", "Unix Makefiles", f"-DCMAKE_MAKE_PROGRAM={make}",
         f"-DCMAKE_PREFIX_PATH={prefix}", "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"])
    run([make, "-C", build, "-j4"])
    checkscripts(build)
    healsdeletedfolder([make, "-C", build, "-j4"], build)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ninja", required=True)
    return prefixmain(parser, "brelt-consumer-", "the consumer project builds, rebuilds and installs as expected",
                      lambda options, prefix, work: consume(options.cmake, options.ninja, prefix, work))


if __name__ == "__main__":
    sys.exit(main())
