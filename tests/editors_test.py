#!/usr/bin/env python3
"""Real editors read brelt's gnu format: a log of brelt runs over a table of
sources is loaded into Vim's quickfix list (vim -es -N -u NONE, :cfile) and
into an Emacs compilation-mode buffer (emacs --batch -Q), and each editor
must find, for every message line, the file, the line and the kind.

  editors_test.py vim VIM BRELT README     with Vim's own errorformat every
                                           located line is valid with its file
                                           and line; with the README's
                                           errorformat also its type (e, w, n),
                                           and a message without a line is valid
  editors_test.py emacs EMACS BRELT        compilation-mode finds file, line
                                           and type (2 error, 1 warning, 0 note)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCES = {
    "bad.c": b"void main() { if (x) int y; }\n",
    "src/warn.c": b"int i;\nvoid f()\n{\n  int i;\n  i = 1 @ 2;\n}\nvoid main()\n{\n  f();\n}\n",
    "twice.c": b"int x;\nbool y;\nint x;\n",
    "missing.c": None,  # a file error: no line
}
GNU = re.compile(r"^(?:(?P<file>.+?):(?P<line>\d+)(?::(?P<column>\d+))?|brelt): (?P<severity>error|warning|note): ")


def write_log(brelt, work):
    log = []
    for name, text in SOURCES.items():
        if text is not None:
            os.makedirs(os.path.dirname(os.path.join(work, name)) or work, exist_ok=True)
            with open(os.path.join(work, name), "wb") as f:
                f.write(text)
        proc = subprocess.run([brelt, "--diagnostics-format=gnu", "--check", name], cwd=work,
                              capture_output=True, timeout=60)
        log += proc.stderr.decode().splitlines()
    with open(os.path.join(work, "brelt.log"), "w") as f:
        f.write("\n".join(log) + "\n")
    if not log or log[0] != "bad.c:1:22: error: variable declaration pointless!":
        raise SystemExit(f"unexpected log: {log[:3]}")
    return [GNU.match(line).groupdict() for line in log]


def vim_quickfix(vim, work, errorformat):
    setting = ["-c", errorformat] if errorformat else []
    out = os.path.join(work, "quickfix")
    show = ('call writefile(map(getqflist(), {_, e -> printf("%s|%d|%d|%s", '
            'bufname(e.bufnr), e.lnum, e.valid, e.type)}), "quickfix")')
    subprocess.run([vim, "-es", "-N", "-u", "NONE", "-i", "NONE"] + setting +
                   ["-c", "cfile brelt.log", "-c", show, "-c", "qa!"],
                   cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    with open(out) as f:
        return f.read().splitlines()


def readme_errorformat(readme):
    with open(readme, encoding="utf-8") as f:
        found = [line.strip() for line in f if line.strip().startswith("set errorformat=")]
    if len(found) != 1:
        raise SystemExit(f"README.md: expected one 'set errorformat=' line, found {len(found)}")
    return found[0]


def test_vim(vim, brelt, readme):
    work = tempfile.mkdtemp(prefix="brelt-vim-")
    wrong = []
    try:
        messages = write_log(brelt, work)
        plain = vim_quickfix(vim, work, None)
        typed = vim_quickfix(vim, work, readme_errorformat(readme))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for got_plain, got_typed, m in zip(plain, typed, messages):
        kind = m["severity"][0]
        if m["file"] is not None:
            want = f"{m['file']}|{m['line']}|1"
            if got_plain.rsplit("|", 1)[0] != want:
                wrong.append(f"vim's own errorformat: {got_plain}, expected {want}")
            if got_typed != f"{want}|{kind}":
                wrong.append(f"README errorformat: {got_typed}, expected {want}|{kind}")
        elif got_typed != f"|0|1|{kind}":
            wrong.append(f"README errorformat, a message without a line: {got_typed}")
    if len(plain) != len(messages) or len(typed) != len(messages):
        wrong.append(f"{len(messages)} messages, quickfix lists of {len(plain)} and {len(typed)}")
    return wrong


ELISP = r"""
(progn
 (require 'compile)
 (let ((lines '()))
  (with-current-buffer (get-buffer-create "*brelt*")
    (insert-file-contents "brelt.log")
    (compilation-mode)
    (compilation--ensure-parse (point-max))
    (goto-char (point-min))
    (while (not (eobp))
      (let ((msg (get-text-property (line-beginning-position) 'compilation-message)))
        (push (if msg
                  (let ((loc (compilation--message->loc msg)))
                    (format "%s|%s|%s" (caar (compilation--loc->file-struct loc))
                            (compilation--loc->line loc) (compilation--message->type msg)))
                "none")
              lines))
      (forward-line 1)))
  (princ (mapconcat #'identity (nreverse lines) "\n"))))
"""


def test_emacs(emacs, brelt):
    work = tempfile.mkdtemp(prefix="brelt-emacs-")
    try:
        messages = write_log(brelt, work)
        proc = subprocess.run([emacs, "--batch", "-Q", "--eval", ELISP], cwd=work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    got = proc.stdout.decode().splitlines()
    kinds = {"error": 2, "warning": 1, "note": 0}
    want = [f"{m['file']}|{m['line']}|{kinds[m['severity']]}" if m["file"] else "none" for m in messages]
    if got != want:
        return [f"compilation-mode read\n  {got}\nexpected\n  {want}\n{proc.stderr.decode()[-2000:]}"]
    return []


def main():
    editor, program, brelt = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    wrong = test_vim(program, brelt, sys.argv[4]) if editor == "vim" else test_emacs(program, brelt)
    for problem in wrong:
        print(problem)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
