#!/usr/bin/env python3
"""Checks that man/brelt.1 documents every message brelt can print.

The messages are the rows of the program's message table,
src/base/messages.def, so a message added to the code without a word in the
manual fails here. Each line of each one must appear in the roff source
(escapes removed) or in the page as groff renders it, and its code (the row's
name) must be listed under its severity in DIAGNOSTICS FORMATS. The page must
also format without a single groff warning.

  manpage_test.py SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys

ROW = re.compile(r'^(?:MESSAGE\((\w+),\s*(out|err)|CHECK\((\w+)),\s*(error|warning|note),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)(?:,\s*dump)?\)\s*$',
                 re.M)


def rowparts(row):
    """The name, the severity and the format of a MESSAGE or a CHECK row."""
    return row.group(1) or row.group(3), row.group(4), row.group(5)
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
CONVERSION = re.compile(r'%[-+ #0]*(?:\*|\d+)?(?:\.(?:\*|\d+))?[a-z]')
C_ESCAPE = re.compile(r'\\(.)')
ROFF_ESCAPES = [
    (re.compile(r'\\f(?:\[[^]]*\]|\(..|.)'), ''),  # font changes
    (re.compile(r'\\\((aq)'), "'"),
    (re.compile(r'\\\((dq|lq|rq)'), '"'),
    (re.compile(r'\\[-e]'), lambda m: '-' if m.group(0) == '\\-' else '\\'),
    (re.compile(r'\\[&%|^c]'), ''),
    (re.compile(r'\\ '), ' '),
]
RENDERED = {'\u2010': '-', '\u2212': '-', '\u2018': "'", '\u2019': "'",
            '\u201c': '"', '\u201d': '"'}


def messages(source_dir):
    """Every message line of the table (conversions kept), with the name of its row."""
    found = {}
    with open(os.path.join(source_dir, 'src', 'base', 'messages.def'), encoding='utf-8') as f:
        table = f.read()
    for row in ROW.finditer(table):
        name, _, form = rowparts(row)
        text = ''.join(LITERAL.findall(form))
        text = C_ESCAPE.sub(lambda m: '\n' if m.group(1) == 'n' else m.group(1), text)
        for line in text.split('\n'):
            line = re.sub(r'^%d:%d: (?:warning|note): ', '', line)
            line = re.sub(r'^%d: ', '', line).strip()
            # Lines made of conversions and punctuation only (the dumps'
            # "%s -- %s %d %s") say nothing a reader could look up.
            if re.search(r'[A-Za-z]', CONVERSION.sub('', line)):
                found.setdefault(line, 'messages.def: ' + name)
    return found


def severities(source_dir):
    """The codes of the table by severity."""
    with open(os.path.join(source_dir, 'src', 'base', 'messages.def'), encoding='utf-8') as f:
        table = f.read()
    found = {}
    for row in ROW.finditer(table):
        name, level, _ = rowparts(row)
        found.setdefault(level, set()).add(name)
    return found


def listed_severities(page):
    """The codes the page lists under each severity in DIAGNOSTICS FORMATS."""
    with open(page, encoding='utf-8') as f:
        text = f.read()
    part = text.split('.SH "DIAGNOSTICS FORMATS"', 1)[-1].split('\n.SH ', 1)[0]
    listed = {}
    for level, body in re.findall(r'^\.TP\n\.B (error|warning|note)\n(.*?)(?=^\.(?:TP|PP|SS|SH|hy)\b)',
                                  part, re.M | re.S):
        body = re.sub(r'^\..*$', '', body, flags=re.M)  # requests such as .BR --version
        listed[level] = set(re.findall(r'\b[a-z]+\b', body))
    return listed


def pattern(message):
    """A regex for the message: conversions match any short run, white space any white space."""
    parts = []
    for piece in CONVERSION.split(message):
        parts.append(r'\s+'.join(re.escape(word) for word in piece.split()))
    return re.compile(r'.{0,40}?'.join(parts))


def flatten(text):
    return ' '.join(text.split())


def roff_text(page):
    with open(page, encoding='utf-8') as f:
        text = f.read()
    for escape, replacement in ROFF_ESCAPES:
        text = escape.sub(replacement, text)
    return flatten(text)


def rendered_text(page):
    out = subprocess.run(['groff', '-man', '-Tutf8', '-rLL=200n', '-P-c', '-P-b', '-P-u', page],
                         capture_output=True, check=True).stdout.decode('utf-8')
    for fancy, plain in RENDERED.items():
        out = out.replace(fancy, plain)
    return flatten(re.sub(r'-\n\s*', '', out))  # words hyphenated at a line end


def main():
    source_dir = sys.argv[1]
    page = os.path.join(source_dir, 'man', 'brelt.1')
    if shutil.which('groff') is None:
        print('groff is missing: install the Debian package groff-base')
        return 1
    failures = 0

    warnings = subprocess.run(['groff', '-man', '-ww', '-z', page], capture_output=True)
    if warnings.returncode or warnings.stdout or warnings.stderr:
        print('groff -man -ww -z reports:')
        print((warnings.stdout + warnings.stderr).decode('utf-8', 'replace'))
        failures += 1

    found = messages(source_dir)
    if len(found) < 20:
        print(f'only {len(found)} messages found in the table: is the extraction still right?')
        return 1
    documented = [roff_text(page), rendered_text(page)]
    for message, path in found.items():
        regex = pattern(message)
        if not any(regex.search(text) for text in documented):
            print(f'{path}: not in man/brelt.1: {message!r}')
            failures += 1
    listed = listed_severities(page)
    for level, codes in severities(source_dir).items():
        for code in sorted(codes - listed.get(level, set())):
            print(f'messages.def: {code} ({level}) is not listed under {level} in DIAGNOSTICS FORMATS')
            failures += 1
        for other, others in listed.items():
            for code in sorted(codes & others) if other != level else []:
                print(f'man/brelt.1: {code} is listed under {other}, but it is a {level}')
                failures += 1
    print(f'{len(found)} messages checked, {failures} problems')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
