#!/usr/bin/env python3
"""The language server's names against the translator's own, on every
source of the golden cases and the examples that translates:

- the outline holds exactly the variables of the symbol dump (each scope's,
  under their names in the script; parameters, which the dump leaves out,
  apart), and definition and references agree with each other on every
  declaration;
- renaming a global (one whose name no other declaration shares in any
  letter case) and translating again gives the same script but for that
  name.

  names_test.py BRELT ROOT
"""
import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lspclient  # noqa: E402

URI = "file:///work/prog.c"
# Appended to a source, it makes the translator print its symbol dump.
DUMPER = "\nvoid brelt_dump_probe()\n{\n  int probe;\n  int probe;\n}\n"


def translate(brelt, text, messages=False):
    """The status and the script (or, with messages, what was said: on
    standard error, beside a script on standard output)."""
    proc = subprocess.run([brelt, "-o", "-", "-"], input=text, capture_output=True, timeout=60)
    return proc.returncode, proc.stderr if messages else proc.stdout


def dumped(brelt, text):
    """The symbol dump's entries: (scope, name, size)."""
    _, out = translate(brelt, text + DUMPER.encode(), messages=True)
    lines = out.decode(errors="replace").split("\nsymbols:\n", 1)[1].splitlines()
    entries = set()
    for line in lines:
        scope, _, rest = line.partition(" -- ")
        _, size, name = rest.split(" ", 2)
        if scope != "brelt_dump_probe":
            entries.add((scope, name, int(size)))
    return entries


def scriptname(symbol):
    found = re.search(r"in the script (\S+)", symbol["detail"])
    return found.group(1) if found else symbol["name"]


def size(symbol):
    found = re.search(r"\[(-?\d+)\]", symbol["detail"])
    return int(found.group(1)) if found else 0


def outline(server):
    return server.call("textDocument/documentSymbol", {"textDocument": {"uri": URI}})["result"]


def start(symbol):
    return {"textDocument": {"uri": URI}, "position": symbol["selectionRange"]["start"]}


def checkdump(brelt, server, text):
    symbols = outline(server)
    ours = set()
    declarations = []
    for symbol in symbols:
        declarations.append(symbol)
        if symbol["kind"] == 13:
            ours.add(("global", scriptname(symbol), size(symbol)))
        for child in symbol.get("children", []):
            declarations.append(child)
            if "parameter" not in child["detail"]:
                ours.add((symbol["name"], scriptname(child), size(child)))
    theirs = dumped(brelt, text)
    assert ours == theirs, f"outline {sorted(ours - theirs)}, dump {sorted(theirs - ours)}"
    for symbol in declarations:
        uses = server.call("textDocument/references", dict(start(symbol), context={"includeDeclaration": True}))
        assert symbol["selectionRange"] in [u["range"] for u in uses["result"]], (symbol, uses)
        for use in uses["result"]:
            back = server.call("textDocument/definition", {"textDocument": {"uri": URI},
                                                           "position": use["range"]["start"]})["result"]
            assert back["range"] == symbol["selectionRange"], (symbol["name"], use, back)


def applied(text, edits):
    """text with the edits (on lines of LF alone, ASCII) applied."""
    lines = text.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)
    spans = sorted(((starts[e["range"]["start"]["line"]] + e["range"]["start"]["character"],
                     starts[e["range"]["end"]["line"]] + e["range"]["end"]["character"], e["newText"])
                    for e in edits), reverse=True)
    for begin, end, new in spans:
        text = text[:begin] + new + text[end:]
    return text


def checkrename(brelt, server, text, script):
    symbols = outline(server)
    everyname = [s["name"].lower() for s in symbols] + \
        [c["name"].lower() for s in symbols for c in s.get("children", [])]
    renamed = 0
    for symbol in symbols:
        name = symbol["name"]
        if symbol["kind"] != 13 or everyname.count(name.lower()) != 1:
            continue
        newname = "renamed_" + name
        edit = server.call("textDocument/rename", dict(start(symbol), newName=newname))
        assert "result" in edit, edit
        status, after = translate(brelt, applied(text, edit["result"]["changes"][URI]).encode())
        assert status == 0
        old, new = re.findall(rb"\w+|\W", script), re.findall(rb"\w+|\W", after)
        assert len(old) == len(new), (name, script, after)
        changed = {(a, b) for a, b in zip(old, new) if a != b}
        assert changed == {(name.encode(), newname.encode())}, (name, changed)
        renamed += 1
    return renamed


def main():
    brelt, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    sources = sorted(glob.glob(os.path.join(root, "tests/golden/**/in/*.c"), recursive=True) +
                     glob.glob(os.path.join(root, "examples/*.c")))
    failed = checked = renamed = 0
    for path in sources:
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        status, script = translate(brelt, data)
        if status != 0 or len(data) > 100000:
            continue
        try:
            text = data.decode()
        except UnicodeDecodeError:
            continue
        if re.search(r"[\x00-\x08\x0b-\x1f]", text):
            continue  # names the dump could not be read back by
        server = lspclient.server(brelt)
        try:
            server.initialize()
            server.open(URI, text)
            server.diagnostics(URI)
            checkdump(brelt, server, data)
            renamed += checkrename(brelt, server, text, script)
            checked += 1
        except Exception as problem:  # noqa: BLE001 - every source is reported
            failed += 1
            print(f"FAIL {os.path.relpath(path, root)}: {problem}"[:2000])
        finally:
            server.finish()
    print(f"{checked} sources agree, {renamed} renames, {failed} failed")
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
