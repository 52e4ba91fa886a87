#!/usr/bin/env python3
"""The porting checks (-Wall) through the real binary, beyond their golden
cases (tests/golden/porting):

  alarms    -Wall adds no message to a source that translates without one:
            every golden case whose default run is silent and succeeds, and
            every example. The few golden sources that hold a construct of the
            checks' list on purpose are listed with the codes they draw.
  fixes     every fix a golden case's records offer, applied to its source
            alone and then all together: the next run no longer gives that
            check there, and gives no message the first run did not.
  programs  the small C programs in tests/porting/programs each fail a
            default run; -Wall names the construct that stopped it (the code
            listed here among its records).
  werror    -Werror on a source that draws a renaming warning fails with
            status 1 and writes no script.

  porting_test.py BRELT SOURCE_DIR
"""
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile

# Golden sources that translate silently by default and hold, on purpose, a
# construct the checks point out: the codes -Wall gives on each.
EXPECTED = {
    "scanner/strings": ["stringescape", "stringescape"],
    "scanner/unclosed-block-comment": ["unclosedcomment"],
}

# What -Wall names in each program that a default run cannot translate.
PROGRAMS = {
    "array_init.c": "initializer",
    "binary_search.c": "initializer",
    "block.c": "barebraces",
    "bubble_sort.c": "arrayparameternote",
    "char_array_param.c": "arrayparameternote",
    "const_param.c": "cword",
    "constants.c": "cword",
    "counter.c": "cword",
    "define_size.c": "definedname",
    "deref_statement.c": "pointerstatement",
    "double_avg.c": "cword",
    "enum_color.c": "cword",
    "extern_var.c": "cword",
    "factorial.c": "intmain",
    "gcd.c": "prototype",
    "initialised_global.c": "initializer",
    "linear_search.c": "pointerparameter",
    "local_init.c": "initializer",
    "long_long.c": "typewords",
    "main_args.c": "mainparameters",
    "matrix.c": "twodimensional",
    "missing_brace.c": "missingbrace",
    "point.c": "cword",
    "pointer_walk.c": "pointervariable",
    "prototype_first.c": "prototype",
    "return_zero.c": "returnvalue",
    "string_length.c": "pointerparameter",
    "swap.c": "pointerparameter",
    "typedef_int.c": "cword",
    "unnamed_prototype.c": "prototype",
    "unsigned_sum.c": "cword",
    "void_params.c": "voidparameters",
}


def records(brelt, source, *options, cwd=None):
    """The status and every record (notes included, in order) of a --check
    run on source in json."""
    proc = subprocess.run([brelt, *options, "--check", "--diagnostics-format=json", source],
                          capture_output=True, timeout=60, cwd=cwd)
    found = []
    for line in proc.stderr.decode("utf-8").splitlines():
        obj = json.loads(line)
        if "code" in obj:
            found.append(obj)
            found += obj["notes"]
    return proc.returncode, found


def silentcase(case):
    """A golden case whose run succeeds with no message at all."""
    def empty(name):
        path = os.path.join(case, name)
        return not os.path.exists(path) or os.path.getsize(path) == 0
    status = open(os.path.join(case, "status")).read().strip() if os.path.exists(os.path.join(case, "status")) else "0"
    return status == "0" and empty("stdout") and empty("stderr")


def alarms(brelt, source_dir):
    wrong = []
    golden = os.path.join(source_dir, "tests", "golden")
    sources = []
    for folder, _, files in sorted(os.walk(golden)):
        if os.path.basename(folder) == "in" and silentcase(os.path.dirname(folder)):
            name = os.path.relpath(os.path.dirname(folder), golden)
            sources += [(name, os.path.join(folder, f)) for f in sorted(files) if f.endswith(".c")]
    examples = os.path.join(source_dir, "examples")
    sources += [("examples/" + f, os.path.join(examples, f)) for f in sorted(os.listdir(examples)) if f.endswith(".c")]
    for name, path in sources:
        status, base = records(brelt, path)
        if status != 0 or base:
            continue  # not silent by default (a case that runs with other arguments)
        _, found = records(brelt, path, "-Wall")
        codes = [r["code"] for r in found]
        if codes != EXPECTED.get(name, []):
            wrong.append(f"{name}: -Wall gives {codes}, expected {EXPECTED.get(name, [])}")
    missing = set(EXPECTED) - {name for name, _ in sources}
    wrong += [f"{name}: listed, but no longer a silent golden case" for name in sorted(missing)]
    return wrong, len(sources)


