#!/usr/bin/env python3
"""brelt --lsp at the level of its messages: what a faulty or hostile client
sends gets a JSON-RPC error or a clean exit, never a crash or a hang, and the
server goes on answering afterwards.

  jsonrpc_test.py BRELT
"""
import os
import random
import re
import resource
import subprocess
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lspclient  # noqa: E402

URI = "file:///work/prog.c"
GOOD = "int t;\nvoid main()\n{\n  t = 1;\n}\n"

PARSEERROR, INVALIDREQUEST, METHODNOTFOUND, INVALIDPARAMS, INTERNALERROR, NOTINITIALIZED = \
    -32700, -32600, -32601, -32602, -32603, -32002


def errorcode(reply):
    assert "error" in reply, f"an error expected, got {reply}"
    return reply["error"]["code"]


def stillanswers(server):
    """The server is in step: a request gets its own answer."""
    reply = server.call("textDocument/hover", {"textDocument": {"uri": "file:///none"}, "position": {"line": 0, "character": 0}})
    assert errorcode(reply) == INVALIDPARAMS, reply


def nextreply(server):
    """The next message, which must be an answer with a null id (an error
    about a message whose id could not be known)."""
    message = server.receive()
    assert message is not None and "method" not in message and message.get("id") is None, message
    return message


# ---- framing -------------------------------------------------------------

def unframed(body_or_header):
    def case(server):
        server.initialize()
        server.write(body_or_header)
        assert errorcode(nextreply(server)) == PARSEERROR
        stillanswers(server)
    return case


def garbage_before_a_header(server):
    # Bytes that are no header at all, then a message on the same line: the
    # message is still found.
    server.initialize()
    server.write(b"some noise ")
    id = server.request("shutdown")
    assert server.answer(id)["result"] is None


def length_beyond_the_limit(server):
    # Refused as soon as its header is read, not once its bytes are.
    server.initialize()
    server.write(b"Content-Length: 99999999999999\r\n\r\n{}")
    assert errorcode(nextreply(server)) == PARSEERROR
    assert server.finish() == 1


def header_line_too_long(server):
    server.initialize()
    server.write(b"X-Padding: " + b"x" * 200000 + b"\r\n\r\n")
    assert errorcode(nextreply(server)) == PARSEERROR
    stillanswers(server)


# ---- JSON-RPC ------------------------------------------------------------

def bodies(body, code):
    def case(server):
        server.initialize()
        server.write(lspclient.frame(body))
        assert errorcode(nextreply(server)) == code
        stillanswers(server)
    return case


def unknown_method(server):
    server.initialize()
    assert errorcode(server.call("textDocument/formatting", {})) == METHODNOTFOUND
    # An unknown notification gets no answer: the next message is the
    # shutdown's.
    server.notify("$/unknownNotification", {})
    server.notify("workspace/didChangeConfiguration", {"settings": {}})
    id = server.request("shutdown")
    message = server.receive()
    assert message.get("id") == id and message["result"] is None, message


def string_ids_and_responses_from_the_client(server):
    server.initialize()
    # A response to a request the server never sent is ignored.
    server.send({"jsonrpc": "2.0", "id": 7, "result": {}})
    reply = server.answer(server.request("shutdown", id="a-string-id"))
    assert reply["id"] == "a-string-id" and reply["result"] is None


