#!/usr/bin/env python3
"""Configuring on a machine that lacks a piece names the Debian package to
install, and the release preset configures a build folder that the test
preset configured before, on a machine without GoogleTest.

  configure_test.py SOURCE_DIR CMAKE
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile


def configure(cmake, root, build, *args, path=None):
    env = dict(os.environ)
    if path is not None:
        env["PATH"] = path
    done = subprocess.run([cmake, "-S", root, "-B", build, *args], cwd=root, env=env,
                          capture_output=True, text=True)
    return done.returncode, " ".join((done.stdout + done.stderr).split())


def main():
    root, cmake = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory() as work:
        json = [os.path.dirname(found) for pattern in
                ("/usr/share/cmake*/nlohmann_json*/", "/usr/lib/cmake/nlohmann_json*/",
                 "/usr/lib/*/cmake/nlohmann_json*/", "/usr/local/**/nlohmann_json*/")
                for found in glob.glob(pattern + "nlohmann_jsonConfig.cmake", recursive=True)]
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        onlyninja = os.path.join(work, "onlyninja")
        os.mkdir(onlyninja)
        os.symlink(shutil.which("ninja"), os.path.join(onlyninja, "ninja"))
        cases = [
            ("the JSON library's CMake files hidden", "nlohmann-json3-dev",
             ["-G", "Ninja", "-DBRELT_TESTS=OFF", "-DCMAKE_IGNORE_PATH=" + ";".join(json)], None),
            ("the tests asked for without GoogleTest", "libgtest-dev",
             ["-G", "Ninja", "-DBRELT_TESTS=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"], None),
            ("no ninja on PATH", "ninja-build", ["-G", "Ninja"], empty),
            ("clang++ asked for (as the fuzz preset does), none on PATH", "clang",
             ["-G", "Ninja", "-DCMAKE_CXX_COMPILER=clang++"], onlyninja),
        ]
        for n, (what, package, args, path) in enumerate(cases):
            status, said = configure(cmake, root, os.path.join(work, str(n)), *args, path=path)
            if status == 0 or f"install the Debian package {package}" not in said:
                problems.append(f"{what}: status {status}, and no word of {package}: {said[-600:]}")
        # The test preset configured the folder first, and failed for want of
        # GoogleTest; the release preset's settings then configure it.
        build = os.path.join(work, "shared")
        configure(cmake, root, build, "--preset", "test", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON")
        status, said = configure(cmake, root, build, "--preset", "release", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON")
        if status != 0 or "the tests are not built" not in said:
            problems.append(f"release after test, without GoogleTest: status {status}: {said[-600:]}")
    for problem in problems:
        print("FAIL", problem)
    if problems:
        return 1
    print("ok: configuring names each missing package, and release configures after test")
    return 0


if __name__ == "__main__":
    sys.exit(main())
