#!/usr/bin/env python3
"""-frename-uses on generated programs, through the real binary.

  renameuses_test.py BRELT GEN GOLDENDIR

1. Programs that reuse a few names across scopes and within them (globals,
   parameters, locals, letter case, names that look like renamed ones, globals
   declared between functions), with every kind of use: assignments, calls,
   array indexes, conditions, the clauses of a for, returns, increments and
   negations. The generator knows which declaration each use means, as C
   resolves it (the function's variables, then its parameters, then the
   globals declared so far). With the option every statement of the script
   must use the script's name of that very declaration, which the script
   declares in the statement's procedure or globally, and every new name must
   be unique in the program, letter case ignored.
2. The golden sources and the shapes of bench/gen: with the option the status
   is the same as without, a run without a renaming is byte for byte the same,
   and a run with renamings differs from the default only in names.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

NAMES = ["n", "N", "i", "x", "X", "ok", "n_2", "i_", "t"]
SCALARS = ["int", "long", "byte", "word", "bool"]
KEYWORDS = {"if", "elseif", "else", "endif", "while", "wend", "repeat", "until", "not", "and",
            "or", "begin", "end", "pend", "exit", "halt", "true", "var", "procedure", "function",
            "array", "integer", "longint", "byte", "word", "boolean", "char", "string"}
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class decl:
    """One declaration: its name in the source, its type and array size."""

    def __init__(self, name, ctype, size=0):
        self.name, self.ctype, self.size = name, ctype, size
        self.script = None  # its name in the script, read back from it

    def boolean(self):
        return self.ctype == "bool"


class program:
    def __init__(self, rng):
        self.rng = rng
        self.globals = []       # in declaration order
        self.functions = []     # (name, return type, params, locals, statements)
        self.source = []

    # C's resolution: the function's variables, its parameters, the globals so far.
    @staticmethod
    def resolve(name, locals_, params, globals_):
        for table in (locals_, params, globals_):
            for d in table:
                if d.name == name:
                    return d
        return None

    def declare_globals(self, count):
        for _ in range(count):
            name = self.rng.choice(NAMES)
            if any(d.name == name for d in self.globals):
                continue
            size = self.rng.choice([0, 0, 0, 4])
            d = decl(name, self.rng.choice(SCALARS) if not size else "int", size)
            self.globals.append(d)
            self.source.append("%s %s%s;\n" % (d.ctype, name, "[%d]" % size if size else ""))

    def function(self, index, ismain=False):
        rng = self.rng
        fname = "main" if ismain else "f%d" % index
        rtype = "void" if ismain else rng.choice(["void", "int"])
        params = []
        if not ismain:
            for name in rng.sample(NAMES, rng.randint(0, 3)):
                params.append(decl(name, rng.choice(SCALARS)))
        locals_ = []
        for name in rng.sample(NAMES, rng.randint(0, 4)):
            if any(p.name == name for p in params):
                continue  # C refuses a local of a parameter's name
            size = rng.choice([0, 0, 3])
            locals_.append(decl(name, rng.choice(SCALARS) if not size else "int", size))
        visible = [d for d in locals_ + params + self.globals]
        seen = {}
        for d in visible:  # the declaration each name means in this function
            seen.setdefault(d.name, self.resolve(d.name, locals_, params, self.globals))
        scalars = [d for d in seen.values() if d.size == 0]
        arrays = [d for d in seen.values() if d.size > 0]
        statements = [self.statement(scalars, arrays, fname, rtype) for _ in range(rng.randint(1, 6))]
        self.functions.append((fname, rtype, params, locals_, statements))
        header = ", ".join("%s %s" % (p.ctype, p.name) for p in params)
        self.source.append("%s %s(%s)\n{\n" % (rtype, fname, header))
        for d in locals_:
            self.source.append("  %s %s%s;\n" % (d.ctype, d.name, "[%d]" % d.size if d.size else ""))
        for s in statements:
            self.source.append("  %s\n" % s[0])
        self.source.append("}\n")

    def statement(self, scalars, arrays, fname, rtype):
        """(source, [expected script lines]) with the uses' declarations as
        placeholders {0}, {1}, ... filled in once the script is read."""
        rng = self.rng
        if not scalars:
            return ("g();", ["g"], [])
        a, b, c = (rng.choice(scalars) for _ in range(3))
        kind = rng.randrange(9)
        if kind == 0:
            return ("%s = %s + %s;" % (a.name, b.name, c.name), ["{0} := {1} + {2}"], [a, b, c])
        if kind == 1 and arrays:
            t = rng.choice(arrays)
            return ("%s[%s] = g(%s, %s);" % (t.name, a.name, b.name, t.name),
                    ["{0} ( {1} ) := g ( {2} , {0} )"], [t, a, b])
        if kind == 2:
            return ("%s++;" % a.name, ["{0} := {0} + 1"], [a])
        if kind == 3:
            return ("%s --;" % a.name, ["{0}  := {0}  - 1"], [a])
        if kind == 4:
            neg = "not {0}" if a.boolean() else "{0} = 0"
            return ("if (!%s && %s < 3) %s = 1;" % (a.name, b.name, c.name),
                    ["if %s and {1} < 3" % neg, "{2} := 1", "endif"], [a, b, c])
        if kind == 5:
            return ("while (%s != %s) { %s = %s - 1; }" % (a.name, b.name, a.name, a.name),
                    ["while {0} <> {1}", "{0} := {0} - 1", "wend"], [a, b])
        if kind == 6:
            return ("for (%s = 0; %s < %s; %s++) %s = %s;" % (a.name, a.name, b.name, a.name, c.name, a.name),
                    ["{0} := 0", "while {0} < {1}", "{2} := {0}", "{0} := {0} + 1", "wend"], [a, b, c])
        if kind == 7:
            return ("do %s = %s * 2; while (%s > %s);" % (a.name, b.name, a.name, c.name),
                    ["repeat", "{0} := {1} * 2", "until not ( {0} > {2} )"], [a, b, c])
        if rtype != "void":
            return ("return %s + %s;" % (a.name, b.name), ["%s := {0} + {1}" % fname, "exit"], [a, b])
        return ("return;", ["halt" if fname == "main" else "exit"], [])

    def build(self):
        rng = self.rng
        self.declare_globals(rng.randint(0, 4))
        for index in range(rng.randint(1, 5)):
            self.function(index)
            if rng.random() < 0.3:
                self.declare_globals(1)  # a global between functions
        self.function(0, ismain=True)
        return "".join(self.source)


def run(brelt, folder, source, options):
    path = os.path.join(folder, "prog.c")
    with open(path, "wb") as f:
        f.write(source if isinstance(source, bytes) else source.encode())
    out = os.path.join(folder, "prog.qsc")
    if os.path.exists(out):
        os.remove(out)
    proc = subprocess.run([brelt, *options, "prog.c"], cwd=folder, capture_output=True, timeout=60)
    script = open(out, encoding="latin-1").read() if os.path.exists(out) else None
    return proc, script


def blocks(script):
    """The script as (name or None for the globals and main, declared names, statement lines)."""
    found, current = [], [None, [], []]
    for line in script.split("\n"):
        text = line.strip()
        if text.startswith("procedure ") or text.startswith("function "):
            found.append(current)
            name = WORD.findall(text)[1]
            header = text[text.find("(") + 1:text.rfind(")")] if "(" in text else ""
            current = [name, [p.split()[0] for p in header.split(",") if p.strip()], []]
        elif text.startswith("var "):
            current[1].append(text.split()[1])
        elif text in ("pend",):
            found.append(current)
            current = [None, [], []]
        elif text and text not in ("begin", "end"):
            current[2].append(text)
    found.append(current)
    return found


def checkgenerated(brelt, folder, seed):
    rng = random.Random(seed)
    p = program(rng)
    source = p.build()
    proc, script = run(brelt, folder, source, ["-frename-uses"])
    if proc.returncode != 0 or script is None:
        return ["status %d: %s" % (proc.returncode, proc.stdout.decode(errors="replace")[:300])]
    parts = blocks(script)
    globalpart = [b for b in parts if b[0] is None]
    globalnames = [n for b in globalpart for n in b[1]]
    # The globals come first, then main's locals, then each function's
    # parameters and locals: the declarations in order, read back.
    main = [f for f in p.functions if f[0] == "main"][0]
    order = iter(globalnames)
    for d in p.globals + main[3]:
        d.script = next(order, None)
    functions = {b[0]: b for b in parts if b[0] is not None}
    problems = []
    for fname, rtype, params, locals_, statements in p.functions:
        if fname == "main":
            declared, lines = set(globalnames), [l for b in globalpart for l in b[2]]
        else:
            block = functions[fname]
            for d, name in zip(params + locals_, block[1][:len(params)] + block[1][len(params):]):
                d.script = name
            declared, lines = set(block[1]) | set(g.script for g in p.globals), block[2]
        want = []
        for text, expected, uses in statements:
            for line in expected:
                want.append(line.format(*[u.script for u in uses]))
            for u in uses:
                if u.script not in declared:
                    problems.append("%s: %s uses %s, which it does not declare" % (fname, text, u.script))
        if lines != want:
            problems.append("%s: the statements are\n  %s\nbut C means\n  %s" % (fname, "\n  ".join(lines),
                                                                              "\n  ".join(want)))
    # Every new name is no other declaration's or function's, letter case ignored.
    everything = [d for d in p.globals] + [d for f in p.functions for d in f[2] + f[3]]
    names = [d.script.lower() for d in everything] + [f[0].lower() for f in p.functions]
    for d in everything:
        if d.script != d.name and names.count(d.script.lower()) != 1:
            problems.append("the new name %s is not unique" % d.script)
    if problems:
        problems.insert(0, "seed %d, source:\n%s" % (seed, source))
    return problems


NEGATION = re.compile(r"\bnot ([A-Za-z_][A-Za-z0-9_]*)|\b([A-Za-z_][A-Za-z0-9_]*) = 0\b")


def onlynames(default, renamed, names=True):
    """Whether two scripts differ only in the form of a negation (written
    for the type of the declaration C means) and, if names, in names."""
    a, b = default.split("\n"), renamed.split("\n")
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        x, y = NEGATION.sub(r"!\1\2", x), NEGATION.sub(r"!\1\2", y)
        if (WORD.sub("N", x) != WORD.sub("N", y)) if names else x != y:
            return False
    return True


def checksource(brelt, folder, source, label):
    plain, plainscript = run(brelt, folder, source, [])
    renamed, renamedscript = run(brelt, folder, source, ["-frename-uses"])
    if plain.returncode != renamed.returncode:
        return ["%s: status %d without the option, %d with it" % (label, plain.returncode, renamed.returncode)]
    if b"WARNING: variable" not in plain.stdout:
        if (plain.stdout, plain.stderr) != (renamed.stdout, renamed.stderr) or (
                plainscript != renamedscript and not onlynames(plainscript, renamedscript, names=False)):
            return ["%s: no renaming, yet the option changed the run" % label]
        return []
    if plainscript is not None and not onlynames(plainscript, renamedscript):
        return ["%s: the option changed more than names" % label]
    return []


def main():
    brelt, gen, golden = (os.path.abspath(a) for a in sys.argv[1:4])
    problems = []
    with tempfile.TemporaryDirectory(prefix="brelt-renameuses-") as folder:
        for seed in range(400):
            problems += checkgenerated(brelt, folder, seed)
        for root, _, files in os.walk(golden):
            for name in files:
                if name.endswith(".c") and os.sep + "in" in root:
                    with open(os.path.join(root, name), "rb") as f:
                        source = f.read()
                    problems += checksource(brelt, folder, source, os.path.relpath(os.path.join(root, name), golden))
        modes = subprocess.run([sys.executable, gen, "--help"], capture_output=True, text=True).stdout
        for mode in re.split(r"[,|]", re.findall(r"\{([a-z,|]+)\}", modes)[0]):
            path = os.path.join(folder, "gen.c")
            subprocess.run([sys.executable, gen, "48K", path, "--mode", mode, "--seed", "3"], check=True)
            with open(path, "rb") as f:
                problems += checksource(brelt, folder, f.read(), "bench/gen --mode " + mode)
    for problem in problems:
        print("FAIL " + problem)
    print("%d problem(s)" % len(problems) if problems else "all programs agree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