def wrong_parameters(server):
    server.initialize()
    server.open(URI, GOOD)
    server.diagnostics(URI)
    for method, params in (
            ("textDocument/hover", {}),
            ("textDocument/hover", {"textDocument": {"uri": URI}}),
            ("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": "1", "character": 0}}),
            ("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": -1, "character": 0}}),
            ("textDocument/hover", {"textDocument": {"uri": 5}, "position": {"line": 1, "character": 0}}),
            ("textDocument/hover", [1, 2]),
            ("workspace/executeCommand", {"command": "brelt.showTranslation"}),
            ("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": []}),
            ("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [42]}),
            ("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": ["file:///other.c"]}),
            ("workspace/executeCommand", {"command": "brelt.format", "arguments": [URI]}),
    ):
        reply = server.call(method, params)
        assert errorcode(reply) == INVALIDPARAMS, (method, params, reply)
    # Notifications with wrong parameters change nothing and get no answer.
    server.notify("textDocument/didOpen", {"textDocument": {"uri": URI}})
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI}, "contentChanges": [{"text": 5}]})
    server.notify("textDocument/didChange", {"textDocument": {"uri": "file:///never-opened.c"},
                                             "contentChanges": [{"text": "x"}]})
    server.notify("textDocument/didClose", {})
    reply = server.call("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [URI]})
    assert reply["result"]["script"] == "var t integer\nbegin\n  t := 1\nend\n", reply


def out_of_order(server):
    # Before initialize: requests are refused, notifications dropped.
    assert errorcode(server.call("shutdown")) == NOTINITIALIZED
    server.open(URI, GOOD)
    server.initialize()
    reply = server.call("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [URI]})
    assert errorcode(reply) == INVALIDPARAMS, "a document opened before initialize was kept"
    assert errorcode(server.call("initialize", {"capabilities": {}})) == INVALIDREQUEST
    server.open(URI, GOOD)
    server.diagnostics(URI)
    # After shutdown only exit counts.
    assert server.call("shutdown")["result"] is None
    assert errorcode(server.call("textDocument/hover", {"textDocument": {"uri": URI},
                                                        "position": {"line": 0, "character": 0}})) == INVALIDREQUEST
    server.notify("exit")
    assert server.finish() == 0


def exit_without_shutdown(server):
    server.initialize()
    server.notify("exit")
    assert server.finish() == 1


def end_of_input_after_shutdown(server):
    server.initialize()
    server.call("shutdown")
    assert server.finish() == 0


# ---- documents -----------------------------------------------------------

def diagnostics_follow_the_text(server):
    server.initialize()
    server.open(URI, "void main()\n{\n  if x;\n}\n")
    published = server.diagnostics(URI)
    assert published["version"] == 1
    lines = {(d["range"]["start"]["line"], d["severity"], d["code"], d["source"]) for d in published["diagnostics"]}
    assert (2, 1, "ifexpectsparenthesis", "brelt") in lines, published
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                             "contentChanges": [{"text": GOOD}]})
    published = server.diagnostics(URI)
    assert published["diagnostics"] == [] and published["version"] == 2, published
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 3},
                                             "contentChanges": [{"text": "int a;\nvoid f() { int a; }\nvoid main() { }\n"}]})
    (warning,) = server.diagnostics(URI)["diagnostics"]
    assert warning["severity"] == 2 and warning["range"]["start"]["line"] == 1 and "FAIR WARNING" in warning["message"]
    reply = server.call("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [URI]})
    assert reply["result"]["status"] == 0
    server.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    assert server.diagnostics(URI)["diagnostics"] == []


def a_burst_of_changes(server):
    # An open and 15 changes in one write (less than a pipe's atomic size):
    # the server translates once, the last text, and publishes that once.
    server.initialize()
    burst = [{"jsonrpc": "2.0", "method": "textDocument/didOpen",
              "params": {"textDocument": {"uri": URI, "languageId": "c", "version": 0, "text": "if"}}}]
    for version in range(1, 16):
        text = "void main() { x = %d; }\n" % version if version < 15 else "void main() { if x; }\n"
        burst.append({"jsonrpc": "2.0", "method": "textDocument/didChange",
                      "params": {"textDocument": {"uri": URI, "version": version}, "contentChanges": [{"text": text}]}})
    data = b"".join(lspclient.frame(m) for m in burst)
    assert len(data) < 4096, len(data)
    server.write(data)
    id = server.request("shutdown")
    published = []
    while True:
        message = server.receive()
        if message.get("id") == id:
            break
        published.append(message["params"])
    assert len(published) == 1 and published[0]["version"] == 15, published
    assert [d["code"] for d in published[0]["diagnostics"]] == ["ifexpectsparenthesis", "unexpectedtoken"]


def failed_translation_and_hover(server):
    server.initialize()
    server.open(URI, "void main()\n{\n  x = 1;\n")
    (failure,) = server.diagnostics(URI)["diagnostics"]
    # The source ends inside main: reported on the line after its end,
    # kept inside the document.
    assert failure["code"] == "failureparsing" and failure["range"]["start"]["line"] == 3, failure
    reply = server.call("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [{"uri": URI}]})
    assert reply["result"] == {"uri": URI, "status": 1, "script": None, "lines": None}, reply
    hover = server.call("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": 2, "character": 0}})
    assert hover["result"] is None
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                             "contentChanges": [{"text": "int i;\nvoid main()\n{\n  for (i = 0; i < 2; i++) i = i;\n}\n"}]})
    server.diagnostics(URI)
    hover = server.call("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": 3, "character": 0}})
    assert hover["result"]["contents"]["value"] == \
        "```qsc\n  i := 0\n  while i < 2\n    i := i\n    i := i + 1\n  wend\n```", hover
    hover = server.call("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": 40, "character": 0}})
    assert hover["result"] is None


