#!/usr/bin/env python3
"""The line map through the real binary, on many programs at once:

- it has one entry per script line, and each names a line of the source;
- inside a function's body the lines never go back, except for the step of
  a for loop, which is written at the loop's end but maps to its first line;
- a source padded past the spool size (its functions then leave the model
  early) gives the same script and the same map;
- a run ended by a signal while both outputs are open (waiting for its
  source) leaves the folder as it was: the old script and map, nothing else.

  linemap_test.py BRELT ROOT      ROOT is the source tree (golden cases,
                                  examples and bench/gen are taken from it)

It also holds the demo's golden case to examples/demo.c.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile

SPOOLFROM = 16 << 20  # the source size from which brelt spools finished functions


def translate(brelt, work, source):
    path = os.path.join(work, "prog.c")
    with open(path, "wb") as f:
        f.write(source)
    for name in ("prog.qsc", "prog.map"):
        if os.path.exists(os.path.join(work, name)):
            os.unlink(os.path.join(work, name))
    proc = subprocess.run([brelt, "--line-map=prog.map", "prog.c"], cwd=work, capture_output=True, timeout=300)
    if proc.returncode != 0:
        raise AssertionError(f"status {proc.returncode}: {proc.stdout[-300:]!r} {proc.stderr[-300:]!r}")
    with open(os.path.join(work, "prog.qsc"), "rb") as f:
        script = f.read()
    with open(os.path.join(work, "prog.map"), "rb") as f:
        linemap = json.loads(f.read())
    return script, linemap


def indentation(line):
    return len(line) - len(line.lstrip(b" "))


def problems(source, script, linemap):
    """What is wrong with the map of a script, as short texts."""
    lines = script.split(b"\n")[:-1]
    numbers = linemap["lines"]
    found = []
    if linemap.get("version") != 1 or linemap.get("source") != "prog.c" or linemap.get("script") != "prog.qsc":
        found.append(f"header {linemap.get('version')!r} {linemap.get('source')!r} {linemap.get('script')!r}")
    if len(numbers) != len(lines):
        return found + [f"{len(numbers)} entries for {len(lines)} script lines"]
    sourcelines = source.count(b"\n") + (0 if source.endswith(b"\n") else 1)
    for at, number in enumerate(numbers):
        if not 1 <= number <= sourcelines:
            found.append(f"script line {at + 1} maps to {number}, the source has {sourcelines} lines")
    inbody = False
    loops = []  # (indentation, source line) of the loops open in the body
    for at, (text, number) in enumerate(zip(lines, numbers)):
        if text == b"begin":
            inbody, last, loops = True, number, []
            continue
        if not inbody:
            continue
        if text in (b"end", b"pend"):
            inbody = False
        stripped = text.strip()
        if stripped.startswith(b"while "):
            loops.append((indentation(text), number))
        closing = at + 1 < len(lines) and lines[at + 1].strip() == b"wend"
        if closing and loops and indentation(text) == loops[-1][0] + 2 and number == loops[-1][1] and number < last:
            continue  # a for loop's step
        if stripped == b"wend" and loops:
            loops.pop()
        if number < last:
            found.append(f"script line {at + 1} ({text.decode(errors='replace')}) maps to {number}, after {last}")
        last = number
    return found


def sources(root, work):
    """(name, source) of every program the test runs."""
    golden = os.path.join(root, "tests", "golden")
    for top, _, names in sorted(os.walk(golden)):
        if "args" not in names or os.path.exists(os.path.join(top, "status")) or not os.path.isdir(os.path.join(top, "in")):
            continue
        with open(os.path.join(top, "args"), "rb") as f:
            args = f.read().split()
        if not args or not args[-1].endswith(b".c"):
            continue
        path = os.path.join(top, "in", args[-1].decode())
        if os.path.isfile(path):
            with open(path, "rb") as f:
                yield os.path.relpath(top, golden), f.read()
    examples = os.path.join(root, "examples")
    for name in sorted(os.listdir(examples)):
        if name.endswith(".c"):
            with open(os.path.join(examples, name), "rb") as f:
                yield "examples/" + name, f.read()
    for mode, seed in (("many", 1), ("huge", 2), ("many", 3)):
        out = os.path.join(work, f"gen-{mode}-{seed}.c")
        subprocess.run([sys.executable, os.path.join(root, "bench", "gen"), "300K", out, "--mode", mode,
                        "--seed", str(seed)], check=True)
        with open(out, "rb") as f:
            yield f"bench/gen 300K --mode {mode} --seed {seed}", f.read()


def signalled(brelt, work, signum):
    """What is wrong after signum ends a run that waits for its source."""
    old = {"prog.qsc": b"old script\n", "prog.map": b"old map\n"}
    for name, text in old.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(text)
    proc = subprocess.Popen([brelt, "--line-map=prog.map", "-o", "prog.qsc", "-"], cwd=work,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdin.write(b"void main() {\n")
    proc.stdin.flush()
    # Both outputs are open before the source is read: descriptors on files
    # in the folder (named or not).
    def infolder():
        try:
            links = [os.readlink(f"/proc/{proc.pid}/fd/{fd}") for fd in os.listdir(f"/proc/{proc.pid}/fd")]
        except OSError:
            return 0
        return sum(1 for link in links if link.startswith(os.path.realpath(work) + "/"))
    for _ in range(3000):  # a guard against a hang, not a measurement
        if infolder() >= 2 or proc.poll() is not None:
            break
        subprocess.run(["sleep", "0.01"])
    found = [] if infolder() >= 2 else ["the outputs were not open while the source was read"]
    proc.send_signal(signum)
    proc.communicate(timeout=60)
    if sorted(os.listdir(work)) != sorted(old):
        found.append(f"the folder holds {sorted(os.listdir(work))}")
    for name, text in old.items():
        with open(os.path.join(work, name), "rb") as f:
            if f.read() != text:
                found.append(f"{name} changed")
    return found


def main():
    brelt, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = 0
    count = 0
    # The demo's golden case maps the example itself: the two stay one text.
    with open(os.path.join(root, "examples", "demo.c"), "rb") as f, \
            open(os.path.join(root, "tests", "golden", "linemap", "demo", "in", "demo.c"), "rb") as g:
        if f.read() != g.read():
            print("FAIL tests/golden/linemap/demo/in/demo.c is no longer examples/demo.c: copy it, --update the case")
            failures += 1
    with tempfile.TemporaryDirectory(prefix="brelt-linemap-") as work:
        for name, source in sources(root, work):
            count += 1
            try:
                script, linemap = translate(brelt, work, source)
                found = problems(source, script, linemap)
                # Padding adds no line, so the map must not change.
                padded = source + b"//" + b"p" * SPOOLFROM if name.startswith("bench/") or name == "linemap/loops" \
                    or name == "linemap/demo" or name == "linemap/declarations" else None
                if padded is not None:
                    spooledscript, spooledmap = translate(brelt, work, padded)
                    if spooledscript != script:
                        found.append("spooled: another script")
                    if spooledmap["lines"] != linemap["lines"]:
                        found.append("spooled: another map")
            except AssertionError as error:
                found = [str(error)]
            if found:
                failures += 1
                print(f"FAIL {name}:")
                for text in found[:10]:
                    print("   ", text)
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            count += 1
            folder = os.path.join(work, f"signal-{signum}")
            os.mkdir(folder)
            found = signalled(brelt, folder, signum)
            if found:
                failures += 1
                print(f"FAIL {signal.Signals(signum).name} while both outputs are open:")
                for text in found:
                    print("   ", text)
    print(f"{count} runs, {failures} failed")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
