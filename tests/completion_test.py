#!/usr/bin/env python3
"""brelt's shell completion, as installed, in the real shells.

  completion_test.py bash --bash-completion FILE [--commandline SOURCE]
                     (--install BUILDDIR --cmake CMAKE | --prefix PREFIX)
  completion_test.py zsh (--install BUILDDIR --cmake CMAKE | --prefix PREFIX)

--install installs the build folder into a temporary prefix first; --prefix
uses an installed one (/usr for the Debian package).

bash: bash-completion finds the completion by the command's name in the
prefix's share/bash-completion/completions, and its function is called with
COMP_WORDS and COMP_CWORD prepared as bash splits the line (at spaces and at
"="). zsh: compinit finds _brelt in the prefix's zsh folder, and an
interactive zsh in a pseudo-terminal (zsh/zpty) completes each line; every
match zsh would offer is recorded. Both run in a fixture folder of sources,
other files, a folder and a source whose name begins with "-". With
--commandline SOURCE the options bash offers for "brelt -" must be those the
command line's source spells, so that an option added there fails this
test until the completion knows it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The fixture: files (and the folder lib/) the completion may offer.
FIXTURE = ["prog.c", "other.c", "notes.txt", "prog.qsc", "-dash.c", "lib/util.c"]

OPTIONS = {"-o", "-h", "--help", "--version", "--check", "--diagnostics-format=", "--line-map=",
           "--lsp", "-fmax-warnings=", "-frename-uses", "-Wall", "-Werror", "-w", "--"}
ANYFILE = {"prog.c", "other.c", "notes.txt", "prog.qsc", "-dash.c", "lib"}
# Before "--" a name that begins with "-" would be read as an option.
SOURCES = {"prog.c", "other.c", "lib"}

# line typed before the completion key -> the matches, where bash and zsh
# agree. A line ends where the cursor is.
CASES = [
    ("brelt -", OPTIONS),
    ("brelt --d", {"--diagnostics-format="}),
    ("brelt --l", {"--line-map=", "--lsp"}),
    ("brelt -f", {"-fmax-warnings=", "-frename-uses"}),
    ("brelt -fm", {"-fmax-warnings="}),
    ("brelt --diagnostics-format=", {"brelt", "gnu", "json"}),
    ("brelt --diagnostics-format=j", {"json"}),
    ("brelt --diagnostics-format g", {"gnu"}),
    ("brelt prog.c --diagnostics-format ", {"brelt", "gnu", "json"}),
    ("brelt -o ", ANYFILE),
    ("brelt -o p", {"prog.c", "prog.qsc"}),
    ("brelt --line-map=", ANYFILE),
    ("brelt --line-map n", {"notes.txt"}),
    ("brelt ", SOURCES),
    ("brelt p", {"prog.c"}),
    ("brelt -o out.qsc ", SOURCES),
    ("brelt --check --diagnostics-format=gnu o", {"other.c"}),
    ("brelt lib/", {"lib/util.c"}),
    # After "--" a word that begins with "-" is a source, not an option.
    ("brelt -- -", {"-dash.c"}),
    ("brelt --check -- ", SOURCES | {"-dash.c"}),
    # --help, --version and --lsp stand alone.
    ("brelt --help ", set()),
    ("brelt --lsp -", set()),
    ("brelt --version p", set()),
]
# bash offers "--"; zsh ends the options with it but does not offer it.
ZSH_WITHOUT = {"--"}
# bash-completion leaves the cursor after an option that takes its value
# after "=" (nospace); "-o" is followed by a space.
BASH_NOSPACE = {"brelt --d": True, "brelt -fm": True, "brelt -": False, "brelt --check": False}


class Failed(Exception):
    pass


def makefixture(folder):
    for name in FIXTURE:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write("void main() { }\n" if name.endswith(".c") else "x\n")


def bashwords(line):
    """COMP_WORDS and COMP_CWORD as bash makes them: the line split at
    spaces, and "=" a word of its own (it is in COMP_WORDBREAKS)."""
    words = []
    for word in line.split(" "):
        parts = [part for part in word.replace("=", "\0=\0").split("\0") if part]
        words += parts or [""]
    return words, len(words) - 1


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def runbash(prefix, bashcompletion, fixture, cases):
    lines = [
        "set -u",
        f"source {quote(bashcompletion)}",
        # compopt works only while bash completes; record what it was asked.
        'compopt() { local IFS=" "; nospace+=("$*"); }',
        "__load_completion brelt || { echo 'NOT FOUND'; exit 1; }",
        "complete -p brelt",
        "func=$(complete -p brelt | sed -n 's/.*-F \\([^ ]*\\) .*/\\1/p')",
    ]
    for number, (line, _) in enumerate(cases):
        words, cword = bashwords(line)
        lines += [
            "COMPREPLY=(); nospace=()",
            f"COMP_WORDS=({' '.join(quote(w) for w in words)})",
            f"COMP_CWORD={cword}",
            f"COMP_LINE={quote(line)}",
            "COMP_POINT=${#COMP_LINE}",
            '"$func" brelt "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"',
            f"echo '<case {number}>'",
            '(( ${#COMPREPLY[@]} )) && printf "match %s\\n" "${COMPREPLY[@]}"',
            '(( ${#nospace[@]} )) && printf "compopt %s\\n" "${nospace[@]}"',
        ]
    lines.append("exit 0")
    env = {"PATH": os.environ["PATH"], "HOME": fixture, "XDG_DATA_DIRS": os.path.join(prefix, "share"),
           "BASH_COMPLETION_USER_DIR": os.path.join(fixture, "no-such-folder"), "LC_ALL": "C"}
    proc = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(lines)], cwd=fixture, env=env,
                          capture_output=True, text=True, timeout=60)
    if proc.returncode != 0 or "<case" not in proc.stdout:
        raise Failed(f"bash: status {proc.returncode}\n{proc.stdout}{proc.stderr}")
    head, *blocks = proc.stdout.split("<case ")
    if head.strip() != "complete -F _brelt brelt":
        raise Failed(f"bash-completion did not load brelt's completion by its name: {head.strip()!r}")
    found = {}
    for block in blocks:
        number, _, rest = block.partition(">\n")
        entries = [line.split(" ", 1) for line in rest.splitlines() if " " in line]
        found[int(number)] = ({value for kind, value in entries if kind == "match"},
                              any(kind == "compopt" and "nospace" in value for kind, value in entries))
    return found


ZSH_SETUP = r"""
PS1='> '
PS2='> '
fpath=(%(fpath)s $fpath)
autoload -Uz compinit && compinit -u -d %(work)s/zcompdump
zstyle ':completion:*' list-prompt ''
zstyle ':completion:*' menu no
LISTMAX=1000
# Every match offered goes to the hits file, then "<done>".
compadd() {
  if (( ${@[(I)-[OAD]]} )); then builtin compadd "$@"; return; fi
  local -a hits
  builtin compadd -A hits "$@"
  (( $#hits )) && print -rl -- "${hits[@]}" >> %(hits)s
  builtin compadd "$@"
}
_brelt_capture() { : >| %(hits)s; _main_complete; print -r -- '<done>' >> %(hits)s }
zle -C brelt-capture complete-word _brelt_capture
bindkey '^T' brelt-capture
cd %(fixture)s
print -r -- '<ready>'
"""

ZSH_DRIVER = r"""
zmodload zsh/zpty || { print 'no zsh/zpty'; exit 3 }
zpty brelt TERM=dumb zsh -f -i
zpty -w brelt "source %(setup)s"
wait_for() {  # wait_for FILE TEXT: reads the terminal until FILE holds TEXT
  local junk tries=0
  until [[ -f $1 ]] && grep -qx -- $2 $1; do
    zpty -rt brelt junk 2>/dev/null
    (( ++tries > 400 )) && { print -r -- "timed out waiting for $2"; exit 4 }
    sleep 0.025
  done
}
# The set-up prints "<ready>" on the terminal; read it with zpty -r.
local out='' chunk tries=0
while [[ $out != *'<ready>'* ]]; do
  zpty -rt brelt chunk && out+=$chunk
  (( ++tries > 400 )) && { print -r -- "zsh did not start: $out"; exit 4 }
  sleep 0.025
done
for line in "${(@f)$(<%(lines)s)}"; do
  zpty -w -n brelt "$line"$'\x14'
  wait_for %(hits)s '<done>'
  print -r -- "<case>"
  grep -vx -- '<done>' %(hits)s
  rm -f %(hits)s
  zpty -w -n brelt $'\x15'
done
zpty -d brelt
"""


def runzsh(prefix, fixture, work, cases):
    fpath = [os.path.join(prefix, "share", "zsh", name) for name in ("vendor-completions", "site-functions")]
    fpath = [folder for folder in fpath if os.path.isfile(os.path.join(folder, "_brelt"))]
    if len(fpath) != 1:
        raise Failed(f"_brelt is installed in {len(fpath)} of vendor-completions, site-functions")
    names = {"fpath": quote(fpath[0]), "work": quote(work), "hits": quote(os.path.join(work, "hits")),
             "fixture": quote(fixture), "setup": quote(os.path.join(work, "setup.zsh")),
             "lines": quote(os.path.join(work, "lines"))}
    with open(os.path.join(work, "setup.zsh"), "w", encoding="utf-8") as f:
        f.write(ZSH_SETUP % names)
    with open(os.path.join(work, "lines"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line, _ in cases))
    env = {"PATH": os.environ["PATH"], "HOME": work, "LC_ALL": "C", "ZDOTDIR": work}
    proc = subprocess.run(["zsh", "-f", "-c", ZSH_DRIVER % names], cwd=fixture, env=env,
                          capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        raise Failed(f"zsh: status {proc.returncode}\n{proc.stdout}{proc.stderr}")
    blocks = proc.stdout.split("<case>\n")[1:]
    if len(blocks) != len(cases):
        raise Failed(f"zsh completed {len(blocks)} lines of {len(cases)}:\n{proc.stdout}{proc.stderr}")
    # zsh offers a folder as "lib" or "lib/"; the file name part is enough.
    return {number: ({match.rstrip("/") for match in block.splitlines()}, None)
            for number, block in enumerate(blocks)}


def compare(shell, cases, found):
    problems = []
    for number, (line, want) in enumerate(cases):
        got = found.get(number, (set(), None))[0]
        if shell == "zsh":
            # zsh completes the file name part of a path ("lib/u" offers
            # "util.c") and adds the "=" of an option as a suffix.
            want = {os.path.basename(match) if "/" in match else match.rstrip("=")
                    for match in want - ZSH_WITHOUT}
        if got != want:
            problems.append(f"{shell}: {line!r} offers {sorted(got)}, expected {sorted(want)}")
    return problems


def checkcommandline(path, found):
    """The options offered for "brelt -" are the options the command line
    reads: every string literal of its source that spells one."""
    with open(path, encoding="utf-8") as f:
        accepted = {name.rstrip("=") for name in re.findall(r'"(-[-a-zA-Z]*=?)"', f.read())
                    if name not in ("-", "-W", "-Wno-")}
    offered = {name.rstrip("=") for name in found[[line for line, _ in CASES].index("brelt -")][0]}
    if offered != accepted:
        return [f"bash: 'brelt -' offers {sorted(offered)}, but {os.path.basename(path)} reads {sorted(accepted)}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("shell", choices=["bash", "zsh"])
    parser.add_argument("--bash-completion", help="bash-completion's bash_completion file")
    parser.add_argument("--cmake")
    parser.add_argument("--commandline", help="the command line's source, to compare its options with")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--install", metavar="BUILDDIR")
    where.add_argument("--prefix")
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="brelt-completion-")
    try:
        prefix = options.prefix and os.path.abspath(options.prefix)
        if options.install:
            prefix = os.path.join(work, "prefix")
            subprocess.run([options.cmake, "--install", options.install, "--prefix", prefix],
                           check=True, capture_output=True)
        fixture = os.path.join(work, "fixture")
        os.makedirs(fixture)
        makefixture(fixture)
        if options.shell == "bash":
            found = runbash(prefix, options.bash_completion, fixture, CASES)
            problems = compare("bash", CASES, found)
            if options.commandline:
                problems += checkcommandline(options.commandline, found)
            extra = [(line, None) for line in BASH_NOSPACE]
            spaced = runbash(prefix, options.bash_completion, fixture, extra)
            for number, (line, wanted) in enumerate(BASH_NOSPACE.items()):
                if spaced[number][1] != wanted:
                    problems.append(f"bash: {line!r} sets nospace {spaced[number][1]}, expected {wanted}")
        else:
            problems = compare("zsh", CASES, runzsh(prefix, fixture, work, CASES))
    except Failed as failure:
        problems = [str(failure)]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("FAIL:\n" + "\n".join(problems))
        return 1
    print(f"{options.shell}: every line completes as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
