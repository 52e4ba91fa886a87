#!/usr/bin/env python3
"""Hostile inputs and faults, through the real brelt binary.

  hostile.py BRELT GROUP      runs every case of one group; GROUP is one of
                              input, limits, size, files, outputoption, faults,
                              signals, spool, through, descriptors, commit,
                              stack, everysignal, longpath, mirror, sourcecut,
                              pair, messages
  hostile.py BRELT all        runs every group

Each case lays out files in a fresh folder, runs brelt there and checks the
exit status, both message streams and the folder afterwards: the script
present and exactly as expected, or absent; every other file as it was; no
temporary file left behind. The inputs are generated here, at run time (a
50 MB line and 100000 functions have no place in the repository), from fixed
seeds, so every run sees the same bytes.
"""
import json
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from snapshot import DIR, Link, layout, snapshot  # noqa: E402

RUNTIMEOUT = 120  # seconds per run: generous, only there to turn a hang into a failure
ABSENT = object()  # the file must not exist afterwards
KEPT = object()  # the file must be exactly as laid out
SKIPPED = ["skipped"]  # the problems of a case that cannot run here
ANY = object()  # a stream left to another check
TEMPORARY = re.compile(r"\.tmp-[A-Za-z0-9]{6}$")
MISSINGMAIN = b"brelt requires that a function named void main(); exist\n"
TOOLARGE = b"token too large, exceeds YYLMAX\n"
OLDSCRIPT = b"an earlier script, which a failed run must leave alone\n"


# ---- expectations --------------------------------------------------------

def describe(want, got):
    """Where two byte strings part, without printing megabytes."""
    if len(want) + len(got) < 2000:
        return f"expected {want!r}\n     got {got!r}"
    at = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
    return (f"expected {len(want)} bytes, got {len(got)}; first difference at byte {at}:\n"
            f"  expected ...{want[max(0, at - 60):at + 60]!r}\n"
            f"       got ...{got[max(0, at - 60):at + 60]!r}")


def verify(what, want, got):
    """An error text, or None. want is bytes (exact) or a check returning an error text."""
    if want is ANY:
        return None
    if callable(want):
        problem = want(got)
        return f"{what}: {problem}" if problem else None
    return None if want == got else f"{what}: {describe(want, got)}"


def failedclearly(stdout, stderr):
    """The run ended with one of the failure messages; None when it did."""
    if stderr.startswith(b"\nerror: unexpected token:") and stderr.endswith(b"\n"):
        return None  # a parse error, with its message and the symbol dump before it
    if not stderr and (stdout.endswith(MISSINGMAIN)
                       or re.search(rb"\d+: failure parsing!\nstackbuffer currently is: ", stdout)
                       or re.search(rb"inside same scope\nprinting symboltable:\nsymbols:\n", stdout)):
        return None
    return f"no failure message: stdout ends {stdout[-300:]!r}, stderr {stderr[:300]!r}"


def outofmemory(stdout, stderr):
    """The memory-failure exit, or a clause that could not grow (which ends
    on the token taken last, with the symbol dump); None when it was one."""
    if stderr == b"\nerror: there was a failure allocating memory.\n" and not stdout:
        return None
    if stdout.startswith(b"new function error...\nsymbols:\n") and stderr.startswith(b"\nerror: unexpected token:"):
        return None
    return f"not a memory failure: stdout {stdout[:300]!r}, stderr {stderr[:300]!r}"


def jsonmemoryfailure(stdout, stderr):
    """The memory failure as JSON Lines: every line valid, a memory failure
    among the records, the status last; None when it is so."""
    try:
        lines = [json.loads(line) for line in stderr.decode("utf-8").splitlines()]
    except ValueError as e:
        return f"not valid JSON Lines ({e}): {stderr[:300]!r}"
    codes = {item["code"] for line in lines[:-1] for item in [line] + line["notes"]}
    if stdout or not lines or lines[-1] != {"status": 1} or not codes & {"outofmemory", "collectorfailed"}:
        return f"not a memory failure in json: stdout {stdout[:300]!r}, stderr {stderr[:300]!r}"
    return None


# ---- one run -------------------------------------------------------------

@dataclass
class Case:
    name: str
    files: dict  # laid out before the run: name -> bytes, DIR or a Link
    status: int = 0
    stdout: object = b""
    stderr: object = b""
    script: object = ABSENT  # the output afterwards: bytes or a check, ABSENT or KEPT
    args: list = field(default_factory=lambda: ["prog.c"])
    output: str = "prog.qsc"
    fsize: int = 0  # a file-size limit for the run (SIGXFSZ ignored); 0: none
    failure: object = None  # a check of both streams together, for failures not known exactly
    xfszdefault: bool = False  # leave SIGXFSZ at its default action under the limit
    memory: int = 0  # an address-space limit for the run, in bytes; 0: none
    stdin: object = None  # None: inherited; bytes: fed through a pipe; a function of the
                          # folder, called in the child, that sets up descriptor 0


def limited(fsize=0, xfszdefault=False, memory=0):
    def limits():
        if fsize:
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL if xfszdefault else signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        if memory:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    return limits


def startsunder(brelt, memory):
    """Whether brelt runs at all with this much address space: a sanitizer
    build reserves terabytes up front and does not."""
    proc = subprocess.run([brelt, "--version"], capture_output=True, preexec_fn=limited(memory=memory))
    return proc.returncode == 0


def folderproblems(before, after, output, script):
    """What is wrong with the folder afterwards: leftovers, changed or lost files."""
    problems = [f"temporary file left: {n}" for n in after if TEMPORARY.search(n)]
    for name in sorted(set(before) | set(after)):
        if TEMPORARY.search(name):
            continue
        want = before.get(name, ABSENT)
        if name == output and script is not KEPT:
            want = script
        got = after.get(name, ABSENT)
        if want is ABSENT or got is ABSENT:
            if want is not got:
                problems.append(f"{name}: " + ("missing" if got is ABSENT else "not expected, present"))
        elif not isinstance(want, bytes) or not isinstance(got, bytes):
            if want != got:
                problems.append(f"{name}: a file, a directory or a link changed into another")
        else:
            problem = verify(name, want, got)
            if problem:
                problems.append(problem)
    return problems


def runcase(brelt, case):
    if case.memory and not startsunder(brelt, case.memory):
        return SKIPPED
    work = tempfile.mkdtemp(prefix="brelt-hostile-")
    try:
        layout(work, case.files)
        before = snapshot(work)
        limits = limited(case.fsize, case.xfszdefault, case.memory)
        feed = dict(input=case.stdin) if isinstance(case.stdin, bytes) else {}

        def preexec():
            limits()
            if callable(case.stdin):
                case.stdin(work)
        try:
            proc = subprocess.run([brelt] + case.args, cwd=work, capture_output=True,
                                  preexec_fn=preexec, timeout=RUNTIMEOUT, **feed)
        except subprocess.TimeoutExpired:
            return [f"no answer within {RUNTIMEOUT} seconds"]
        problems = []
        if proc.returncode != case.status:
            problems.append(f"status: expected {case.status}, got {proc.returncode}")
        for what, want, got in (("stdout", case.stdout, proc.stdout),
                                ("stderr", case.stderr, proc.stderr)):
            problem = verify(what, want, got)
            if problem:
                problems.append(problem)
        problem = case.failure(proc.stdout, proc.stderr) if case.failure else None
        if problem:
            problems.append(problem)
        return problems + folderproblems(before, snapshot(work), case.output, case.script)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- source text helpers -------------------------------------------------

def mainwith(body):
    return b"void main() {" + body + b" }\n"


def script(*lines, variables=b""):
    """The script of a program with only main: its variable lines, then its body."""
    return variables + b"begin\n" + b"".join(b"  " + line + b"\n" for line in lines) + b"end\n"


EMPTYMAIN = script()


def strayline(line, byte):
    shown = b"" if byte == 0 else bytes([byte])
    value = byte - 256 if byte >= 128 else byte
    return b"!!! line [%d]: string:[%s] index 0:[%d]\n" % (line, shown, value)


def strayreport(source, firstline=1, most=None):
    """The reports for a text made only of stray characters and newlines
    (the first most of them, when given)."""
    line, report = firstline, []
    for byte in source:
        if byte == 10:
            line += 1
        else:
            report.append(strayline(line, byte))
    return b"".join(report[:most])


MOSTWARNINGS = 10000  # printed by default


def notprinted(count):
    """The last line of a run that printed MOSTWARNINGS of its warnings."""
    return (b"%d more warnings not printed (at most %d are; -fmax-warnings=0 prints them all)\n"
            % (count, MOSTWARNINGS))


# Bytes that no rule but the stray-character rule accepts, alone or in any order.
STRAYS = bytes([*range(0, 9), 11, 12, *range(14, 32), *range(127, 256)]) + b"$%'.:?@\\^`~"


def straytext(rng, size):
    return bytes(10 if rng.random() < 0.02 else rng.choice(STRAYS) for _ in range(size))


# ---- groups --------------------------------------------------------------

def inputgroup():
    rng = random.Random(20240501)
    strays = straytext(rng, 50000)
    around = straytext(rng, 2000)
    cases = [
        Case("stray bytes only: one report each, then the missing main",
             {"prog.c": strays}, status=1, stdout=strayreport(strays) + MISSINGMAIN,
             args=["-fmax-warnings=0", "prog.c"]),
        Case("stray bytes only, by default: the first reports, the missing main, the count of the rest",
             {"prog.c": strays}, status=1,
             stdout=strayreport(strays, most=MOSTWARNINGS) + MISSINGMAIN
             + notprinted(len(strays) - strays.count(b"\n") - MOSTWARNINGS)),
        Case("stray bytes before and after a program: reported and dropped",
             {"prog.c": around + b"\nvoid main() { x = 1; }\n" + around},
             stdout=strayreport(around) + strayreport(around, around.count(b"\n") + 3),
             script=script(b"x := 1")),
        Case("NUL bytes between tokens: reported with an empty string and 0",
             {"prog.c": b"void main()\0 {\0 x\0 =\0 1;\0 }\0\n"},
             stdout=strayline(1, 0) * 6, script=script(b"x := 1")),
        Case("a NUL byte splits a name in two",
             {"prog.c": mainwith(b" x = ab\0cd;")}, stdout=strayline(1, 0),
             script=script(b"x := ab cd")),
        Case("NUL bytes inside a string literal go into the script as they are",
             {"prog.c": mainwith(b' print("a\0b\0");')}, script=script(b"print ( 'a\0b\0' )")),
        Case("NUL bytes inside comments and preprocessor lines are skipped",
             {"prog.c": b"// a\0b\n/* \0 */ # \0\nvoid main() { }\n"}, script=EMPTYMAIN),
        Case("a file of NUL bytes only",
             {"prog.c": b"\0" * 10000}, status=1, stdout=strayline(1, 0) * 10000 + MISSINGMAIN),
        Case("an empty file",
             {"prog.c": b""}, status=1, stdout=MISSINGMAIN),
        Case("an empty file keeps an existing output",
             {"prog.c": b"", "prog.qsc": OLDSCRIPT}, status=1, stdout=MISSINGMAIN, script=KEPT),
        Case("a file of only comments",
             {"prog.c": b"// one\n/* two */\n/* three\n   lines */\n# four\n// five, no newline"},
             status=1, stdout=MISSINGMAIN),
    ]
    # Random bytes of every value: no token can reach 8192 characters in so few
    # bytes, so the run ends with status 1 and one of the failure messages.
    for seed in range(8):
        noise = random.Random(seed).randbytes(1 << 16)
        cases.append(Case(f"random bytes, seed {seed}", {"prog.c": noise}, status=1,
                          stdout=ANY, stderr=ANY, failure=failedclearly))
    return cases