def a_100_mb_document(server):
    # Statements to 100 MB, then a stray character on the last line: the
    # diagnostic names that line, and the server answers afterwards.
    statement = "  t = t + 1;\n"
    count = (100 << 20) // len(statement)
    text = "int t;\nvoid main()\n{\n" + statement * count + "  t = 2 @;\n}\n"
    server.initialize()
    server.open(URI, text)
    (stray,) = server.diagnostics(URI)["diagnostics"]
    assert stray["code"] == "straycharacter" and stray["range"]["start"]["line"] == count + 3, stray
    hover = server.call("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": count + 3, "character": 0}})
    assert hover["result"]["contents"]["value"] == "```qsc\n  t := 2\n```", hover
    server.call("shutdown")
    assert server.finish() == 0


def many_messages(server):
    # A binary file gives a message per byte; the client gets a bounded list.
    server.initialize()
    server.open(URI, "@" * 5000)
    published = server.diagnostics(URI)["diagnostics"]
    assert len(published) == 1001 and "more messages not shown" in published[-1]["message"], len(published)
    stillanswers(server)


# ---- the text as the client edits it ---------------------------------------

def protocolposition(text, index):
    """The protocol's place of text[index]: lines end at LF, CRLF and a lone
    CR; characters are UTF-16 units."""
    before = text[:index]
    starts = [m.end() for m in re.finditer(r"\r\n|\r|\n", before)]
    start = starts[-1] if starts else 0
    return {"line": len(starts), "character": len(before[start:].encode("utf-16-le")) // 2}


def translation(server):
    return server.call("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [URI]})["result"]


def clitranslation(brelt, text):
    proc = subprocess.run([brelt, "-o", "-", "-"], input=text.encode(), capture_output=True)
    return proc.returncode, proc.stdout.decode() if proc.returncode == 0 else None


def range_edits(server):
    # Random edits of ranges, each as the client would send it: inside the
    # strings (letters, non-ASCII of two and four UTF-8 bytes), and line
    # breaks of every kind between the statements. The server's translation
    # is always the command line's of the client's text.
    brelt = server.proc.args[0]
    assert server.initialize()["result"]["capabilities"]["textDocumentSync"]["change"] == 2
    text = "string s;\nvoid main()\n{\n" + "".join('  s = "line %d";\r\n' % i for i in range(8)) + "}\n"
    server.open(URI, text)
    server.diagnostics(URI)
    pick = random.Random(30)
    alphabet = "abcé😀 "
    for version in range(2, 202):
        changes = []
        for _ in range(pick.randint(1, 3)):
            if pick.random() < 0.8:
                content = pick.choice([m.span(1) for m in re.finditer(r'"([^"]*)"', text)])
                start = pick.randint(*content)
                end = pick.randint(start, content[1])
                new = "".join(pick.choice(alphabet) for _ in range(pick.randint(0, 3)))
            else:
                start = end = pick.choice([m.end() for m in re.finditer(";", text)])
                new = pick.choice(["\r", "\n", "\r\n", ""])
                if text[end:end + 1] in "\r\n" and pick.random() < 0.5:
                    end += 2 if text[end:end + 2] == "\r\n" else 1
                    new = ""
            changes.append({"range": {"start": protocolposition(text, start), "end": protocolposition(text, end)},
                            "text": new})
            text = text[:start] + new + text[end:]
        server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": version},
                                                 "contentChanges": changes})
        if version % 40 == 0:
            got = translation(server)
            assert (got["status"], got["script"]) == clitranslation(brelt, text), (version, repr(text))
    # A change that cannot be applied is refused, and the client is told.
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 300}, "contentChanges": [
        {"range": {"start": {"line": 2, "character": 0}, "end": {"line": 1, "character": 0}}, "text": "x"}]})
    while True:
        message = server.receive()
        if message.get("method") == "window/logMessage":
            break
    assert message["params"]["type"] == 1 and "refused" in message["params"]["message"], message


