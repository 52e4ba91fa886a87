#!/usr/bin/env python3
"""The gnu and json diagnostics formats on hostile sources, through the real
binary: every json line is strict JSON in valid UTF-8, the last one is the
status, and the records (each message, then its notes) are the gnu lines one
for one. A byte that is not UTF-8 is U+FFFD in json and stays itself in gnu,
so the gnu side is decoded the same way before the comparison.

  formats_test.py BRELT
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

# name -> source bytes
SOURCES = {
    "nul bytes": b"void main()\n{\n  x = 1 \0 2;\n\0\0}\n",
    "invalid utf-8": b"void main()\n{\n  x = \xff \xfe \xc3 \xe2\x82 \xed\xa0\x80 \xf4\x90\x80\x80;\n}\n",
    "invalid utf-8 inside one text": b'int a;\n"\xff\xc3(\xe2\x82 \xc0\xaf \x01\x1f tail"\n',
    "valid utf-8 and control characters": "void main()\n{\n  x = \u00e9 \x01 \x1b \r \x7f;\n}\n".encode(),
    "quotes and backslashes in names": b'int a;\nvoid f()\n{\n  int a;\n}\nvoid main() { \\ " }\n',
    "a long token in an error": b"int a;\n" + b"b" * 200 + b"\n",
    "a token too large": b"void main()\n{\n  x = " + b"a" * 50000 + b";\n}\n",
    "1000 messages": b"void main()\n{\n" + b"  x = 1 @ 2;\n" * 1000 + b"}\n",
    "a parse error with its dump": b"int x;\nbool y;\nint x;\n",
    # far more than the log's buffer holds, then a fatal exit of the scanner
    "5000 messages, then a token too large": b"void main()\n{\n" + b"  x = 1 @ 2;\n" * 5000
                                             + b"  x = " + b"a" * 9000 + b";\n}\n",
}


def run(brelt, folder, fmt):
    return subprocess.run([brelt, f"--diagnostics-format={fmt}", "--check", "prog.c"], cwd=folder,
                          capture_output=True, timeout=120)


def records(lines):
    """The json lines as gnu would print them, notes after their message; and the status."""
    flat = []
    for line in lines[:-1]:
        obj = json.loads(line)
        for item in [obj] + obj["notes"]:
            where = f"{item['file']}:{item['line']}" if item["line"] is not None else "brelt"
            if item["line"] is not None and item["column"] is not None:
                where += f":{item['column']}"
            flat.append(f"{where}: {item['severity']}: {item['message']}")
    return flat, json.loads(lines[-1])


def check(brelt, name, source):
    folder = tempfile.mkdtemp(prefix="brelt-formats-")
    try:
        with open(os.path.join(folder, "prog.c"), "wb") as f:
            f.write(source)
        gnu, js = run(brelt, folder, "gnu"), run(brelt, folder, "json")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    wrong = []
    if gnu.stdout or js.stdout:
        wrong.append("something on standard output")
    if gnu.returncode != js.returncode:
        wrong.append(f"status {gnu.returncode} in gnu, {js.returncode} in json")
    try:
        text = js.stderr.decode("utf-8")  # strict: no byte of the source leaks through
        lines = text.split("\n")
        if lines[-1] != "":
            wrong.append("the json log does not end with a newline")
        flat, status = records(lines[:-1])  # json.loads is strict about control characters
    except (UnicodeDecodeError, ValueError, KeyError, IndexError) as e:
        return wrong + [f"json is not valid: {e}"]
    if status != {"status": js.returncode}:
        wrong.append(f"last object {status}, status {js.returncode}")
    gnulines = gnu.stderr.decode("utf-8", "replace").split("\n")
    if gnulines[-1] != "":
        wrong.append("the gnu log does not end with a newline")
    if flat != gnulines[:-1]:
        for i, (a, b) in enumerate(zip(flat + [""] * len(gnulines), gnulines[:-1] + [""] * len(flat))):
            if a != b:
                wrong.append(f"record {i}: json {a[:120]!r}, gnu {b[:120]!r}")
                break
    if name == "1000 messages" and len(flat) != 1000:
        wrong.append(f"{len(flat)} records for 1000 messages")
    if name.startswith("5000 messages"):
        # buffered, the log keeps its order, and the fatal message comes last
        numbers = [int(line.split(":")[1]) for line in gnulines[:-2]]
        if len(numbers) != 5000 or numbers != sorted(numbers) or gnu.returncode != 2:
            wrong.append(f"{len(numbers)} warnings (5000 wanted, in order), status {gnu.returncode}")
        if "token too large" not in gnulines[-2]:
            wrong.append(f"the last gnu line is {gnulines[-2][:120]!r}, not the fatal message")
    return wrong


def main():
    brelt = os.path.abspath(sys.argv[1])
    failed = False
    for name, source in SOURCES.items():
        for problem in check(brelt, name, source):
            print(f"{name}: {problem}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