def limitsgroup():
    """Tokens of 8191 characters (the longest allowed) and 8192 (one too many),
    for every rule that can build a long lexeme, and skipped text far longer."""
    def name(n):
        return b"v" * n

    # source body for a lexeme of n characters -> the script's line for it
    forms = {
        "a name": (lambda n: b" " + name(n) + b" = 1;", lambda n: name(n) + b" := 1"),
        "a number": (lambda n: b" x = 1" + b"0" * (n - 1) + b";", lambda n: b"x := 1" + b"0" * (n - 1)),
        "a negative number": (lambda n: b" x = -1" + b"0" * (n - 2) + b";",
                              lambda n: b"x := -1" + b"0" * (n - 2)),
        "a string literal": (lambda n: b' s = "' + b"a" * (n - 2) + b'";',
                             lambda n: b"s := '" + b"a" * (n - 2) + b"'"),
        "an increment with blanks": (lambda n: b" x" + b" " * (n - 3) + b"++;",
                                     lambda n: b"x" + b" " * (n - 3) + b" := x" + b" " * (n - 3) + b" + 1"),
        "a negation": (lambda n: b" x = !" + name(n - 1) + b";", lambda n: b"x := " + name(n - 1) + b" = 0"),
        "empty parentheses with blanks": (lambda n: b" f(" + b" " * (n - 3) + b");", lambda n: b"f"),
    }
    cases = []
    for what, (source, line) in forms.items():
        cases.append(Case(f"{what} of 8191 characters translates",
                          {"prog.c": mainwith(source(8191))}, script=script(line(8191))))
        cases.append(Case(f"{what} of 8192 characters stops the scanner, keeping the old output",
                          {"prog.c": mainwith(source(8192)), "prog.qsc": OLDSCRIPT},
                          status=2, stderr=TOOLARGE, script=KEPT))
    elseif = lambda n: mainwith(b" if (x) y = 1; else" + b" " * (n - 6) + b"if (x) y = 2;")
    cases.append(Case("an else if with blanks of 8191 characters translates",
                      {"prog.c": elseif(8191)},
                      script=script(b"if x", b"  y := 1", b"elseif x", b"  y := 2", b"endif")))
    cases.append(Case("an else if with blanks of 8192 characters stops the scanner",
                      {"prog.c": elseif(8192)}, status=2, stderr=TOOLARGE))

    big = 1 << 20
    skipped = {
        "blanks": b" " * big,
        "tabs": b"\t" * big,
        "newlines": b"\n" * 100000,
        "CRLF line ends": b"\r\n" * 100000,
        "a line comment": b"//" + b"c" * big + b"\n",
        "a preprocessor line": b"#define" + b" x" * big + b"\n",
        "a block comment on one line": b"/*" + b"c" * big + b"*/",
        "a block comment over many lines": b"/*" + b"c\n" * 100000 + b"*/",
    }
    for what, text in skipped.items():
        line = text.count(b"\n") + 1
        cases.append(Case(f"{what} far beyond 8192 characters: skipped, lines counted",
                          {"prog.c": b"void main() {" + text + b"$ }\n"},
                          stdout=strayline(line, ord("$")), script=EMPTYMAIN))
    cases.append(Case("a line comment of a megabyte on a last line without newline",
                      {"prog.c": b"void main() { }\n//" + b"c" * big}, script=EMPTYMAIN))
    return cases


def endless(brelt, work, onstdin):
    """A source that never ends: a twin of /dev/zero, named or on standard
    input. Read up to the limit, then the message and status 2, the output
    not made; never memory exhaustion first (an address-space limit of
    3 GB, which the whole read would pass)."""
    if os.geteuid() != 0:
        return SKIPPED
    if not startsunder(brelt, 3 << 30):
        return SKIPPED
    zero = os.path.join(work, "zero")
    try:
        os.mknod(zero, 0o666 | stat.S_IFCHR, os.makedev(1, 5))
    except OSError:
        return SKIPPED
    args = ["-o", "out.qsc", "-" if onstdin else "zero"]
    with open(zero, "rb") as source:
        proc = subprocess.run([brelt, *args], cwd=work, capture_output=True, timeout=RUNTIMEOUT,
                              stdin=source if onstdin else subprocess.DEVNULL, preexec_fn=limited(memory=3 << 30))
    problems = expectrun(proc, 2, b"", b"\nerror: source too large: more than 1024 MB from a pipe or device\n")
    return problems + (["out.qsc written"] if os.path.exists(os.path.join(work, "out.qsc")) else [])