def line_breaks_as_the_protocol_counts_them(server):
    # A lone CR ends a line for the client, not for the translator: the
    # diagnostic and the hover are on the client's lines all the same.
    server.initialize()
    server.open(URI, "int a;\rint t;\r\nvoid main()\n{\r\n  if x;\n  t = 1;\n}\n")
    (failure, unexpected) = server.diagnostics(URI)["diagnostics"]
    assert failure["range"] == span(4, 5, 6), failure
    # Lone CRs alone, and characters of two and four bytes before the place
    # (one and two UTF-16 units).
    server.open(URI, "string s;\rvoid main()\r{\r  s = \"é😀\"; if x;\r}\r", version=3)
    (failure, unexpected) = server.diagnostics(URI)["diagnostics"]
    assert failure["range"] == span(3, 16, 17), failure
    server.open(URI, "int t;\r\rvoid main()\n{\n  t = 1;\n}\n", version=2)
    assert server.diagnostics(URI)["diagnostics"] == []
    hover = server.call("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": 4, "character": 0}})
    assert hover["result"]["contents"]["value"] == "```qsc\n  t := 1\n```", hover


def diagnostics_while_input_keeps_coming(server):
    # Changes without a pause, so that input always waits: the diagnostics
    # of one of them come while the stream goes on.
    server.initialize()
    text = "int t;\nvoid main()\n{\n" + "  t = t + 1;\n" * 50000 + "}\n"
    published = threading.Event()
    stop = time.monotonic() + lspclient.PATIENCE

    def stream():
        version = 0
        while not published.is_set() and time.monotonic() < stop:
            version += 1
            server.notify("textDocument/didChange" if version > 1 else "textDocument/didOpen",
                          {"textDocument": {"uri": URI, "version": version, "text": text},
                           "contentChanges": [{"text": text}]})
    writer = threading.Thread(target=stream)
    writer.start()
    try:
        server.diagnostics(URI)
    finally:
        published.set()
        writer.join()
    assert time.monotonic() < stop, "no diagnostics while the changes came"
    stillanswers(server)


def a_dump_after_a_message(server):
    # The dump after a second declaration is no diagnostic, nor is the line
    # that introduces it.
    server.initialize()
    server.open(URI, "int x;\nint x;\nvoid main() { }\n")
    (twice,) = server.diagnostics(URI)["diagnostics"]
    assert twice["message"] == "multiple declarations of variable: x inside same scope", twice


# ---- names ---------------------------------------------------------------

NAMES = """int count, total[4];
int twice(int n)
{
  int count;
  count = n + n;
  return count;
}
void main()
{
  count = twice(2);
  total[1] = count;
}
int Twice_;
"""


def at(line, character, **more):
    return dict({"textDocument": {"uri": URI}, "position": {"line": line, "character": character}}, **more)


def span(line, start, end):
    return {"start": {"line": line, "character": start}, "end": {"line": line, "character": end}}


