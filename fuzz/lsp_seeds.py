#!/usr/bin/env python3
"""Seed sessions for the language server's fuzz target: for each source
given, a client's whole session (initialize, the document opened, edited by
range and by whole text, every request the server answers, closed, shutdown
and exit), framed as the server reads it.

  lsp_seeds.py OUTFOLDER SOURCE...
"""
import json
import os
import sys

URI = "file:///fuzz/prog.c"


def session(text):
    at = {"textDocument": {"uri": URI}, "position": {"line": 2, "character": 3}}
    everywhere = {"start": {"line": 0, "character": 0}, "end": {"line": 99, "character": 0}}
    messages = [
        ("initialize", {"processId": None, "rootUri": None, "capabilities": {}}),
        ("initialized", {}),
        ("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "c", "version": 1, "text": text}}),
        ("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [
            {"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 2}}, "text": "x\r\n"}]}),
        ("textDocument/hover", at),
        ("textDocument/definition", at),
        ("textDocument/references", dict(at, context={"includeDeclaration": True})),
        ("textDocument/documentSymbol", {"textDocument": {"uri": URI}}),
        ("textDocument/inlayHint", {"textDocument": {"uri": URI}, "range": everywhere}),
        ("textDocument/rename", dict(at, newName="renamed")),
        ("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [URI]}),
        ("textDocument/didChange", {"textDocument": {"uri": URI, "version": 3}, "contentChanges": [{"text": text}]}),
        ("textDocument/hover", at),
        ("textDocument/didClose", {"textDocument": {"uri": URI}}),
        ("shutdown", None),
        ("exit", None),
    ]
    framed = b""
    for number, (method, params) in enumerate(messages):
        message = {"jsonrpc": "2.0", "method": method}
        if not method.startswith(("textDocument/did", "initialized", "exit")):
            message["id"] = number
        if params is not None:
            message["params"] = params
        body = json.dumps(message).encode()
        framed += b"Content-Length: %d\r\n\r\n" % len(body) + body
    return framed


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for number, path in enumerate(sys.argv[2:]):
        with open(path, "rb") as f:
            text = f.read(4000).decode(errors="replace")
        with open(os.path.join(out, str(number)), "wb") as f:
            f.write(session(text))


if __name__ == "__main__":
    main()