def sizegroup():
    n = 100000
    ones = 25 * (1 << 20)  # a statement of 25 million terms: a 50 MB line
    cases = [
        ("a source that never ends (a twin of /dev/zero): the size message, status 2",
         lambda brelt, work: endless(brelt, work, False)),
        ("the same on standard input", lambda brelt, work: endless(brelt, work, True)),
        Case("a 50 MB line holding one statement",
             {"prog.c": b"void main() { x = " + b"1+" * ones + b"1; }"},
             script=script(b"x := " + b"1 + " * ones + b"1")),
        Case("100000 functions",
             {"prog.c": b"".join(b"int f%d(int a%d) { return a%d; }\n" % (i, i, i) for i in range(n))
              + b"void main() { }\n"},
             script=b"".join(b"function f%d (a%d integer) : integer\nbegin\n  f%d := a%d\n  exit\npend\n\n"
                             % (i, i, i, i) for i in range(n)) + EMPTYMAIN),
        Case("100000 global declarations",
             {"prog.c": b"".join(b"int g%d;\n" % i for i in range(n)) + b"void main() { }\n"},
             script=script(variables=b"".join(b"var g%d integer\n" % i for i in range(n)))),
        Case("100000 declarations in one function",
             {"prog.c": mainwith(b"".join(b" char c%d[%d];" % (i, i + 1) for i in range(n)))},
             script=script(variables=b"".join(b"var c%d char array(1..%d)\n" % (i, i + 1) for i in range(n)))),
        Case("100000 names in one declaration",
             {"prog.c": mainwith(b" long " + b", ".join(b"w%d" % i for i in range(n)) + b";")},
             script=script(variables=b"".join(b"var w%d longint\n" % i for i in range(n)))),
        Case("100000 statements",
             {"prog.c": mainwith(b"".join(b" x%d = %d;\n" % (i, i) for i in range(n)))},
             script=script(*(b"x%d := %d" % (i, i) for i in range(n)))),
    ]
    # The k-th function's i meets i, i_, i__ ... in the k functions before it:
    # k warnings, names growing by one each time (cubic in the count).
    clashes = 200
    warnings = []
    for k in range(1, clashes):
        for j in range(k):
            name = b"i" + b"_" * j
            warnings.append(b"%d: WARNING: variable %s already exists (outside this scope).\n"
                            b"attempting to rename to \"%s_\"!\n" % (k + 1, name, name))
            if j == 0:
                warnings.append(b"FAIR WARNING: brelt can't track this perfectly.  "
                                b"it might be better to rename one instance.\n")
    clashing = b"".join(b"void f%d() { int i; }\n" % k for k in range(clashes)) + b"void main() { }\n"
    clashed = b"".join(b"procedure f%d\nvar i%s integer\nbegin\npend\n\n" % (k, b"_" * k)
                       for k in range(clashes)) + EMPTYMAIN
    cases.append(Case(
        f"{clashes} functions that each declare i: every renaming pass is warned",
        {"prog.c": clashing}, stdout=b"".join(warnings), script=clashed,
        args=["-fmax-warnings=0", "prog.c"]))
    # By default the first warnings (each with its note) and then the count.
    bounded, printed = [], 0
    for line in warnings:
        printed += not line.startswith(b"FAIR")
        if printed <= MOSTWARNINGS:
            bounded.append(line)
    cases.append(Case(
        f"{clashes} functions that each declare i, by default: {MOSTWARNINGS} warnings and the count",
        {"prog.c": clashing}, script=clashed,
        stdout=b"".join(bounded) + notprinted(clashes * (clashes - 1) // 2 - MOSTWARNINGS)))
    # Nested bodies, one opener a line after "void main() {": the body of the
    # 1000th statement would be nested one level too deep.
    nested = {
        "braced ifs": (b"if (x) {", b"}", 1001, b"{"),
        "unbraced ifs": (b"if (x)", b"", 1002, b"if"),
        "braced whiles": (b"while (x) {", b"}", 1001, b"{"),
        "unbraced whiles": (b"while (x)", b"", 1002, b")"),  # the body is peeked at
        "fors": (b"for (;;)", b"", 1002, b")"),
        "braced dos": (b"do {", b"} while (x);", 1001, b"{"),
        "unbraced dos": (b"do", b"while (x);", 1002, b"do"),
        "elses": (b"else {", b"}", 1001, b"{"),
    }
    for what, (opener, closer, line, token) in nested.items():
        body = b"\n".join([opener] * n) + b"\n y = 1;\n" + b"\n".join([closer] * n)
        cases.append(Case(f"100000 nested {what} stop at the nesting limit",
                          {"prog.c": mainwith(b"\n" + body), "prog.qsc": OLDSCRIPT}, status=1,
                          stdout=b"%d: statements nested too deeply\nsymbols:\n" % line,
                          stderr=b"\nerror: unexpected token:%s\n" % token, script=KEPT))
    return cases


def filesgroup():
    program = mainwith(b" x = 1;")
    # A script of about a megabyte, to go past a small file-size limit.
    large = mainwith(b"".join(b" x%d = %d;" % (i, i) for i in range(60000)))
    cases = [
        Case("the source is a directory",
             {"prog.c": DIR}, status=1, stdout=b"\nunable to open source: prog.c\n"),
        Case("the source is missing",
             {}, args=["missing.c"], status=1, stdout=b"\nunable to open source: missing.c\n",
             output="missing.qsc"),
        Case("the source is missing in a folder that is missing",
             {}, args=["no/such/prog.c"], status=1, stdout=b"\nunable to open source: no/such/prog.c\n"),
        Case("the output name is an existing directory",
             {"prog.c": program, "prog.qsc/keep": b"kept\n"}, status=1,
             stdout=b"\nunable to open outfile: prog.qsc\n", script=KEPT),
        Case("the source path runs through a file",
             {"dir.c": program}, args=["dir.c/prog.c"], status=1,
             stdout=b"\nunable to open source: dir.c/prog.c\n"),
        Case("a write error under a file-size limit keeps the existing output",
             {"prog.c": large, "prog.qsc": OLDSCRIPT}, fsize=1 << 16, status=1,
             stderr=b"\nerror: unable to write outfile: prog.qsc\n", script=KEPT),
        Case("a write error under a file-size limit leaves no output",
             {"prog.c": large}, fsize=1 << 16, status=1,
             stderr=b"\nerror: unable to write outfile: prog.qsc\n"),
        Case("the source path is empty",
             {}, args=[""], status=1, stdout=b"\nunable to open source: \n"),
        Case("a read error on the source stops the scanner, keeping the old output",
             {"prog.c": Link("/proc/self/mem"), "prog.qsc": OLDSCRIPT}, status=2,
             stderr=b"input in flex scanner failed\n", script=KEPT),
        Case("a read error in the gnu format: a message without a line",
             {"prog.c": Link("/proc/self/mem")}, args=["--diagnostics-format=gnu", "prog.c"], status=2,
             stderr=b"brelt: error: input in flex scanner failed\n"),
        Case("a read error in the json format: a message without a line, then the status",
             {"prog.c": Link("/proc/self/mem")}, args=["--diagnostics-format=json", "--check", "prog.c"],
             status=2, stderr=b'{"file":null,"line":null,"column":null,"endColumn":null,"severity":"error",'
             b'"code":"readfailed","message":"input in flex scanner failed","fixes":[],"notes":[]}\n'
             b'{"status":2}\n'),
        Case("an endless source under a memory limit: the memory failure",
             {"prog.c": Link("/dev/zero"), "prog.qsc": OLDSCRIPT}, memory=1 << 30, status=1,
             stderr=b"\nerror: there was a failure allocating memory.\n", script=KEPT),
        Case("300000 functions under a memory limit: a memory failure",
             {"prog.c": b"".join(b"int f%d(int a%d) { return a%d; }\n" % (i, i, i) for i in range(300000))
              + b"void main() { }\n", "prog.qsc": OLDSCRIPT}, memory=40 << 20, status=1,
             stdout=ANY, stderr=ANY, failure=outofmemory, script=KEPT),
        Case("300000 functions under a memory limit, in json: the memory failure as a record",
             {"prog.c": b"".join(b"int f%d(int a%d) { return a%d; }\n" % (i, i, i) for i in range(300000))
              + b"void main() { }\n"}, args=["--diagnostics-format=json", "prog.c"], memory=40 << 20,
             status=1, stdout=ANY, stderr=ANY, failure=jsonmemoryfailure),
        Case("a statement of 50 MB under a memory limit: a memory failure",
             {"prog.c": b"void main() { x = " + b"1+" * (25 << 20) + b"1; }", "prog.qsc": OLDSCRIPT},
             memory=150 << 20, status=1, stdout=ANY, stderr=ANY, failure=outofmemory, script=KEPT),
        Case("an output name of 255 characters, too long for the usual temporary name",
             {"n" * 251 + ".c": program}, args=["n" * 251 + ".c"], output="n" * 251 + ".qsc",
             script=script(b"x := 1")),
        Case("an output name of 256 characters cannot be created",
             {"n" * 252 + ".c": program}, args=["n" * 252 + ".c"], output="n" * 252 + ".qsc",
             status=1, stdout=b"\nunable to open outfile: " + b"n" * 252 + b".qsc\n"),
        Case("a script that just fits under the file-size limit is written",
             {"prog.c": program}, fsize=len(script(b"x := 1")), script=script(b"x := 1")),
    ]
    cases.append(("the script gets the permissions of a new file, or keeps the old one's", permissions))
    if os.geteuid() != 0:  # root writes anywhere
        cases.append(Case("the output's folder is not writable",
                          {"ro/prog.c": program}, args=["ro/prog.c"], output="ro/prog.qsc",
                          status=1, stdout=b"\nunable to open outfile: ro/prog.qsc\n"))
    return cases


def stdinfile(name, offset):
    """Standard input the file name of the folder, read up to offset already."""
    def setup(work):
        fd = os.open(os.path.join(work, name), os.O_RDONLY)
        os.lseek(fd, offset, os.SEEK_SET)
        os.dup2(fd, 0)
    return setup


def stdinopened(path, flags):
    return lambda work: os.dup2(os.open(path, flags), 0)


def writeonlystdin(work):
    """Standard input a scratch file opened for writing only: every read fails."""
    os.dup2(os.open(os.path.join(work, "written"), os.O_WRONLY), 0)


def outputoptiongroup():
    """The output named by -o, and the source read from standard input."""
    program = mainwith(b" x = 1;")
    done = script(b"x := 1")
    junk = b"}}} read by someone else first\n"
    large, largescript = bigprogram(b"p", 200_000)  # megabytes, read from a pipe in many steps
    toout = ["-o", "out.qsc", "-"]
    return [
        Case("an empty output name cannot be created",
             {"prog.c": program}, args=["-o", "", "prog.c"], status=1,
             stdout=b"\nunable to open outfile: \n"),
        Case("the output is the source, named another way: refused, the source kept",
             {"prog.c": program}, args=["-o", "./prog.c", "prog.c"], output="prog.c", script=KEPT,
             status=1, stdout=b"\nunable to open outfile: ./prog.c\n"),
        Case("the output is the source, through a linked folder: refused, the source kept",
             {"dir/prog.c": program, "link": Link("dir")}, args=["-o", "link/prog.c", "dir/prog.c"],
             output="dir/prog.c", script=KEPT, status=1,
             stdout=b"\nunable to open outfile: link/prog.c\n"),
        Case("the output is a link to the source: the link is replaced, the source kept",
             {"prog.c": program, "out.qsc": Link("prog.c")}, args=["-o", "out.qsc", "prog.c"],
             output="out.qsc", script=done),
        Case("a large source through a pipe on standard input",
             {}, args=toout, stdin=large, output="out.qsc", script=largescript),
        Case("standard input a file read part of the way: the rest is the source",
             {"prog.txt": junk + program}, args=toout, stdin=stdinfile("prog.txt", len(junk)),
             output="out.qsc", script=done),
        Case("standard input closed: the source cannot be opened, the old output kept",
             {"out.qsc": OLDSCRIPT}, args=toout, stdin=lambda work: os.close(0), output="out.qsc",
             script=KEPT, status=1, stdout=b"\nunable to open source: -\n"),
        Case("standard input a directory: the source cannot be opened",
             {}, args=toout, stdin=stdinopened("/", os.O_RDONLY), output="out.qsc",
             status=1, stdout=b"\nunable to open source: -\n"),
        Case("a read error on standard input stops the scanner, keeping the old output",
             {"out.qsc": OLDSCRIPT, "written": b""}, args=toout, stdin=writeonlystdin,
             output="out.qsc", script=KEPT, status=2, stderr=b"input in flex scanner failed\n"),
    ]


def permissions(brelt, work):
    """The temporary file is private while it is written; the script is not."""
    program = mainwith(b" x = 1;")
    layout(work, {"new.c": program, "old.c": program, "old.qsc": OLDSCRIPT})
    os.chmod(os.path.join(work, "old.qsc"), 0o604)
    problems = []
    for source, want in (("new.c", 0o640), ("old.c", 0o604)):
        proc = subprocess.run([brelt, source], cwd=work, capture_output=True, timeout=RUNTIMEOUT,
                              preexec_fn=lambda: os.umask(0o027))
        output = os.path.join(work, source[:-2] + ".qsc")
        if proc.returncode or proc.stdout or proc.stderr:
            problems.append(f"{source}: status {proc.returncode}, {proc.stdout[:200]!r} {proc.stderr[:200]!r}")
        elif (os.stat(output).st_mode & 0o7777) != want:
            problems.append(f"{source}: mode {os.stat(output).st_mode & 0o7777:o}, expected {want:o}")
    return problems


# ---- faults: runs that overlap or are killed -----------------------------

def bigprogram(tag, statements):
    source = b"int %s;\n" % tag + mainwith(b"".join(b" %s = %d;" % (tag, i) for i in range(statements)))
    expected = script(*(b"%s := %d" % (tag, i) for i in range(statements)),
                      variables=b"var %s integer\n" % tag)
    return source, expected


def defaultsignals():
    # A test runner may ignore these, and an ignored signal stays ignored
    # across exec; the user's terminal sends them at their default action.
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, signal.SIG_DFL)


def start(brelt, folder, source):
    return subprocess.Popen([brelt, source], cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=defaultsignals)


def signalled(brelt, work, signum, existing, writing, source=None):
    """Sends signum to a run of a large program, once it has opened the file
    its script goes to (writing False: the run is parsing) or that file holds
    bytes (writing True: the script is reaching the disk); returns the
    problems found afterwards. Nothing may be left behind, not even by
    SIGKILL: the script is written to a file without a name."""
    if source is None:
        source, _ = bigprogram(b"k", 2_000_000)  # a script of about 30 MB, written in steps
    files = {"prog.c": source}
    if existing:
        files["prog.qsc"] = OLDSCRIPT
    for attempt in range(3):
        shutil.rmtree(work)
        os.mkdir(work)
        layout(work, files)
        before = snapshot(work)
        status = signalmidrun(brelt, work, signum, 1 if writing else 0)
        if status is not None:
            break
    else:
        return ["every run ended before the signal could reach it"]
    problems = [] if status != 0 else ["status 0 after the signal"]
    return problems + folderproblems(before, snapshot(work), "prog.qsc", KEPT if existing else ABSENT)


def filesbeingwritten(pid, work):
    """The sizes of the files in work that the process holds open without a
    name (an unnamed file, or one removed already), or under a temporary
    name; seen through /proc."""
    sizes = []
    folder = os.path.realpath(work) + "/"
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return sizes
    for fd in descriptors:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target.startswith(folder) and (target.endswith(" (deleted)") or TEMPORARY.search(target)):
                sizes.append(os.stat(f"/proc/{pid}/fd/{fd}").st_size)
        except OSError:  # closed or renamed just now
            pass
    return sizes


def signalmidrun(brelt, work, signum, minsize, args=("prog.c",)):
    """Runs brelt on prog.c and sends signum as soon as a file it writes in
    work holds minsize bytes or more. The exit status, or None when the run
    was over before the signal went out."""
    proc = subprocess.Popen([brelt, *args], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=defaultsignals)
    deadline = time.monotonic() + RUNTIMEOUT
    sent = False
    while not sent and proc.poll() is None and time.monotonic() < deadline:
        sent = any(size >= minsize for size in filesbeingwritten(proc.pid, work))
        if sent:
            proc.send_signal(signum)
        else:
            time.sleep(0.001)
    if not sent:
        proc.kill()  # a hang, or the run ended first: this attempt does not count
    proc.communicate()
    if not sent or proc.returncode == 0:
        return None
    return proc.returncode


def sameoutputatonce(brelt, work):
    """Two runs on one source at the same time leave one complete script."""
    source, expected = bigprogram(b"s", 300_000)
    layout(work, {"prog.c": source, "prog.qsc": OLDSCRIPT})
    problems = []
    for round in range(3):
        procs = [start(brelt, work, "prog.c") for _ in range(2)]
        for proc in procs:
            out, err = proc.communicate(timeout=RUNTIMEOUT)
            if proc.returncode or out or err:
                problems.append(f"round {round}: status {proc.returncode}, {out[:200]!r} {err[:200]!r}")
        before = {"prog.c": source, "prog.qsc": expected}
        problems += [f"round {round}: {p}" for p in folderproblems(before, snapshot(work), "prog.qsc", KEPT)]
    return problems


def manyatonce(brelt, work):
    """50 runs at once, on 50 sources in one folder, all succeed."""
    programs = {f"p{i}": bigprogram(b"v%d" % i, 20000 + i) for i in range(50)}
    layout(work, {f"{name}.c": source for name, (source, _) in programs.items()})
    procs = {name: start(brelt, work, f"{name}.c") for name in programs}
    problems = []
    for name, proc in procs.items():
        out, err = proc.communicate(timeout=RUNTIMEOUT)
        if proc.returncode or out or err:
            problems.append(f"{name}: status {proc.returncode}, {out[:200]!r} {err[:200]!r}")
    expected = {}
    for name, (source, script_) in programs.items():
        expected[f"{name}.c"] = source
        expected[f"{name}.qsc"] = script_
    return problems + folderproblems(expected, snapshot(work), None, KEPT)


def sourcecutshort(brelt, work):
    """A source that someone cuts short while it is being read: the read
    failure, and the existing output untouched. The cut comes once the source
    is mapped, long before the scan of 64 MB is through."""
    source = b"void main() {" + b" x = 1;" * (64 << 20 >> 3) + b" }\n"
    for attempt in range(3):
        shutil.rmtree(work)
        os.mkdir(work)
        layout(work, {"prog.c": source, "prog.qsc": OLDSCRIPT})
        path = os.path.join(work, "prog.c")
        proc = start(brelt, work, "prog.c")
        deadline = time.monotonic() + RUNTIMEOUT
        cut = False
        while not cut and proc.poll() is None and time.monotonic() < deadline:
            try:
                with open(f"/proc/{proc.pid}/maps") as maps:
                    cut = path in maps.read()
            except OSError:
                break
            if cut:
                os.truncate(path, 4096)
            else:
                time.sleep(0.001)
        out, err = proc.communicate()
        if cut and proc.returncode != 0:
            break
    else:
        return ["every run ended before the source could be cut"]
    problems = [] if proc.returncode == 2 else [f"status {proc.returncode}"]
    if (out, err) != (b"", b"input in flex scanner failed\n"):
        problems.append(f"streams {out[:200]!r} {err[:200]!r}")
    files = snapshot(work)
    if files.get("prog.qsc") != OLDSCRIPT or len(files) != 2:
        problems.append(f"the folder holds {sorted(files)}, prog.qsc changed: {files.get('prog.qsc') != OLDSCRIPT}")
    return problems


def faultsgroup():
    return [
        ("a source cut short while it is read: the read failure, the output kept", sourcecutshort),
        ("SIGKILL while writing leaves the existing output untouched",
         lambda brelt, work: signalled(brelt, work, signal.SIGKILL, existing=True, writing=True)),
        ("SIGKILL while writing leaves no output when there was none",
         lambda brelt, work: signalled(brelt, work, signal.SIGKILL, existing=False, writing=True)),
        ("two runs on the same source at once leave one complete script", sameoutputatonce),
        ("50 runs at once in one folder all succeed", manyatonce),
    ]


def lostmessages(brelt, work, args, fd, how, status, output="w.qsc", written=False):
    """Descriptor fd (1 or 2) a twin of /dev/full, or closed at the start:
    the run's status, and its output written or not."""
    if how == "full" and os.geteuid() != 0:
        return SKIPPED
    source = mainwith(b" x = 1; @")  # a stray character: a warning, on standard output
    layout(work, {"w.c": source})
    full = os.path.join(work, "full")
    if how == "full":
        try:
            os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        except OSError:
            return SKIPPED

    def setup():
        if how == "full":
            os.dup2(os.open(full, os.O_WRONLY), fd)
        else:
            os.close(fd)
    proc = subprocess.run([brelt, *args], cwd=work, stdin=subprocess.DEVNULL,
                          stdout=None if fd == 1 else subprocess.DEVNULL,
                          stderr=None if fd == 2 else subprocess.DEVNULL, preexec_fn=setup, timeout=RUNTIMEOUT)
    problems = [] if proc.returncode == status else [f"status: expected {status}, got {proc.returncode}"]
    if os.path.exists(os.path.join(work, output)) != written:
        problems.append(f"{output}: {'missing' if written else 'written'}")
    return problems + leftovers(work)


def samename(brelt, work):
    """A source whose name is not UTF-8: the json records and the line map
    give it the same bytes, so that a tool can join them by name."""
    name = b"a\xe2\x82\xff.c"
    layout(work, {"ok": DIR})
    with open(os.path.join(work.encode(), name), "wb") as f:
        f.write(mainwith(b" x = 1; @"))
    proc = subprocess.run([brelt, "--diagnostics-format=json", "--line-map=prog.map", name], cwd=work,
                          capture_output=True, timeout=RUNTIMEOUT)
    records = [json.loads(line) for line in proc.stderr.splitlines()]
    with open(os.path.join(work, "prog.map"), "rb") as f:
        described = json.loads(f.read())
    files = {record["file"] for record in records if "file" in record}
    return [] if files == {described["source"]} else [f"records name {files}, the map {described['source']!r}"]


def messagesgroup():
    """Messages that cannot be written: a run that asked for them (--check,
    the gnu and json formats) fails and writes nothing; a plain run's
    output is what it was asked for. And file names in the formats."""
    cases = [
        Case("gnu: a file name's control characters are escaped, one record per line",
             {"n\nm\x1be.c": mainwith(b" x = 1; @")}, args=["--check", "--diagnostics-format=gnu", "n\nm\x1be.c"],
             stderr=b"n\\012m\\033e.c:1:22: warning: !!! line [1]: string:[@] index 0:[64]\n", output="none"),
        ("json and the line map name a file that is not UTF-8 alike", samename),
    ]
    for fd, how, args, status, written in (
            (2, "full", ["--check", "--diagnostics-format=json", "w.c"], 1, False),
            (2, "full", ["--diagnostics-format=gnu", "w.c"], 1, False),
            (2, "full", ["--diagnostics-format=json", "w.c"], 1, False),
            (1, "closed", ["--check", "w.c"], 1, False),
            (1, "full", ["--check", "w.c"], 1, False),
            (1, "closed", ["w.c"], 0, True),
            (1, "full", ["w.c"], 0, True)):
        stream = "standard output" if fd == 1 else "standard error"
        cases.append((f"{' '.join(args)} with {stream} {how}: status {status}",
                      lambda brelt, work, a=(args, fd, how, status, "w.qsc", written): lostmessages(brelt, work, *a)))
    return cases


def brokenpipe(brelt, work):
    """Messages to a pipe nobody reads: the run may end, but tidily."""
    noise = straytext(random.Random(7), 200000)  # megabytes of stray-character reports
    layout(work, {"prog.c": noise, "prog.qsc": OLDSCRIPT})
    before = snapshot(work)
    reader, writer = os.pipe()
    os.close(reader)
    try:
        proc = subprocess.run([brelt, "prog.c"], cwd=work, stdout=writer, stderr=subprocess.PIPE,
                              timeout=RUNTIMEOUT)
    finally:
        os.close(writer)
    problems = [] if proc.returncode in (1, -signal.SIGPIPE) else [f"status {proc.returncode}"]
    return problems + folderproblems(before, snapshot(work), "prog.qsc", KEPT)


def signalsgroup():
    """Signals a user's shell sends: a run they end must tidy up after itself."""
    large = mainwith(b"".join(b" x%d = %d;" % (i, i) for i in range(60000)))
    cases = [
        Case("a file-size limit with SIGXFSZ at its default: an error, not a leftover",
             {"prog.c": large, "prog.qsc": OLDSCRIPT}, fsize=1 << 16, xfszdefault=True, status=1,
             stderr=b"\nerror: unable to write outfile: prog.qsc\n", script=KEPT),
        ("stdout a pipe that nobody reads", brokenpipe),
    ]
    for name in ("SIGTERM", "SIGINT", "SIGHUP"):
        signum = getattr(signal, name)
        for writing in (False, True):
            cases.append((f"{name} while {'writing' if writing else 'parsing'} removes the temporary file",
                          lambda brelt, work, signum=signum, writing=writing:
                          signalled(brelt, work, signum, existing=True, writing=writing)))
    return cases


# ---- spool: a large source's functions written out before the end --------

SPOOLFROM = 16 << 20  # the source size from which brelt spools finished functions
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")


def padded(source):
    """The source past the spool size, with the same tokens and line count."""
    return source + b"//" + b"p" * SPOOLFROM


def goldenpadded():
    """The golden cases that translate one source beside it with status 0,
    with that source padded: the same streams and the same script."""
    cases = []
    for top, _, names in sorted(os.walk(GOLDEN)):
        if "args" not in names or os.path.exists(os.path.join(top, "status")) \
                or os.path.exists(os.path.join(top, "stdin")) or os.path.exists(os.path.join(top, "fsize")):
            continue
        with open(os.path.join(top, "args"), "rb") as f:
            args = f.read().split()
        indir = os.path.join(top, "in")
        if len(args) != 1 or not args[0].endswith(b".c") or not os.path.isfile(os.path.join(indir, args[0].decode())):
            continue
        name = args[0].decode()
        output = name[:-2] + ".qsc"
        files = {os.path.relpath(os.path.join(d, n), indir): open(os.path.join(d, n), "rb").read()
                 for d, _, ns in os.walk(indir) for n in ns}
        files[name] = padded(files[name])
        expected = os.path.join(top, "out", output)
        if not os.path.isfile(expected):
            continue
        read = lambda path: open(path, "rb").read() if os.path.exists(path) else b""  # noqa: E731
        cases.append(Case("padded golden case " + os.path.relpath(top, GOLDEN), files, args=[name],
                          output=output, stdout=read(os.path.join(top, "stdout")),
                          stderr=read(os.path.join(top, "stderr")), script=read(expected)))
    return cases


def mixedprogram(count, mainat):
    """count functions of several kinds, main the mainat-th, globals declared
    between them (some clash with earlier locals and are renamed, with
    warnings), statements at global level that are never written: the source
    and the streams and script a translation gives."""
    source, functions, globalvars, warnings = [], [], [], []
    mainscript = b""
    line = 1
    for k in range(count):
        if k == mainat:
            source.append(b"void main() { int m; m = f0(1); if (m > 0) { m = -m; } }\n")
            mainscript = b"begin\n  m := f0 ( 1 )\n  if m > 0\n    m := - m\n  endif\nend\n"
            globalvars.append(b"var m integer\n")
            line += 1
            continue
        source.append(b"int f%d(int a%d) { int l%d; while (a%d < %d) { a%d = a%d + 1; } return a%d; }\n"
                      % (k, k, k, k, k, k, k, k))
        functions.append(b"function f%d (a%d integer) : integer\nvar l%d integer\nbegin\n"
                         b"  while a%d < %d\n    a%d := a%d + 1\n  wend\n  f%d := a%d\n  exit\npend\n\n"
                         % (k, k, k, k, k, k, k, k, k))
        line += 1
        if k % 7 == 3:
            source.append(b"char g%d;\nif (g%d) ;\n" % (k, k))
            globalvars.append(b"var g%d char\n" % k)
            line += 2
        if k % 11 == 5:  # a global named like an earlier local
            source.append(b"int l%d;\n" % (k - 1))
            if k - 1 == mainat:
                globalvars.append(b"var l%d integer\n" % (k - 1))
            else:
                warnings.append(b"%d: WARNING: variable l%d already exists (outside this scope).\n"
                                b"attempting to rename to \"l%d_\"!\n" % (line, k - 1, k - 1))
                warnings.append(b"FAIR WARNING: brelt can't track this perfectly.  "
                                b"it might be better to rename one instance.\n")
                globalvars.append(b"var l%d_ integer\n" % (k - 1))
            line += 1
    # main's variables follow all the globals
    mainvars = [v for v in globalvars if v == b"var m integer\n"]
    others = [v for v in globalvars if v != b"var m integer\n"]
    return (b"".join(source), b"".join(warnings),
            b"".join(others) + b"".join(mainvars) + b"".join(functions) + mainscript)


def functionsprogram(functions, globalcount, mainstatements=0):
    """main with its statements, many small functions, then globals: the
    source, the script, and the sizes of the script's variable part and
    function part."""
    statements = [b"x = %d;" % i for i in range(mainstatements)]
    source = mainwith(b" ".join(statements))
    source += b"".join(b"int f%d(int a%d) { return a%d; }\n" % (i, i, i) for i in range(functions))
    source += b"".join(b"int g%d;\n" % i for i in range(globalcount))
    variables = b"".join(b"var g%d integer\n" % i for i in range(globalcount))
    body = b"".join(b"function f%d (a%d integer) : integer\nbegin\n  f%d := a%d\n  exit\npend\n\n"
                    % (i, i, i, i) for i in range(functions))
    return source, variables + body + script(*(b"x := %d" % i for i in range(mainstatements))), \
        len(variables), len(body)


def spoolgroup():
    cases = goldenpadded()
    writefailed = b"\nerror: unable to write outfile: prog.qsc\n"
    for what, count, mainat in (("main in the middle", 3000, 1500), ("main first", 3000, 0),
                                ("main last", 3000, 2999)):
        source, warnings, expected = mixedprogram(count, mainat)
        assert len(source) < SPOOLFROM  # so that padding it switches the spool on
        cases.append(Case(f"3000 functions, {what}, in memory", {"prog.c": source},
                          stdout=warnings, script=expected))
        cases.append(Case(f"3000 functions, {what}, padded: spooled, the same script",
                          {"prog.c": padded(source)}, stdout=warnings, script=expected))
    source, warnings, _ = mixedprogram(3000, -1)
    cases.append(Case("spooled functions and no main: no output, the old one kept",
                      {"prog.c": padded(source), "prog.qsc": OLDSCRIPT}, status=1,
                      stdout=warnings + MISSINGMAIN, script=KEPT))
    many, manyscript, variables, body = functionsprogram(100000, 100000, 50000)
    many = padded(many)
    late = many + b"\nint broken( {\n"
    for existing in (False, True):
        files = {"prog.c": late}
        if existing:
            files["prog.qsc"] = OLDSCRIPT
        cases.append(Case("a parse error at the end of a large source: no output, no spool"
                          + (", the old output kept" if existing else ""), files, status=1,
                          stdout=ANY, stderr=ANY, failure=failedclearly,
                          script=KEPT if existing else ABSENT))
    # Under a file-size limit the spool of the functions cannot be written,
    # or it can, but the script cannot take both the variables and the copy.
    for what, limit in (("writing the spool", body // 2), ("copying the functions' spool", variables + body // 2),
                        ("copying main's spool", (variables + body + len(manyscript)) // 2)):
        cases.append(Case(f"a write error while {what}: reported, the old output kept",
                          {"prog.c": many, "prog.qsc": OLDSCRIPT}, fsize=limit, status=1,
                          stderr=writefailed, script=KEPT))
    cases.append(Case("a script that just fits under the file-size limit, spooled",
                      {"prog.c": many}, fsize=len(manyscript), script=manyscript))
    # Functions spooled for a while before the script is begun.
    functionsource = b"".join(b"int f%d(int a%d) { return a%d; }\n" % (i, i, i) for i in range(1_000_000)) \
        + b"void main() { }\n"
    for name in ("SIGTERM", "SIGINT"):
        signum = getattr(signal, name)
        cases.append((f"{name} while functions are spooled leaves the old output and nothing else",
                      lambda brelt, work, signum=signum:
                      signalled(brelt, work, signum, existing=True, writing=False, source=functionsource)))
    return cases


# ---- outputs that are not files: written through, never replaced ---------

def readall(fd, into):
    """Reads fd to its end into the list into (run on a thread)."""
    while True:
        block = os.read(fd, 1 << 16)
        if not block:
            break
        into.append(block)
    os.close(fd)


def throughrun(brelt, work, args, reader=None, pass_fds=(), stdout=subprocess.PIPE):
    """Runs brelt in work; reader, when given, is a path opened and read to
    its end on a thread while the run goes on (a FIFO). The process, and what
    the reader got."""
    got, thread, keeper = [], None, None
    if reader is not None:
        # A writer of our own, so that the reader's open returns at once and
        # its read ends once brelt is done, even if brelt never opened it.
        keeper = os.open(reader, os.O_RDWR)
        thread = threading.Thread(target=readall, args=(os.open(reader, os.O_RDONLY), got))
        thread.start()
    try:
        proc = subprocess.run([brelt] + args, cwd=work, stdout=stdout, stderr=subprocess.PIPE,
                              pass_fds=pass_fds, timeout=RUNTIMEOUT)
    finally:
        if thread is not None:
            os.close(keeper)
            thread.join()
    return proc, b"".join(got)


def expectrun(proc, status, stdout, stderr):
    problems = [] if proc.returncode == status else [f"status: expected {status}, got {proc.returncode}"]
    for what, want, got in (("stdout", stdout, proc.stdout), ("stderr", stderr, proc.stderr)):
        problem = verify(what, want, got or b"")
        if problem:
            problems.append(problem)
    return problems


def kindof(path):
    mode = os.lstat(path).st_mode
    for test, name in ((stat.S_ISFIFO, "fifo"), (stat.S_ISCHR, "character device"),
                       (stat.S_ISLNK, "link"), (stat.S_ISREG, "file")):
        if test(mode):
            return name
    return "other"


def leftovers(work):
    return [f"temporary file left: {n}" for n in os.listdir(work) if TEMPORARY.search(n)]


# What each kind of output gets: the source, the output's kind before and
# after, the expected status, stderr, and what its reader or the file gets.
FAILING = b"void main() { x = 1;"
FAILINGMESSAGE = b"1: failure parsing!\nstackbuffer currently is: ;\n"
WRITEFAILED = b"\nerror: unable to write outfile: %s\n"


def fifooutput(brelt, work, source, status, stdout, expected):
    layout(work, {"prog.c": source})
    os.mkfifo(os.path.join(work, "out"))
    proc, got = throughrun(brelt, work, ["-o", "out", "prog.c"], reader=os.path.join(work, "out"))
    problems = expectrun(proc, status, stdout, b"")
    problems += [] if got == expected else [f"the reader: {describe(expected, got)}"]
    problems += [] if kindof(os.path.join(work, "out")) == "fifo" else ["the FIFO was replaced"]
    return problems + leftovers(work)


def deviceoutput(brelt, work, minor, status, stderr):
    """A scratch twin of /dev/null (minor 3) or /dev/full (minor 7)."""
    if os.geteuid() != 0:
        return SKIPPED
    layout(work, {"prog.c": mainwith(b" x = 1;")})
    node = os.path.join(work, "out")
    try:
        os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
    except OSError:
        return SKIPPED
    proc, _ = throughrun(brelt, work, ["-o", "out", "prog.c"])
    problems = expectrun(proc, status, b"", stderr)
    problems += [] if kindof(node) == "character device" else ["the device was replaced"]
    return problems + leftovers(work)


def pipeoutput(brelt, work, source, status, stdout, expected, stdoutpipe):
    """-o /dev/fd/N for the write end of a pipe, or -o - into a pipe."""
    layout(work, {"prog.c": source})
    if stdoutpipe:
        proc, _ = throughrun(brelt, work, ["-o", "-", "prog.c"])
        got, proc.stdout = proc.stdout, b""
        # In this mode the messages meant for standard output are on stderr.
        problems = expectrun(proc, status, b"", stdout)
    else:
        readend, writeend = os.pipe()
        into = []
        thread = threading.Thread(target=readall, args=(readend, into))
        thread.start()
        try:
            proc, _ = throughrun(brelt, work, ["-o", f"/dev/fd/{writeend}", "prog.c"], pass_fds=(writeend,))
        finally:
            os.close(writeend)
            thread.join()
        got = b"".join(into)
        problems = expectrun(proc, status, stdout, b"")
    problems += [] if got == expected else [f"the pipe: {describe(expected, got)}"]
    return problems + leftovers(work)


def appendedoutput(brelt, work, source, expected, full):
    """-o - into a file opened for appending, as a shell's >> opens it: a
    regular file (the script after what it held) or a twin of /dev/full (the
    write error)."""
    layout(work, {"prog.c": source})
    name = os.path.join(work, "log")
    if full:
        if os.geteuid() != 0:
            return SKIPPED
        try:
            os.mknod(name, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        except OSError:
            return SKIPPED
    else:
        with open(name, "wb") as log:
            log.write(b"before\n")
    fd = os.open(name, os.O_WRONLY | os.O_APPEND)
    try:
        proc, _ = throughrun(brelt, work, ["-o", "-", "prog.c"], stdout=fd)
    finally:
        os.close(fd)
    if full:
        return expectrun(proc, 1, b"", WRITEFAILED % b"-") + leftovers(work)
    problems = expectrun(proc, 0, b"", b"")
    with open(name, "rb") as log:
        got = log.read()
    problems += [] if got == b"before\n" + expected else [f"the file: {describe(b'before' + expected, got)}"]
    return problems + leftovers(work)


def descriptorlink(brelt, work):
    """A link to /proc/self/fd/1 (what /dev/stdout is) with standard output a
    regular file: the script reaches the file, the link stays a link."""
    program, done = mainwith(b" x = 1;"), script(b"x := 1")
    layout(work, {"prog.c": program, "stdout": Link("/proc/self/fd/1")})
    with open(os.path.join(work, "log"), "wb") as log:
        proc, _ = throughrun(brelt, work, ["-o", "stdout", "prog.c"], stdout=log)
    problems = expectrun(proc, 0, ANY, b"")
    with open(os.path.join(work, "log"), "rb") as log:
        got = log.read()
    problems += [] if got == done else [f"the file behind the link: {describe(done, got)}"]
    problems += [] if kindof(os.path.join(work, "stdout")) == "link" else ["the link was replaced"]
    return problems + leftovers(work)


def throughgroup():
    program, done = mainwith(b" x = 1;"), script(b"x := 1")
    large, largescript = bigprogram(b"p", 200_000)  # a script larger than a pipe holds
    spooled, spooledscript = padded(large), largescript  # past the spool size
    cases = [
        ("a FIFO with a reader gets exactly the script and stays a FIFO",
         lambda brelt, work: fifooutput(brelt, work, program, 0, b"", done)),
        ("a FIFO gets a script larger than the pipe holds",
         lambda brelt, work: fifooutput(brelt, work, large, 0, b"", largescript)),
        ("a FIFO gets nothing from a failed parse",
         lambda brelt, work: fifooutput(brelt, work, FAILING, 1, FAILINGMESSAGE, b"")),
        ("a FIFO gets a spooled source's script",
         lambda brelt, work: fifooutput(brelt, work, spooled, 0, b"", spooledscript)),
        ("a twin of /dev/null stays a device",
         lambda brelt, work: deviceoutput(brelt, work, 3, 0, b"")),
        ("a twin of /dev/full stays a device and gives the write error",
         lambda brelt, work: deviceoutput(brelt, work, 7, 1, WRITEFAILED % b"out")),
        ("/dev/fd/N of a pipe gets the script",
         lambda brelt, work: pipeoutput(brelt, work, program, 0, b"", done, False)),
        ("/dev/fd/N of a pipe gets nothing from a failed parse",
         lambda brelt, work: pipeoutput(brelt, work, FAILING, 1, FAILINGMESSAGE, b"", False)),
        ("-o - into a pipe: the script alone",
         lambda brelt, work: pipeoutput(brelt, work, large, 0, b"", largescript, True)),
        ("-o - into a pipe: nothing from a failed parse, the messages on stderr",
         lambda brelt, work: pipeoutput(brelt, work, FAILING, 1, FAILINGMESSAGE, b"", True)),
        ("-o - into a pipe: a spooled source's script",
         lambda brelt, work: pipeoutput(brelt, work, spooled, 0, b"", spooledscript, True)),
        ("-o - appended to a regular file (>>): the script after what it held",
         lambda brelt, work: appendedoutput(brelt, work, large, largescript, False)),
        ("-o - appended to a twin of /dev/full: the write error",
         lambda brelt, work: appendedoutput(brelt, work, large, b"", True)),
        ("a link to a process's standard output writes to it, the link kept", descriptorlink),
        Case("a link to a regular file is replaced by the script, the file kept",
             {"prog.c": program, "old.qsc": OLDSCRIPT, "out": Link("old.qsc")},
             args=["-o", "out", "prog.c"], output="out", script=done),
        Case("a regular file is replaced",
             {"prog.c": program, "out": OLDSCRIPT}, args=["-o", "out", "prog.c"], output="out", script=done),
        Case("-o - with standard output closed: the write error",
             {"prog.c": program}, args=["-o", "-", "prog.c"], stdin=lambda work: os.close(1),
             status=1, stderr=WRITEFAILED % b"-"),
        # The placeholder opened for the closed descriptor must not take the
        # script (it did: status 0, the script lost).
        Case("a name for standard output, closed at the start: the write error, as for -o -",
             {"prog.c": program, "stdout": Link("/proc/self/fd/1")}, args=["-o", "stdout", "prog.c"],
             stdin=lambda work: os.close(1), output="stdout", script=KEPT,
             status=1, stderr=WRITEFAILED % b"stdout"),
        ("-o - into a pipe read slowly: SIGTERM while the script is written is held, all of it delivered",
         lambda brelt, work: slowreader(brelt, work, large, largescript)),
        ("a socket named by its path is refused as an output and kept",
         lambda brelt, work: socketoutput(brelt, work, True)),
        ("a socket behind /dev/fd/N gets the script",
         lambda brelt, work: socketoutput(brelt, work, False)),
        ("-o - with a full $TMPDIR: the temporary folder is named as what failed",
         lambda brelt, work: fulltemporary(brelt, work, large)),
        ("-o - with $TMPDIR on FUSE: SIGTERM as the named scratch file is made leaves none", namedscratch),
    ]
    return cases


def mounted(command, folder):
    """Mounts at folder (made here) by command; False where it cannot."""
    os.mkdir(folder)
    return subprocess.run(command + [folder], capture_output=True).returncode == 0


def unmount(folder, fuse=False):
    if subprocess.run(["fusermount3", "-u", folder] if fuse else ["umount", folder],
                      capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", folder], capture_output=True)


def fulltemporary(brelt, work, source):
    """$TMPDIR a 64 KB file system, too small for the script of -o -: the
    message blames the temporary folder, not the output."""
    if os.geteuid() != 0:
        return SKIPPED
    layout(work, {"prog.c": source})
    tmp = os.path.join(work, "tmp")
    if not mounted(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs"], tmp):
        return SKIPPED
    try:
        proc = subprocess.run([brelt, "-o", "-", "prog.c"], cwd=work, capture_output=True, timeout=RUNTIMEOUT,
                              env=dict(os.environ, TMPDIR=tmp))
        problems = expectrun(proc, 1, b"", b"\nerror: unable to write temporary file in %s\n" % tmp.encode())
        return problems + [f"left in $TMPDIR: {name}" for name in os.listdir(tmp)]
    finally:
        unmount(tmp)


def namedscratch(brelt, work):
    """$TMPDIR a FUSE mirror, which has no files without a name: the scratch
    file of -o - is made under a name and unlinked at once. strace sends
    SIGTERM as its creation returns: the run may end by it, but the file
    never outlives it."""
    if shutil.which("bindfs") is None or not os.path.exists("/dev/fuse") or shutil.which("strace") is None:
        return SKIPPED
    layout(work, {"prog.c": mainwith(b" x = 1;"), "real/": DIR})
    tmp = os.path.join(work, "tmp")
    if not mounted(["bindfs", "--no-allow-other", os.path.join(work, "real")], tmp):
        return SKIPPED
    try:
        env = dict(os.environ, TMPDIR=tmp)
        # Which openat creates it, counted on a run without the signal.
        log = os.path.join(work, "trace")
        subprocess.run(["strace", "-qq", "-o", log, "-e", "trace=openat", brelt, "-o", "-", "prog.c"],
                       cwd=work, capture_output=True, env=env, timeout=RUNTIMEOUT)
        with open(log) as f:
            calls = [line for line in f if line.startswith("openat(")]
        os.remove(log)
        creating = [i for i, line in enumerate(calls, 1) if "brelt.spool-" in line]
        if not creating:
            return ["no named scratch file was made in $TMPDIR"]
        proc = subprocess.run(["strace", "-qq", "-o", os.devnull, "-e",
                               f"inject=openat:signal=TERM:when={creating[0]}", brelt, "-o", "-", "prog.c"],
                              cwd=work, capture_output=True, env=env, preexec_fn=defaultsignals,
                              timeout=RUNTIMEOUT)
        left = os.listdir(os.path.join(work, "real"))
        return [f"status {proc.returncode}, left in $TMPDIR: {left}"] if left else []
    finally:
        unmount(tmp, fuse=True)


def socketoutput(brelt, work, named):
    """A socket: named by its path it is refused and kept; behind one of the
    process's descriptors (/dev/fd/N) it gets the script."""
    import socket
    program, done = mainwith(b" x = 1;"), script(b"x := 1")
    layout(work, {"prog.c": program})
    if named:
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind(os.path.join(work, "sock"))
            listener.listen(1)
            proc = subprocess.run([brelt, "-o", "sock", "prog.c"], cwd=work, capture_output=True,
                                  timeout=RUNTIMEOUT)
        finally:
            listener.close()
        problems = expectrun(proc, 1, b"\nunable to open outfile: sock\n", b"")
        mode = os.lstat(os.path.join(work, "sock")).st_mode
        return problems + ([] if stat.S_ISSOCK(mode) else ["the socket was replaced"]) + leftovers(work)
    ours, theirs = socket.socketpair()
    try:
        proc = subprocess.run([brelt, "-o", f"/dev/fd/{theirs.fileno()}", "prog.c"], cwd=work,
                              capture_output=True, pass_fds=(theirs.fileno(),), timeout=RUNTIMEOUT)
        theirs.close()
        got = b""
        while True:
            block = ours.recv(1 << 16)
            if not block:
                break
            got += block
    finally:
        ours.close()
        theirs.close()
    problems = expectrun(proc, 0, b"", b"")
    return problems + ([] if got == done else [f"the socket: {describe(done, got)}"]) + leftovers(work)


def slowreader(brelt, work, source, expected):
    """-o - into a pipe whose reader takes the first block, then sends
    SIGTERM while brelt waits to write the rest, then reads on: the script
    arrives whole and the status is 0."""
    layout(work, {"prog.c": source})
    proc = subprocess.Popen([brelt, "-o", "-", "prog.c"], cwd=work, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=defaultsignals)
    first = os.read(proc.stdout.fileno(), 1 << 16)  # the commit has begun
    time.sleep(0.05)  # the pipe fills up: brelt waits in a write
    proc.send_signal(signal.SIGTERM)
    time.sleep(0.05)
    out, err = proc.communicate(timeout=RUNTIMEOUT)
    problems = [] if proc.returncode == 0 else [f"status {proc.returncode}: {err[:300]!r}"]
    got = first + out
    problems += [] if got == expected else [f"the reader: {describe(expected, got)}"]
    return problems + leftovers(work)


# ---- faults around the commit ---------------------------------------------

def closing(*fds, source=None):
    """Standard input the file source of the folder (when given), then the
    descriptors fds closed, as a caller may leave them."""
    def setup(work):
        if source is not None:
            os.dup2(os.open(os.path.join(work, source), os.O_RDONLY), 0)
        for fd in fds:
            os.close(fd)
    return setup


def descriptorsgroup():
    """Descriptors 0-2 left closed: no file brelt opens takes their place."""
    rng = random.Random(17)
    strays = straytext(rng, 100_000)  # megabytes of reports, flushed many times during the run
    program = strays + mainwith(b" x = 1;")
    done = script(b"x := 1")
    spooled = padded(program)
    return [
        Case("stdout closed, the source on stdin: the reports never reach the script",
             {"prog.c": program}, args=["-o", "out.qsc", "-"], output="out.qsc", script=done,
             stdin=closing(1, source="prog.c"), stdout=b""),
        Case("stdout closed, a spooled source on stdin: the reports never reach the spools",
             {"prog.c": spooled}, args=["-o", "out.qsc", "-"], output="out.qsc", script=done,
             stdin=closing(1, source="prog.c"), stdout=b""),
        Case("stdout and stderr closed, a failed parse: nothing written, the old output kept",
             {"prog.c": strays + b"void main() { x = 1;", "prog.qsc": OLDSCRIPT}, script=KEPT,
             status=1, stdin=closing(1, 2), stdout=b""),
        Case("all three closed: the source named, the script exact",
             {"prog.c": program}, script=done, stdin=closing(0, 1, 2), stdout=b""),
        Case("stdin closed, the source -: it cannot be opened",
             {"out.qsc": OLDSCRIPT}, args=["-o", "out.qsc", "-"], output="out.qsc", script=KEPT,
             status=1, stdin=closing(0), stdout=b"\nunable to open source: -\n"),
    ]


def tracedpid(tracer, log):
    """The process strace traces, from the first line of its log (each line
    begins with the pid), once there is one."""
    deadline = time.monotonic() + RUNTIMEOUT
    while time.monotonic() < deadline and tracer.poll() is None:
        with open(log) as f:
            first = f.readline().split(" ", 1)[0]
        if first.isdigit():
            return int(first)
        time.sleep(0.001)
    return None


def commitunderdelay(brelt, work, signum, existing):
    """The system calls that put the output in place (rename, linkat) each
    take 0.3 seconds to return, under strace; signum is sent as soon as the
    output has changed. The run may end by the signal only with the output
    untouched: once it has changed, the status is 0."""
    if shutil.which("strace") is None:
        return SKIPPED
    probe = subprocess.run(["strace", "-qq", "-e", "trace=none", "true"], capture_output=True)
    if probe.returncode != 0:
        return SKIPPED  # no ptrace here
    program, done = mainwith(b" x = 1;"), script(b"x := 1")
    layout(work, {"prog.c": program, **({"prog.qsc": OLDSCRIPT} if existing else {})})
    before = snapshot(work)
    log = tempfile.NamedTemporaryFile(prefix="brelt-strace-")
    # Every call traced, so that the log names the process before the commit.
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-o", log.name,
                               "-e", "inject=rename,renameat,renameat2,linkat:delay_exit=300000",
                               brelt, "prog.c"], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=defaultsignals)
    pid = tracedpid(tracer, log.name)
    output = os.path.join(work, "prog.qsc")
    sent = False
    deadline = time.monotonic() + RUNTIMEOUT
    while pid is not None and not sent and tracer.poll() is None and time.monotonic() < deadline:
        try:
            with open(output, "rb") as f:
                sent = f.read() == done
        except OSError:
            pass
        if sent:
            os.kill(pid, signum)
        else:
            time.sleep(0.001)
    out, err = tracer.communicate(timeout=RUNTIMEOUT)
    if not sent:
        return [f"the output never changed: status {tracer.returncode}, {err[-300:]!r}"]
    problems = [] if tracer.returncode == 0 else [f"status {tracer.returncode} with the output changed"]
    return problems + folderproblems(before, snapshot(work), "prog.qsc", done)


def commitgroup():
    cases = []
    for name in ("SIGTERM", "SIGQUIT", "SIGUSR1"):
        signum = getattr(signal, name)
        for existing in (True, False):
            cases.append((f"{name} while the {'replacing' if existing else 'new'} output is put in place",
                          lambda brelt, work, signum=signum, existing=existing:
                          commitunderdelay(brelt, work, signum, existing)))
    return cases


def nested(depth):
    """main with depth nested if bodies, and its script."""
    source = mainwith(b" int x;" + b" if (x) {" * depth + b" x = 1;" + b" }" * depth)
    lines = [b"  " * (level + 1) + b"if x" for level in range(depth)]
    lines.append(b"  " * (depth + 1) + b"x := 1")
    lines += [b"  " * (level + 1) + b"endif" for level in reversed(range(depth))]
    return source, b"var x integer\nbegin\n" + b"".join(line + b"\n" for line in lines) + b"end\n"


def stacklimit(size):
    def limit():
        resource.setrlimit(resource.RLIMIT_STACK, (size, size))
    return limit


def limitedrun(brelt, work, files, limit, status, script_, streams=(b"", b""), failure=None):
    """A run under the limit set by limit() in the child: the status, the
    streams, the script, and nothing left behind."""
    layout(work, files)
    before = snapshot(work)
    proc = subprocess.run([brelt, "prog.c"], cwd=work, capture_output=True, preexec_fn=limit,
                          timeout=RUNTIMEOUT)
    if failure is not None:
        problems = failure(proc)
    else:
        problems = [] if proc.returncode == status else [f"status: expected {status}, got {proc.returncode}"]
        problems += [p for p in (verify("stdout", streams[0], proc.stdout),
                                 verify("stderr", streams[1], proc.stderr)) if p]
    return problems + folderproblems(before, snapshot(work), "prog.qsc", script_)


def deepornone(deepscript):
    """Under an address-space limit the deepest nesting either translates or
    ends as a memory failure: never a signal, never a leftover."""
    def check(proc):
        if proc.returncode == 0 and not proc.stdout and not proc.stderr:
            return []
        if proc.returncode == 1 and outofmemory(proc.stdout, proc.stderr) is None:
            return []
        return [f"status {proc.returncode}, stdout {proc.stdout[-200:]!r}, stderr {proc.stderr[-200:]!r}"]
    return check


def stackgroup():
    """Deep nesting under small stack and address-space limits."""
    deep, deepscript = nested(999)  # the deepest nesting brelt takes
    toodeep, _ = nested(1000)
    toodeepstreams = (b"1: statements nested too deeply\nsymbols:\nmain -- integer 0 x\n",
                      b"\nerror: unexpected token:{\n")
    cases = []
    for size in (64 << 10, 192 << 10):
        cases.append((f"999 nested bodies under a {size >> 10} KB stack limit translate",
                      lambda brelt, work, size=size:
                      limitedrun(brelt, work, {"prog.c": deep}, stacklimit(size), 0, deepscript)))
    cases.append(("1000 nested bodies under a 64 KB stack limit: the nesting message",
                  lambda brelt, work: limitedrun(
                      brelt, work, {"prog.c": toodeep, "prog.qsc": OLDSCRIPT}, stacklimit(64 << 10), 1, KEPT,
                      streams=toodeepstreams)))
    for memory in (2600 << 10, 3000 << 10, 6000 << 10):
        def run(brelt, work, memory=memory):
            if not startsunder(brelt, memory):
                return SKIPPED
            layout(work, {"prog.c": deep, "prog.qsc": OLDSCRIPT})
            before = snapshot(work)
            proc = subprocess.run([brelt, "prog.c"], cwd=work, capture_output=True,
                                  preexec_fn=limited(memory=memory), timeout=RUNTIMEOUT)
            problems = deepornone(deepscript)(proc)
            return problems + folderproblems(before, snapshot(work), "prog.qsc",
                                             deepscript if proc.returncode == 0 else KEPT)
        cases.append((f"999 nested bodies under a {memory >> 10} KB address-space limit: "
                      "the script or the memory message", run))
    return cases


def ending_signals():
    """Every signal whose default action ends the process, but SIGKILL."""
    names = ["SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGPIPE", "SIGALRM", "SIGUSR1", "SIGUSR2",
             "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGPOLL", "SIGPWR", "SIGSYS", "SIGTRAP", "SIGABRT"]
    found = [getattr(signal, n) for n in names if hasattr(signal, n)]
    return found + [signal.SIGRTMIN + 2, signal.SIGRTMAX]


def nocore():
    """The signals at their default actions, and no core file from those
    whose default writes one."""
    defaultsignals()
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def randomsignals(brelt, work, signals, runs, seed, existing=True):
    """Runs on a program with an old output (or none); each gets a signal
    after a random delay within the run's length. Status 0 exactly when the
    script is in place; any other end keeps the old output; never a
    leftover."""
    source, expected = bigprogram(b"r", 100_000)
    rng = random.Random(seed)
    layout(work, {"prog.c": source})
    start = time.monotonic()
    subprocess.run([brelt, "-o", "timing.qsc", "prog.c"], cwd=work, capture_output=True, timeout=RUNTIMEOUT)
    length = time.monotonic() - start
    os.remove(os.path.join(work, "timing.qsc"))
    problems = []
    for run in range(runs):
        signum = signals[run % len(signals)]
        if existing:
            with open(os.path.join(work, "prog.qsc"), "wb") as f:
                f.write(OLDSCRIPT)
        elif os.path.exists(os.path.join(work, "prog.qsc")):
            os.remove(os.path.join(work, "prog.qsc"))
        before = snapshot(work)
        proc = subprocess.Popen([brelt, "prog.c"], cwd=work, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=nocore)
        time.sleep(rng.uniform(0, length * 1.2))
        try:
            proc.send_signal(signum)
        except ProcessLookupError:
            pass
        proc.wait(timeout=RUNTIMEOUT)
        want = expected if proc.returncode == 0 else KEPT
        if signum == signal.SIGKILL and proc.returncode == -signal.SIGKILL:
            # SIGKILL cannot be held: one that lands in the commit's last
            # system call ends a run whose output is already whole.
            try:
                with open(os.path.join(work, "prog.qsc"), "rb") as f:
                    want = expected if f.read() == expected else want
            except FileNotFoundError:
                pass
        found = folderproblems(before, snapshot(work), "prog.qsc", want)
        if found:
            problems.append(f"run {run}, signal {signum}, status {proc.returncode}: "
                            + "; ".join(found))
            for name in os.listdir(work):  # so that the next run starts clean
                if TEMPORARY.search(name):
                    os.remove(os.path.join(work, name))
    return problems


def randompairsignals(brelt, work, signals, runs, seed, statements):
    """Runs with --line-map on a program of that many statements (about 11
    bytes each), an old script and map beside it; each gets a signal after a
    random delay within the run's length. Status 0 with the new script and
    its map, or any other end with the old pair kept; never a leftover."""
    source, expected = bigprogram(b"r", statements)
    rng = random.Random(seed)
    layout(work, {"prog.c": source})
    start = time.monotonic()
    subprocess.run([brelt, "-o", "t.qsc", "--line-map=t.map", "prog.c"], cwd=work, capture_output=True,
                   timeout=RUNTIMEOUT)
    length = time.monotonic() - start
    for name in ("t.qsc", "t.map"):
        os.remove(os.path.join(work, name))
    problems = []
    for run in range(runs):
        signum = signals[run % len(signals)]
        layout(work, {"prog.qsc": OLDSCRIPT, "prog.map": OLDMAP})
        proc = subprocess.Popen([brelt, "--line-map=prog.map", "prog.c"], cwd=work, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=nocore)
        time.sleep(rng.uniform(0, length * 1.2))
        try:
            proc.send_signal(signum)
        except ProcessLookupError:
            pass
        proc.wait(timeout=RUNTIMEOUT)
        found = pairafter(work, proc, expected)
        if found:
            problems.append(f"run {run}, signal {signum}, status {proc.returncode}: " + "; ".join(found))
            for name in os.listdir(work):  # so that the next run starts clean
                if TEMPORARY.search(name):
                    os.remove(os.path.join(work, name))
    return problems


def everysignalgroup():
    signals = ending_signals()
    # The closing note's counts by hand (BRELT_HOSTILE_FULL=1): 300 runs on
    # each size; the suite's own are a few of each signal.
    small, large = (300, 300) if FULLCOUNTS else (3 * len(signals), len(signals))
    return [
        (f"--line-map on a 1 MB source, {small} random signals: the new pair or the old",
         lambda brelt, work: randompairsignals(brelt, work, signals, small, 3, 90_000)),
        (f"--line-map on a 20 MB source (spooled), {large} random signals: the new pair or the old",
         lambda brelt, work: randompairsignals(brelt, work, signals, large, 4, 1_800_000)),
        ("every ending signal at random moments, 4 runs each",
         lambda brelt, work: randomsignals(brelt, work, signals, 4 * len(signals), 1)),
        # A new output is linked in under its name in one step: nothing is
        # ever left. (Replacing an old one takes a name beside it for the
        # span of one rename, which SIGKILL, unlike every other signal,
        # can still land in.)
        ("SIGKILL at random moments, 30 runs with no old output",
         lambda brelt, work: randomsignals(brelt, work, [signal.SIGKILL], 30, 2, existing=False)),
    ]


def deepfolder(work, components):
    """Makes the folders components (a path too long to name whole) under
    work, one step at a time; the descriptor of the last."""
    fd = os.open(work, os.O_RDONLY)
    for name in components:
        os.mkdir(name, dir_fd=fd)
        inner = os.open(name, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = inner
    return fd


def longpath(brelt, work, length, existing, source):
    """-o with a relative path of length characters, in folders that exist."""
    components = ["d" * 250] * 16  # 4015 characters of folders with their slashes
    folder = "/".join(components)
    name = "o" * (length - len(folder) - 1)
    output = folder + "/" + name
    assert len(output) == length
    layout(work, {"prog.c": source})
    fd = deepfolder(work, components)
    try:
        if existing:
            with open(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
                f.write(OLDSCRIPT)
        proc = subprocess.run([brelt, "-o", output, "prog.c"], cwd=work, capture_output=True, timeout=RUNTIMEOUT)
        left = sorted(os.listdir(fd))
        try:
            with open(os.open(name, os.O_RDONLY, dir_fd=fd), "rb") as f:
                written = f.read()
        except FileNotFoundError:
            written = None
    finally:
        os.close(fd)
    return proc, output, written, left


def longpathgroup():
    """Output paths at and past the system's limit: written, or refused
    before the translation (a source that fails to parse shows it)."""
    limit = os.pathconf("/", "PC_PATH_MAX")  # 4096: the name and its terminating NUL
    program, done, broken = mainwith(b" x = 1;"), script(b"x := 1"), b"void main() { x = 1;"

    def written(brelt, work, existing):
        proc, output, got, left = longpath(brelt, work, limit - 1, existing, program)
        problems = expectrun(proc, 0, b"", b"")
        problems += [] if got == done else [f"the output holds {got!r}"]
        return problems + [f"left in the folder: {n}" for n in left if n != output.rsplit("/", 1)[1]]

    def refused(brelt, work, existing):
        proc, output, got, left = longpath(brelt, work, limit, existing, broken)
        problems = expectrun(proc, 1, b"\nunable to open outfile: " + output.encode() + b"\n", b"")
        problems += [] if got == (OLDSCRIPT if existing else None) else [f"the output holds {got!r}"]
        return problems + [f"left in the folder: {n}" for n in left if n != output.rsplit("/", 1)[1]]

    return [
        (f"an output path of {limit - 1} characters is written",
         lambda brelt, work: written(brelt, work, False)),
        (f"an output path of {limit - 1} characters replaces the old output",
         lambda brelt, work: written(brelt, work, True)),
        (f"an output path of {limit} characters is refused before the translation",
         lambda brelt, work: refused(brelt, work, False)),
        (f"an output path of {limit} characters is refused, the old output kept",
         lambda brelt, work: refused(brelt, work, True)),
        Case("an output path far past the limit is refused before the translation",
             {"prog.c": broken}, args=["-o", "x/" * 5000 + "o", "prog.c"], output="o",
             status=1, stdout=b"\nunable to open outfile: " + b"x/" * 5000 + b"o\n"),
    ]


def mirrored(brelt, work, how, args, refused, files=None):
    """The source's folder src mirrored at work/mirror (a bind mount: the
    same device; bindfs through FUSE: another device, the same inode); a
    run with args in work, one of whose outputs, refused, names through the
    mirror a file the run also reads or writes. It is refused, and src's
    files (by default the source alone) stay as they were."""
    if os.geteuid() != 0 and how == "bind":
        return SKIPPED
    if how == "fuse" and (shutil.which("bindfs") is None or not os.path.exists("/dev/fuse")):
        return SKIPPED
    files = files or {"prog.c": mainwith(b" x = 1;")}
    layout(work, {"src/" + name: text for name, text in files.items()})
    mirror = os.path.join(work, "mirror")
    os.mkdir(mirror)
    mount = ["mount", "--bind", os.path.join(work, "src"), mirror] if how == "bind" else \
        ["bindfs", "--no-allow-other", os.path.join(work, "src"), mirror]
    if subprocess.run(mount, capture_output=True).returncode != 0:
        return SKIPPED
    try:
        if how == "fuse" and os.stat(os.path.join(mirror, "prog.c")).st_ino != \
                os.stat(os.path.join(work, "src", "prog.c")).st_ino:
            return SKIPPED  # this bindfs gives inodes of its own
        before = snapshot(os.path.join(work, "src"))
        proc = subprocess.run([brelt, *args], cwd=work, capture_output=True, timeout=RUNTIMEOUT)
        problems = expectrun(proc, 1, b"\nunable to open outfile: " + refused.encode() + b"\n", b"")
        return problems + folderproblems(before, snapshot(os.path.join(work, "src")), "", KEPT)
    finally:
        unmount = ["umount", mirror] if how == "bind" else ["fusermount3", "-u", mirror]
        if subprocess.run(unmount, capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", mirror], capture_output=True)


def mirrorgroup():
    program = mainwith(b" x = 1;")
    old = {"prog.c": program, "prog.qsc": OLDSCRIPT}
    cases = []
    for how, kind in (("bind", "a bind mount"), ("fuse", "a FUSE mirror")):
        cases += [
            (f"the source through {kind} of its folder is refused as the output",
             lambda brelt, work, how=how: mirrored(brelt, work, how, ["-o", "mirror/prog.c", "src/prog.c"],
                                                   "mirror/prog.c")),
            (f"the source through {kind} of its folder is refused as the line map",
             lambda brelt, work, how=how: mirrored(brelt, work, how, ["--line-map=mirror/prog.c", "src/prog.c"],
                                                   "mirror/prog.c", old)),
            # The map must never replace the script it describes.
            (f"the script through {kind} of its folder is refused as the line map",
             lambda brelt, work, how=how: mirrored(brelt, work, how, ["--line-map=mirror/prog.qsc", "src/prog.c"],
                                                   "mirror/prog.qsc", old)),
            (f"the same for a script not yet there, named through {kind}",
             lambda brelt, work, how=how: mirrored(brelt, work, how,
                                                   ["-o", "src/new.qsc", "--line-map=mirror/new.qsc", "src/prog.c"],
                                                   "mirror/new.qsc")),
        ]
    return cases


def sourcecut(brelt, work, args, streamout):
    """A large source whose strays come first (megabytes of reports) is cut
    short to its first page while brelt scans it, as soon as the first
    reports arrive: SIGBUS on the pages gone. Every report made before
    comes out, then the read failure; status 2; nothing left."""
    rng = random.Random(23)
    strays = straytext(rng, 60_000)
    filler = mainwith(b" x = 1;" * 2_000_000)  # 14 MB to scan after the reports
    layout(work, {"prog.c": strays + filler, "prog.qsc": OLDSCRIPT})
    before = snapshot(work)
    for attempt in range(3):
        proc = subprocess.Popen([brelt, *args], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        stream = proc.stdout if streamout else proc.stderr
        first = os.read(stream.fileno(), 1)
        os.truncate(os.path.join(work, "prog.c"), 4096 * (len(strays) // 4096 + 1))
        out, err = proc.communicate(timeout=RUNTIMEOUT)
        out, err = (first + out, err) if streamout else (out, first + err)
        layout(work, {"prog.c": strays + filler})
        if proc.returncode == 2:
            break
    else:
        return [f"the scan was never cut short: status {proc.returncode}"]
    readfailed = b"input in flex scanner failed\n"
    reports = strayreport(strays)
    problems = []
    if streamout:
        problems += [p for p in (verify("stdout", reports, out), verify("stderr", readfailed, err)) if p]
    else:
        problems += [p for p in (verify("stderr", reports + readfailed, err), verify("stdout", b"", out)) if p]
    after = snapshot(work)
    return problems + folderproblems(before, after, "prog.qsc", KEPT)


def sourcecutgroup():
    return [
        ("a source cut short while scanned: every report made, then the read failure",
         lambda brelt, work: sourcecut(brelt, work, ["-fmax-warnings=0", "prog.c"], True)),
        ("the same with -o -: the reports and the failure on stderr, in order",
         lambda brelt, work: sourcecut(brelt, work, ["-fmax-warnings=0", "-o", "-", "prog.c"], False)),
    ]


# ---- the script and its line map as one pair ------------------------------

OLDMAP = b'{"version":1,"source":"prog.c","script":"prog.qsc","lines":[]}\n'
FULLCOUNTS = os.environ.get("BRELT_HOSTILE_FULL") == "1"  # the counts of the closing note, by hand


def pairproblem(scriptbytes, mapbytes):
    """Why a map does not describe the script beside it; None when it does."""
    try:
        described = json.loads(mapbytes)
    except ValueError as e:
        return f"the map is not JSON: {e}"
    import hashlib
    if described.get("scriptsize") != len(scriptbytes) or \
            described.get("scriptsha256") != hashlib.sha256(scriptbytes).hexdigest():
        return f"the map names another script: {mapbytes[:200]!r}"
    if len(described.get("lines", [])) != scriptbytes.count(b"\n"):
        return "the map has not one line per script line"
    return None


def readfile(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def pairafter(work, proc, expected, old=(OLDSCRIPT, OLDMAP), script="prog.qsc", linemap="prog.map"):
    """Status 0 with the new script and a map that describes it, or another
    status with the old pair (None: no file) kept; nothing left behind."""
    gotscript, gotmap = readfile(os.path.join(work, script)), readfile(os.path.join(work, linemap))
    problems = leftovers(work)
    if proc.returncode == 0:
        if gotscript != expected:
            problems.append(f"status 0 without the new script: {describe(expected, gotscript or b'')}")
        elif gotmap is None or pairproblem(gotscript, gotmap):
            problems.append(f"status 0 without its map: {pairproblem(gotscript, gotmap or b'')}")
    elif (gotscript, gotmap) != tuple(old):
        problems.append(f"status {proc.returncode} with the pair changed: script "
                        f"{'new' if gotscript == expected else repr((gotscript or b'')[:60])}, "
                        f"map {(gotmap or b'')[:120]!r}")
    return problems


def pairunderinjection(brelt, work, syscall, existing, stack=0):
    """strace sends SIGTERM as the first output's commit (syscall) returns:
    held until the second is in place, then status 0 with both new. stack:
    a stack limit that puts the translation on a thread of its own."""
    if shutil.which("strace") is None or \
            subprocess.run(["strace", "-qq", "-e", "trace=none", "true"], capture_output=True).returncode != 0:
        return SKIPPED
    program, done = mainwith(b" x = 1;"), script(b"x := 1")
    layout(work, {"prog.c": program, **({"prog.qsc": OLDSCRIPT, "prog.map": OLDMAP} if existing else {})})
    proc = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e", f"inject={syscall}:signal=TERM:when=1",
                           brelt, "--line-map=prog.map", "prog.c"], cwd=work, capture_output=True,
                          preexec_fn=lambda: (defaultsignals(), stack and stacklimit(stack)()),
                          timeout=RUNTIMEOUT)
    return pairafter(work, proc, done, (OLDSCRIPT, OLDMAP) if existing else (None, None))


def killedbetween(brelt, work):
    """SIGKILL, which nothing holds, right after the script's rename (strace
    sends it as the map's rename begins): the new script beside the map of
    the old one, and the map says so (its size and digest name the old
    script)."""
    if shutil.which("strace") is None or \
            subprocess.run(["strace", "-qq", "-e", "trace=none", "true"], capture_output=True).returncode != 0:
        return SKIPPED
    layout(work, {"prog.c": mainwith(b" x = 1;")})
    subprocess.run([brelt, "--line-map=prog.map", "prog.c"], cwd=work, capture_output=True, timeout=RUNTIMEOUT)
    oldscript, oldmap = readfile(os.path.join(work, "prog.qsc")), readfile(os.path.join(work, "prog.map"))
    layout(work, {"prog.c": mainwith(b" x = 2;")})
    proc = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e", "inject=rename:signal=KILL:when=2",
                           brelt, "--line-map=prog.map", "prog.c"], cwd=work, capture_output=True,
                          timeout=RUNTIMEOUT)
    newscript, gotmap = readfile(os.path.join(work, "prog.qsc")), readfile(os.path.join(work, "prog.map"))
    if newscript == oldscript or gotmap != oldmap:
        return [f"not killed between the renames: status {proc.returncode}"]
    problems = [] if pairproblem(oldscript, oldmap) is None else ["the old map did not describe the old script"]
    return problems + ([] if pairproblem(newscript, gotmap) else ["the old map passes for the new script's"])


def killedwaiting(brelt, work):
    """A run that waits for the folder's lock (another run holds it) is
    killed: it had set nothing aside yet, so nothing is left, and the old
    pair stands."""
    import fcntl
    layout(work, {"prog.c": mainwith(b" x = 1;"), "prog.qsc": OLDSCRIPT, "prog.map": OLDMAP})
    folder = os.open(work, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(folder, fcntl.LOCK_EX)
        proc = subprocess.Popen([brelt, "--line-map=prog.map", "prog.c"], cwd=work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + RUNTIMEOUT
        waiting = False
        while not waiting and time.monotonic() < deadline and proc.poll() is None:
            with open(f"/proc/{proc.pid}/wchan") as f:
                waiting = "lock" in f.read()
            time.sleep(0.01)
        proc.kill()
        proc.wait(timeout=RUNTIMEOUT)
    finally:
        os.close(folder)
    if not waiting:
        return SKIPPED  # this kernel does not show where a process waits
    return pairafter(work, proc, b"")


def mapthrough(brelt, work, how):
    """A map written through that fails (a twin of /dev/full, a pipe whose
    reader is gone): the write error, status 1, and the old script kept."""
    program = mainwith(b" x = 1;")
    layout(work, {"prog.c": program, "prog.qsc": OLDSCRIPT})
    if how == "full":
        if os.geteuid() != 0:
            return SKIPPED
        try:
            os.mknod(os.path.join(work, "full"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        except OSError:
            return SKIPPED
        proc, _ = throughrun(brelt, work, ["--line-map=full", "prog.c"])
        name = b"full"
    else:
        readend, writeend = os.pipe()
        os.close(readend)
        try:
            proc = subprocess.run([brelt, f"--line-map=/dev/fd/{writeend}", "prog.c"], cwd=work,
                                  capture_output=True, pass_fds=(writeend,), timeout=RUNTIMEOUT)
        finally:
            os.close(writeend)
        name = f"/dev/fd/{writeend}".encode()
    problems = expectrun(proc, 1, b"", WRITEFAILED % name)
    if readfile(os.path.join(work, "prog.qsc")) != OLDSCRIPT:
        problems.append("the script was replaced")
    return problems + leftovers(work)


def concurrentpairs(brelt, work, rounds):
    """Two runs at once on one script and map, from two sources whose
    scripts differ: both status 0, and the pair left is one run's."""
    one, two = bigprogram(b"a", 20_000)[0], bigprogram(b"b", 20_001)[0]
    layout(work, {"a.c": one, "b.c": two})
    problems = []
    for run in range(rounds):
        procs = [subprocess.Popen([brelt, "-o", "prog.qsc", "--line-map=prog.map", name], cwd=work,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for name in ("a.c", "b.c")]
        statuses = [proc.wait(timeout=RUNTIMEOUT) for proc in procs]
        problem = pairproblem(readfile(os.path.join(work, "prog.qsc")) or b"",
                              readfile(os.path.join(work, "prog.map")) or b"")
        if statuses != [0, 0] or problem:
            problems.append(f"round {run}: statuses {statuses}: {problem}")
    return problems + leftovers(work)


def pairgroup():
    cases = [
        ("SIGTERM as the script replaces the old one: held until the map is in place",
         lambda brelt, work: pairunderinjection(brelt, work, "rename", True)),
        ("SIGTERM as a new script is linked in: held until the new map is",
         lambda brelt, work: pairunderinjection(brelt, work, "linkat", False)),
        ("the same on a thread of its own, under a 256 KB stack limit",
         lambda brelt, work: pairunderinjection(brelt, work, "rename", True, 256 << 10)),
        ("SIGKILL between the renames: the map left names the old script, so a reader can tell", killedbetween),
        ("SIGKILL while waiting for another run's lock leaves nothing behind", killedwaiting),
        ("a map to a full device fails the run before the script changes",
         lambda brelt, work: mapthrough(brelt, work, "full")),
        ("a map into a pipe nobody reads fails the run before the script changes",
         lambda brelt, work: mapthrough(brelt, work, "pipe")),
        (f"{100 if FULLCOUNTS else 30} rounds of two runs at once on one output and map: the pair of one",
         lambda brelt, work: concurrentpairs(brelt, work, 100 if FULLCOUNTS else 30)),
    ]
    return cases


GROUPS = {"input": inputgroup, "limits": limitsgroup, "size": sizegroup, "files": filesgroup,
          "outputoption": outputoptiongroup, "faults": faultsgroup, "signals": signalsgroup,
          "spool": spoolgroup, "through": throughgroup, "descriptors": descriptorsgroup,
          "commit": commitgroup, "stack": stackgroup, "everysignal": everysignalgroup,
          "longpath": longpathgroup, "mirror": mirrorgroup, "sourcecut": sourcecutgroup,
          "pair": pairgroup, "messages": messagesgroup}


def rungroup(brelt, group):
    failures = 0
    for case in GROUPS[group]():
        if isinstance(case, Case):
            name, problems = case.name, runcase(brelt, case)
        else:
            name, procedure = case
            work = tempfile.mkdtemp(prefix="brelt-fault-")
            try:
                problems = procedure(brelt, work)
            finally:
                shutil.rmtree(work, ignore_errors=True)
        if problems is SKIPPED:
            print(f"skip {group}: {name} (cannot run under its limit here)")
            continue
        print(f"{'FAIL' if problems else 'ok  '} {group}: {name}")
        for problem in problems:
            print("     " + problem.replace("\n", "\n     "))
        failures += bool(problems)
    return failures


def main():
    if len(sys.argv) != 3 or (sys.argv[2] not in GROUPS and sys.argv[2] != "all"):
        print(__doc__)
        return 2
    brelt = os.path.abspath(sys.argv[1])
    groups = list(GROUPS) if sys.argv[2] == "all" else [sys.argv[2]]
    failures = sum(rungroup(brelt, group) for group in groups)
    print(f"{failures} case(s) failed" if failures else "all cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