def names(server):
    # A local shadows the global inside its function only; each use is found
    # from its declaration and back, and a rename changes exactly those.
    server.initialize()
    server.open(URI, NAMES)
    server.diagnostics(URI)
    local, glob = span(3, 6, 11), span(0, 4, 9)
    for (line, character), declared in (((4, 3), local), ((5, 10), local), ((9, 3), glob), ((10, 14), glob),
                                        ((9, 11), span(1, 4, 9)), ((1, 14), span(1, 14, 15))):
        reply = server.call("textDocument/definition", at(line, character))["result"]
        assert reply == {"uri": URI, "range": declared}, (line, character, reply)
    assert server.call("textDocument/definition", at(4, 8))["result"] is None  # off a name
    uses = server.call("textDocument/references", at(0, 5, context={"includeDeclaration": False}))["result"]
    assert [u["range"] for u in uses] == [span(9, 2, 7), span(10, 13, 18)], uses
    hover = server.call("textDocument/hover", at(3, 7))["result"]["contents"]["value"]
    assert hover.startswith("```c\nint count\n```\nlocal variable of twice; in the script `count_`\n"), hover
    outline = server.call("textDocument/documentSymbol", {"textDocument": {"uri": URI}})["result"]
    assert [(s["name"], s["kind"], [c["name"] for c in s.get("children", [])]) for s in outline] == [
        ("count", 13, []), ("total", 13, []), ("twice", 12, ["n", "count"]), ("main", 12, []),
        ("Twice_", 13, [])], outline
    assert outline[1]["detail"] == "int[4]" and outline[2]["children"][1]["detail"] == "int, in the script count_"
    hints = server.call("textDocument/inlayHint", {"textDocument": {"uri": URI}, "range": span(0, 0, 0) | {
        "end": {"line": 20, "character": 0}}})["result"]
    assert [(h["position"]["line"], h["label"]) for h in hints] == [(3, "→ count_"), (4, "→ count_"), (5, "→ count_")]
    edit = server.call("textDocument/rename", at(10, 15, newName="sum"))["result"]
    assert [e["range"] for e in edit["changes"][URI]] == [glob, span(9, 2, 7), span(10, 13, 18)], edit
    for newname, why in (("total", "the name of the global variable"), ("TWICE", "the name of the function"),
                         ("twice_", "the name of the global variable Twice_"), ("int", "a keyword"),
                         ("2x", "not a name")):
        reply = server.call("textDocument/rename", at(0, 5, newName=newname))
        assert reply["error"]["code"] == -32803 and why.split(" Twice_")[0] in reply["error"]["message"], reply
    assert "main" in server.call("textDocument/rename", at(7, 6, newName="start"))["error"]["message"]


def quick_fixes(server):
    # Each message with a mechanical repair offers it; applied, the message
    # goes. A second declaration points to the first.
    server.initialize()
    for text, title, fixed in (
            ("int x;\nvoid main()\n{\n  x += 2;\n}\n", "Replace '+= 2' with '= x + 2'",
             "int x;\nvoid main()\n{\n  x = x + 2;\n}\n"),
            ("int main()\n{\n}\n", "Make main void", "void main()\n{\n}\n"),
            ("void main(int a, int b)\n{\n}\n", "Drop main's parameters", "void main()\n{\n}\n"),
            ("void main()\n{\n  int x;\n  x = 1 @;\n}\n", "Remove the stray character",
             "void main()\n{\n  int x;\n  x = 1 ;\n}\n"),
            ("int t;\nvoid f()\n{\n  int t;\n  t = 1;\n}\nvoid main() { }\n",
             "Rename t to t_, as the script names it", "int t;\nvoid f()\n{\n  int t_;\n  t_ = 1;\n}\nvoid main() { }\n")):
        server.open(URI, text)
        assert server.diagnostics(URI)["diagnostics"]
        actions = server.call("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": span(0, 0, 0) | {
            "end": {"line": 9, "character": 0}}, "context": {"diagnostics": []}})["result"]
        (action,) = [a for a in actions if a["title"] == title] or [actions]
        assert action["kind"] == "quickfix" and action["diagnostics"], action
        edits = action["edit"]["changes"][URI]
        after = text
        for e in sorted(edits, key=lambda e: (e["range"]["start"]["line"], e["range"]["start"]["character"]),
                        reverse=True):
            lines = after.split("\n")
            start, end = e["range"]["start"], e["range"]["end"]
            offset = lambda p: sum(len(line) + 1 for line in lines[:p["line"]]) + p["character"]  # noqa: E731
            after = after[:offset(start)] + e["newText"] + after[offset(end):]
        assert after == fixed, (title, after)
        server.open(URI, after)
        assert server.diagnostics(URI)["diagnostics"] == [], title
    server.open(URI, "void main()\n{\n  int y;\n  int y;\n}\n")
    (twice,) = server.diagnostics(URI)["diagnostics"]
    assert twice["relatedInformation"] == [{"location": {"uri": URI, "range": span(2, 6, 7)},
                                            "message": "first declared here"}], twice