def offsets(text):
    """The byte offset at which each line (from 1) begins."""
    starts = [0, 0]
    for i, byte in enumerate(text):
        if byte == ord("\n"):
            starts.append(i + 1)
    return starts


def applied(text, fixes):
    """text with the fixes made, the last first so that none moves another."""
    starts = offsets(text)
    spans = sorted(((starts[f["line"]] + f["column"] - 1, starts[f["endLine"]] + f["endColumn"] - 1,
                     f["replacement"].encode()) for f in fixes), reverse=True)
    for begin, end, replacement in spans:
        text = text[:begin] + replacement + text[end:]
    return text


def fixes(brelt, source_dir):
    wrong = []
    count = 0
    golden = os.path.join(source_dir, "tests", "golden", "porting")
    work = tempfile.mkdtemp(prefix="brelt-fixes-")
    try:
        for case in sorted(os.listdir(golden)):
            source = os.path.join(golden, case, "in", "prog.c")
            with open(source, "rb") as f:
                text = f.read()
            _, before = records(brelt, source, "-Wall")
            offered = [r for r in before if r["fixes"]]
            for fixed in [[r] for r in offered] + ([offered] if len(offered) > 1 else []):
                count += 1
                path = os.path.join(work, "prog.c")
                with open(path, "wb") as f:
                    f.write(applied(text, [fix for r in fixed for fix in r["fixes"]]))
                _, after = records(brelt, "prog.c", "-Wall", cwd=work)
                left = collections.Counter(r["code"] for r in before)
                left.subtract(r["code"] for r in fixed)
                now = collections.Counter(r["code"] for r in after)
                what = f"{case}: the fixes of {[(r['code'], r['line'], r['column']) for r in fixed]}"
                if any(now[code] > max(left[code], 0) for code in now):
                    wrong.append(f"{what} give {sorted((now - left).elements())} that were not there")
                for r in fixed:
                    if any(a["code"] == r["code"] and a["line"] == r["line"] and a["column"] == r["column"]
                           for a in after) and len(fixed) == 1:
                        wrong.append(f"{what} leave the check in place")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if count < 10:
        wrong.append(f"only {count} fixes applied: do the golden cases still offer them?")
    return wrong, count


def programs(brelt, source_dir):
    wrong = []
    folder = os.path.join(source_dir, "tests", "porting", "programs")
    present = sorted(f for f in os.listdir(folder) if f.endswith(".c"))
    if present != sorted(PROGRAMS):
        wrong.append(f"programs and the table differ: {sorted(set(present) ^ set(PROGRAMS))}")
    for name in present:
        path = os.path.join(folder, name)
        status, base = records(brelt, path)
        if status == 0:
            wrong.append(f"{name}: a default run translates it")
        _, found = records(brelt, path, "-Wall")
        codes = [r["code"] for r in found]
        if PROGRAMS.get(name) not in codes:
            wrong.append(f"{name}: -Wall gives {codes}, not {PROGRAMS.get(name)}")
    return wrong, len(present)


def werror(brelt):
    wrong = []
    work = tempfile.mkdtemp(prefix="brelt-werror-")
    try:
        with open(os.path.join(work, "prog.c"), "w") as f:
            f.write("int i;\nvoid f()\n{\n  int i;\n  i = 1;\n}\nvoid main()\n{\n}\n")
        proc = subprocess.run([brelt, "-Werror", "prog.c"], cwd=work, capture_output=True, timeout=60)
        if proc.returncode != 1 or os.path.exists(os.path.join(work, "prog.qsc")):
            wrong.append(f"-Werror: status {proc.returncode}, files {sorted(os.listdir(work))}")
        if b"warnings are errors" not in proc.stdout:
            wrong.append(f"-Werror: {proc.stdout!r} does not say why")
        proc = subprocess.run([brelt, "-Werror", "-Wno-renaming", "prog.c"], cwd=work, capture_output=True, timeout=60)
        if proc.returncode != 0 or not os.path.exists(os.path.join(work, "prog.qsc")):
            wrong.append(f"-Werror -Wno-renaming: status {proc.returncode}, files {sorted(os.listdir(work))}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return wrong, 2


def main():
    brelt, source_dir = sys.argv[1], sys.argv[2]
    failures = 0
    for part in (alarms, fixes, programs):
        wrong, count = part(brelt, source_dir)
        for line in wrong:
            print(f"FAIL {part.__name__}: {line}")
        print(f"{part.__name__}: {count} checked, {len(wrong)} problems")
        failures += len(wrong)
    wrong, _ = werror(brelt)
    for line in wrong:
        print(f"FAIL werror: {line}")
    failures += len(wrong)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
