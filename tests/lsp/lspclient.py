"""A small client of brelt --lsp for the tests: frames, requests, and the
messages that come back, read on a thread so that a server that stops
answering fails the test instead of hanging it."""
import json
import os
import queue
import subprocess
import sys
import threading

# Only a guard against a hang: a test waits this long for a message it
# expects, and never measures anything with it. The sanitizer suite sets a
# longer one (BRELT_TEST_PATIENCE): there a 100 MB document takes a minute on
# a loaded machine.
PATIENCE = float(os.environ.get("BRELT_TEST_PATIENCE", "60"))


def frame(message):
    body = message if isinstance(message, bytes) else json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class server:
    def __init__(self, brelt, limits=None):
        """limits, when given, runs in the child before brelt starts (a
        resource limit, say)."""
        self.proc = subprocess.Popen([brelt, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=limits)
        self.messages = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.nextid = 100

    def _read(self):
        out = self.proc.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    self.messages.put(None)
                    return
                line = line.strip()
                if not line:
                    break
                name, _, value = line.partition(b":")
                if name.lower() == b"content-length":
                    length = int(value)
            body = out.read(length)
            self.messages.put(json.loads(body))

    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        self.write(frame(message))

    def request(self, method, params=None, id=None):
        if id is None:
            self.nextid += 1
            id = self.nextid
        message = {"jsonrpc": "2.0", "id": id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return id

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def receive(self):
        """The next message; None once the server's output has ended."""
        try:
            return self.messages.get(timeout=PATIENCE)
        except queue.Empty:
            raise AssertionError(f"no message from the server within {PATIENCE} s") from None

    def answer(self, id):
        """The response to request id; notifications before it are skipped."""
        while True:
            message = self.receive()
            if message is None:
                raise AssertionError(f"the server ended before it answered request {id}")
            if message.get("id") == id and "method" not in message:
                return message

    def call(self, method, params=None):
        return self.answer(self.request(method, params))

    def initialize(self):
        reply = self.call("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
        self.notify("initialized", {})
        return reply

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen",
                    {"textDocument": {"uri": uri, "languageId": "c", "version": version, "text": text}})

    def diagnostics(self, uri):
        """The next diagnostics published for uri."""
        while True:
            message = self.receive()
            if message is None:
                raise AssertionError("the server ended before it published diagnostics")
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                return message["params"]

    def finish(self):
        """Closes the server's input; its exit status."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the server did not end when its input did") from None


def runeditor(command, work, **variables):
    """Runs an editor's batch session in work, with its home there and the
    given environment variables; shows what it printed. True when it ended
    with status 0."""
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, XDG_DATA_HOME=work, XDG_STATE_HOME=work,
               XDG_CACHE_HOME=work, **variables)
    proc = subprocess.run(command, cwd=work, env=env, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    sys.stdout.write(proc.stdout.decode(errors="replace"))
    sys.stdout.write(proc.stderr.decode(errors="replace"))
    if proc.returncode != 0:
        print(f"{os.path.basename(command[0])} ended with status {proc.returncode}")
    return proc.returncode == 0