def the_script_live(server):
    # Asked for at initialize: the script after every translation, and the
    # map both ways.
    server.call("initialize", {"capabilities": {}, "initializationOptions": {"scriptUpdates": True}})
    server.notify("initialized", {})
    text = "int t;\r\nvoid main()\r\n{\r\n  t = 1;\r\n  t = t\r\n    + 2;\r\n}\r\n"
    server.open(URI, text)
    while True:
        message = server.receive()
        if message.get("method") == "brelt/script":
            break
    live = message["params"]
    assert (live["uri"], live["version"], live["status"]) == (URI, 1, 0), live
    assert (0, live["script"]) == clitranslation(server.proc.args[0], text), live
    lines = live["script"].split("\n")
    k = lines.index("  t := t + 2")
    back = server.call("brelt/sourceRange", {"textDocument": {"uri": URI}, "line": k})["result"]
    assert back == {"uri": URI, "range": span(4, 0, 7)}, back
    assert server.call("brelt/sourceRange", {"textDocument": {"uri": URI}, "line": 99})["result"] is None
    assert server.call("brelt/scriptLines", at(4, 2))["result"] == {"lines": [k]}
    assert server.call("brelt/scriptLines", at(5, 0))["result"] == {"lines": []}
    server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                             "contentChanges": [{"text": "void main() { if x; }"}]})
    while True:
        message = server.receive()
        if message.get("method") == "brelt/script":
            break
    assert message["params"] == {"uri": URI, "version": 2, "status": 1, "script": None, "lines": None}


# ---- a client that asks too much ------------------------------------------

class skipped(Exception):
    """A case that cannot run here; the text says why."""


def nestedvalue(depth):
    return b"[" * depth + b"]" * depth


def deep_client_values(server):
    # Values nested far deeper than any stack would take if the server
    # walked them recursively (to copy one, or to quote it in an error).
    server.initialize()
    deep = nestedvalue(70000)
    for params, code in (
            (b'{"command":' + deep + b'}', INVALIDPARAMS),
            (b'{"command":"brelt.showTranslation","arguments":[' + deep + b']}', INVALIDPARAMS),
            (b'{"command":"brelt.showTranslation","arguments":' + deep + b'}', INVALIDPARAMS)):
        server.write(lspclient.frame(b'{"jsonrpc":"2.0","id":7,"method":"workspace/executeCommand","params":' +
                                     params + b'}'))
        assert errorcode(server.answer(7)) == code, params[:40]
    server.write(lspclient.frame(b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
                                 b'{"uri":"' + URI.encode() + b'","text":"void main() { }","version":' + deep + b'}}}'))
    published = server.diagnostics(URI)
    assert published["diagnostics"] == [] and "version" not in published, published
    server.write(lspclient.frame(b'{"jsonrpc":"2.0","id":8,"method":"no/such","params":' + deep + b'}'))
    assert errorcode(server.answer(8)) == METHODNOTFOUND
    stillanswers(server)


def stacklimit(size):
    def limit():
        resource.setrlimit(resource.RLIMIT_STACK, (size, size))
    return limit


def memorylimit(size):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return limit


