#!/usr/bin/env python3
"""The README's VS Code task, run as VS Code runs it, on a workspace whose
source (in a subfolder) has a warning and an error: every line its problem
matcher takes must name that source, once the name is resolved as VS Code
resolves it, with the line and severity brelt gave.

VS Code joins a relative name to the folder of "fileLocation" by string
(Node's path.join: "/ws" and "/ws/a.c" give "/ws/ws/a.c") and takes an
"absolute" name as it is; "autoDetect" takes the joined name when that file
exists, else the name as it is.

  vscode_task_test.py README BRELT
"""
import json
import os
import posixpath
import re
import subprocess
import sys
import tempfile

SOURCE = "int count;\nvoid main()\n{\n  int count;\n  if ((count == 0) && count) count++;\n}\n"
WANT = [(4, "warning"), (4, "info"), (5, "error"), (5, "error"), (5, "info"), (5, "info"), (5, "info")]


def task(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    part = text[text.index("VS Code, a task in"):]
    block = re.search(r"^```json\n(.*?)^```$", part, re.M | re.S).group(1)
    return json.loads(block)["tasks"][0]


def substitute(value, variables):
    return re.sub(r"\$\{(\w+)\}", lambda m: variables[m.group(1)], value)


def resolve(location, name, variables):
    """The file VS Code opens for a matched name."""
    kind, prefix = (location, variables["workspaceFolder"]) if isinstance(location, str) else \
        (location[0], substitute(location[1], variables))
    joined = posixpath.normpath(prefix + "/" + name)  # Node's path.join
    if kind == "absolute":
        return name
    if kind == "relative":
        return joined
    if kind == "autoDetect":
        return joined if os.path.exists(joined) else name
    raise AssertionError(f"unknown fileLocation {kind}")


def main():
    readme, brelt = sys.argv[1], os.path.abspath(sys.argv[2])
    config = task(readme)
    matcher = config["problemMatcher"]
    pattern = matcher["pattern"]
    regexp = re.compile(pattern["regexp"])
    problems = []
    with tempfile.TemporaryDirectory() as workspace:
        os.mkdir(os.path.join(workspace, "lib"))
        source = os.path.join(workspace, "lib", "util.c")
        with open(source, "w", encoding="utf-8") as f:
            f.write(SOURCE)
        variables = {"workspaceFolder": workspace, "file": source,
                     "relativeFile": os.path.relpath(source, workspace)}
        command = substitute(config["command"], variables)
        env = dict(os.environ, PATH=os.path.dirname(brelt) + os.pathsep + os.environ["PATH"])
        done = subprocess.run(["sh", "-c", command], cwd=workspace, env=env, capture_output=True, text=True)
        got = []
        for line in (done.stdout + done.stderr).splitlines():
            found = regexp.match(line)
            if not found:
                continue
            name = found.group(pattern["file"])
            opened = resolve(matcher["fileLocation"], name, variables)
            if opened != source:
                problems.append(f"{line!r}: VS Code opens {opened}, not {source}")
            got.append((int(found.group(pattern["line"])),
                        found.group(pattern["severity"]) or matcher["severity"]))
        if done.returncode != 1 or got != WANT:
            problems.append(f"status {done.returncode}, problems {got}, expected {WANT}")
    for problem in problems:
        print("FAIL", problem)
    if problems:
        return 1
    print("ok: the README's VS Code task points every problem at its source")
    return 0


if __name__ == "__main__":
    sys.exit(main())