def startsunder(brelt, limit):
    """Whether brelt runs at all under limit: a sanitizer build reserves
    terabytes of address space up front and does not."""
    return subprocess.run([brelt, "--version"], capture_output=True, preexec_fn=limit).returncode == 0


def nested(depth):
    return "void main()\n{\n  int x;\n" + "if (x) {\n" * depth + "x = 1;\n" + "}\n" * depth + "}\n"


def a_small_stack(server):
    # Under a 64 KB stack (bash's ulimit -s 64) the server runs, and takes
    # the deepest nesting the command line takes.
    server.initialize()
    server.open(URI, nested(999))
    assert server.diagnostics(URI)["diagnostics"] == []
    reply = server.call("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [URI]})
    assert reply["result"]["status"] == 0 and reply["result"]["script"].count("endif") == 999
    server.open(URI, nested(1000), version=2)
    deepest = server.diagnostics(URI)["diagnostics"]
    assert deepest[0]["code"] == "nestedtoodeeply", deepest
    assert server.call("shutdown")["result"] is None
    assert server.finish() == 0


def a_document_beyond_the_memory(server):
    # 40 MB under a 200 MB address space: whatever the memory allows, the
    # client gets an answer (the translation's, diagnostics that say memory
    # ran out, or an error when even the message could not be read) and the
    # server goes on.
    if not startsunder(server.proc.args[0], memorylimit(200000 << 10)):
        raise skipped("brelt does not start under a 200 MB address space (a sanitizer build)")
    statement = "  t = t + 1;\n"
    text = "int t;\nvoid main()\n{\n" + statement * ((40 << 20) // len(statement)) + "}\n"
    server.initialize()
    server.open(URI, text)
    answer = server.receive()
    assert answer is not None, "the server ended"
    if "error" in answer:
        assert answer["error"]["code"] == INTERNALERROR and answer["id"] is None, answer
    else:
        assert all(d["code"] == "outofmemory" for d in answer["params"]["diagnostics"]), answer
    server.open(URI, GOOD, version=2)
    assert server.diagnostics(URI)["diagnostics"] == []
    reply = server.call("workspace/executeCommand", {"command": "brelt.showTranslation", "arguments": [URI]})
    assert reply["result"]["status"] == 0, reply
    assert server.call("shutdown")["result"] is None
    assert server.finish() == 0


def memoryof(server, field):
    """A figure of the server's memory from /proc, in KiB: VmHWM (the peak)
    or VmRSS (now)."""
    with open(f"/proc/{server.proc.pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise skipped(f"no {field} in /proc")


def stray_characters_in_bounded_memory(server):
    # 8 MiB of stray characters, a message each (and one that there is no
    # main): the server keeps only what
    # it publishes, and gives the document's memory back when it closes.
    if not startsunder(server.proc.args[0], memorylimit(1 << 30)):
        raise skipped("a sanitizer build's memory figures are its own")
    server.initialize()
    stillanswers(server)
    before = memoryof(server, "VmRSS")
    server.open(URI, "@" * (8 << 20))
    published = server.diagnostics(URI)["diagnostics"]
    # The translation itself says at most 10,000 warnings, the missing main
    # and the count of the warnings it did not say, which is kept.
    assert len(published) == 1002 and published[-1]["message"] == "%d more messages not shown" % (10000 + 1 - 1000), \
        published[-1]
    assert published[-2]["code"] == "warningsnotprinted" and \
        published[-2]["message"].startswith("%d more warnings not printed" % ((8 << 20) - 10000)), published[-2]
    peak = memoryof(server, "VmHWM")
    assert peak < 50 << 10, f"the server's peak was {peak} KiB"
    server.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    assert server.diagnostics(URI)["diagnostics"] == []
    after = memoryof(server, "VmRSS")
    assert after < before + (4 << 10), f"{after} KiB after the close, {before} KiB before the open"


# ---- a client that goes away ---------------------------------------------

def closed_inside(data):
    def case(server):
        server.initialize()
        server.write(data)
        assert server.finish() == 1
    return case


def reader_gone(server):
    # A client whose end of the server's output is closed: the server's
    # first answer fails, and it ends.
    server.finish()
    read, write = os.pipe()
    os.close(read)
    proc = subprocess.Popen([server.proc.args[0], "--lsp"], stdin=subprocess.PIPE, stdout=write)
    os.close(write)
    try:
        proc.stdin.write(lspclient.frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}}))
        proc.stdin.flush()
    except BrokenPipeError:
        pass
    code = proc.wait(timeout=lspclient.PATIENCE)
    assert code == 1, code


CASES = [
    ("a header without Content-Length", unframed(b"Content-Type: application/json\r\n\r\n")),
    ("a Content-Length that is not a number", unframed(b"Content-Length: twelve\r\n\r\n")),
    ("two different Content-Length fields", unframed(b"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}")),
    ("garbage before a header", garbage_before_a_header),
    ("a header line of 200 KB", header_line_too_long),
    ("a Content-Length beyond what is taken, then the end", length_beyond_the_limit),
    ("a body that is not JSON", bodies(b"{\"jsonrpc\": \"2.0\", \"id\": 1, ", PARSEERROR)),
    ("a body that is not UTF-8", bodies(b"{\"jsonrpc\":\"2.0\",\"method\":\"\xff\"}", PARSEERROR)),
    ("an empty body", bodies(b"", PARSEERROR)),
    ("a JSON array", bodies(b"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"shutdown\"}]", INVALIDREQUEST)),
    ("a JSON number", bodies(b"42", INVALIDREQUEST)),
    ("an object id", bodies(b"{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"shutdown\"}", INVALIDREQUEST)),
    ("no method and no result", bodies(b"{\"jsonrpc\":\"2.0\"}", INVALIDREQUEST)),
    ("unknown methods", unknown_method),
    ("string ids, and responses from the client", string_ids_and_responses_from_the_client),
    ("wrong parameters", wrong_parameters),
    ("requests out of order", out_of_order),
    ("exit without shutdown", exit_without_shutdown),
    ("the end of input after shutdown", end_of_input_after_shutdown),
    ("diagnostics follow the text", diagnostics_follow_the_text),
    ("a failed translation, and hovers", failed_translation_and_hover),
    ("a burst of changes is translated once", a_burst_of_changes),
    ("a 100 MB document", a_100_mb_document),
    ("5000 messages", many_messages),
    ("range edits", range_edits),
    ("line breaks as the protocol counts them", line_breaks_as_the_protocol_counts_them),
    ("diagnostics while input keeps coming", diagnostics_while_input_keeps_coming),
    ("a dump after a message", a_dump_after_a_message),
    ("names: definition, references, hover, outline, hints, rename", names),
    ("quick fixes, and the first declaration", quick_fixes),
    ("the script live", the_script_live),
    ("client values nested 70,000 deep", deep_client_values),
    ("a 64 KB stack", a_small_stack, stacklimit(64 << 10)),
    ("40 MB under a 200 MB address space", a_document_beyond_the_memory, memorylimit(200000 << 10)),
    ("8 MiB of stray characters", stray_characters_in_bounded_memory),
    ("the pipe closed inside a header", closed_inside(b"Content-Len")),
    ("the pipe closed inside a body", closed_inside(b"Content-Length: 100\r\n\r\n{\"jsonrpc\"")),
    ("the client stops reading", reader_gone),
]


def main():
    brelt = os.path.abspath(sys.argv[1])
    failed = 0
    for name, case, *limits in CASES:
        server = lspclient.server(brelt, *limits)
        try:
            case(server)
            server.finish()
            if server.proc.returncode < 0:
                raise AssertionError(f"the server was killed by signal {-server.proc.returncode}")
            print(f"ok   {name}")
        except skipped as reason:
            print(f"skip {name}: {reason}")
            server.proc.kill()
            server.proc.wait()
        except Exception:  # noqa: BLE001 - every failure is reported
            failed += 1
            print(f"FAIL {name}")
            traceback.print_exc(file=sys.stdout)
            server.proc.kill()
            server.proc.wait()
    print(f"{len(CASES)} cases, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
