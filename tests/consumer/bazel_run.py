#!/usr/bin/env python3
"""Builds the consumer project (project/) with Bazel and brelt's rule.

  bazel_run.py --bazel BAZEL --cmake CMAKE --install BUILDDIR
        installs BUILDDIR (cmake --install) into a temporary prefix and uses that
  bazel_run.py --bazel BAZEL --prefix PREFIX
        uses the brelt already installed under PREFIX (/usr for the .deb)

The project's WORKSPACE is the README's recipe (local_repository @brelt in
/usr/share/brelt/bazel); the test points @brelt at PREFIX's copy with
--override_repository. The project is copied to a temporary folder and made
read-only, and built with --spawn_strategy=sandboxed, no network and
nothing from outside. Bazel's execution log says, for every brelt action:
where it ran, what it was given and whether a cache answered it. Then:

  1. every script is as in expected/ (the scripts the CMake build makes),
     each made in Bazel's sandbox from its source and brelt alone, with no
     environment and with --diagnostics-format=gnu, and written to the disk
     cache;
  2. after bazel clean, with --disk_cache, every script is a cache hit;
  3. with an HTTP cache on 127.0.0.1 (a few lines of http.server: GET, PUT
     and HEAD on /ac/ and /cas/), a build after bazel clean fills it, and a
     second, clean output base gets every script from it;
  4. the source folder is as it was, and a change to one source then runs
     that source's action alone.
"""
import argparse
import http.server
import json
import os
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
from readonlytree import Failed, setwritable  # noqa: E402
from run import (SOURCES, TOUCHED, TOUCHEDSCRIPT, checkunchanged, expected, prefixmain,  # noqa: E402
                 readonlycopy)

BRELT_TOOL = "external/brelt/brelt"  # where the rule's brelt lies in the execution root


class Cache(http.server.BaseHTTPRequestHandler):
    """Bazel's HTTP cache protocol: GET and PUT of /ac/HASH and /cas/HASH."""
    protocol_version = "HTTP/1.1"
    store = {}
    counts = {"GET hit": 0, "GET miss": 0, "PUT": 0}

    def do_GET(self, body=True):
        found = self.store.get(self.path)
        self.counts["GET hit" if found is not None else "GET miss"] += 1
        self.send_response(200 if found is not None else 404)
        self.send_header("Content-Length", str(len(found or b"")))
        self.end_headers()
        if body and found:
            self.wfile.write(found)

    def do_HEAD(self):
        self.do_GET(body=False)

    def do_PUT(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                data += self.rfile.read(size)
                self.rfile.readline()
                if size == 0:
                    break
        else:
            data = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.store[self.path] = data
        self.counts["PUT"] += 1
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def readlog(path):
    """The spawns of an execution log (JSON objects one after another)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    decoder, spawns, at = json.JSONDecoder(), [], 0
    while text[at:].strip():
        spawn, end = decoder.raw_decode(text, at + len(text[at:]) - len(text[at:].lstrip()))
        spawns.append(spawn)
        at = end
    return spawns


def scriptname(output):
    return output.split("/bin/", 1)[1]


class Bazel:
    def __init__(self, bazel, work, source, repository):
        self.bazel, self.work, self.source, self.repository = bazel, work, source, repository
        self.bases, self.builds = [], 0

    def run(self, base, *args):
        if base not in self.bases:
            self.bases.append(base)
        command = [self.bazel, "--nohome_rc", f"--output_user_root={self.work}/root",
                   f"--output_base={self.work}/{base}", "--max_idle_secs=60", *args]
        proc = subprocess.run(command, cwd=self.source, capture_output=True, text=True, timeout=600)
        self.output = proc.stdout + proc.stderr
        if proc.returncode != 0:
            tail = "\n".join((proc.stdout + proc.stderr).splitlines()[-40:])
            raise Failed(f"{' '.join(command)}: status {proc.returncode}\n{tail}")

    def build(self, base, *flags, want=tuple(SOURCES)):
        """Builds everything; the brelt spawns of the execution log, by script,
        which must be those of the scripts in want."""
        self.builds += 1
        log = os.path.join(self.work, f"execution-{self.builds}.json")
        self.run(base, "build", "--spawn_strategy=sandboxed", f"--override_repository=brelt={self.repository}",
                 "--symlink_prefix=/", f"--execution_log_json_file={log}", *flags, "//...")
        spawns = [spawn for spawn in readlog(log) if spawn.get("mnemonic") == "Brelt"]
        byscript = {scriptname(spawn["listedOutputs"][0]): spawn for spawn in spawns}
        if sorted(byscript) != sorted(want) or len(spawns) != len(want):
            raise Failed(f"the build ran brelt for {sorted(scriptname(s['listedOutputs'][0]) for s in spawns)},"
                         f" expected {sorted(want)}")
        self.checkscripts(base, byscript)
        return byscript

    def checkscripts(self, base, byscript):
        execroot = os.path.join(self.work, base, "execroot", "consumer")
        want = expected()
        for name, spawn in byscript.items():
            with open(os.path.join(execroot, spawn["listedOutputs"][0]), "rb") as f:
                if f.read() != want[name]:
                    raise Failed(f"script {name}: differs from expected/{name}")

    def shutdown(self):
        for base in self.bases:
            try:
                self.run(base, "shutdown")
            except (Failed, subprocess.TimeoutExpired) as failure:
                print(f"note: bazel shutdown of {base}: {failure}")


def checkhits(byscript, what, runners, context=""):
    misses = sorted(name for name, spawn in byscript.items()
                    if not spawn.get("remoteCacheHit") or spawn.get("runner") not in runners)
    if misses:
        raise Failed(f"{what}: not a cache hit: "
                     + ", ".join(f"{name} ({byscript[name].get('runner')})" for name in misses)
                     + (f"\n{context}" if context else ""))


def consume(bazelpath, prefix, work):
    source, before = readonlycopy(work)
    repository = os.path.join(prefix, "share", "brelt", "bazel")
    brelt = os.path.realpath(os.path.join(prefix, "bin", "brelt"))
    if os.path.realpath(os.path.join(repository, "brelt")) != brelt:
        raise Failed(f"{repository}/brelt does not lead to {brelt}")
    disk = os.path.join(work, "disk-cache")
    bazel = Bazel(bazelpath, work, source, repository)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Cache)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    remote = f"--remote_cache=http://127.0.0.1:{server.server_address[1]}"
    try:
        first = bazel.build("base-1", f"--disk_cache={disk}")
        for name, spawn in first.items():
            origin = SOURCES[name] or "bazel-out/k8-fastbuild/bin/generated.c"
            inputs = sorted(entry["path"] for entry in spawn["inputs"])
            if not spawn.get("runner", "").endswith("-sandbox") or spawn.get("remoteCacheHit"):
                raise Failed(f"{name}: brelt ran in {spawn.get('runner')}, not in Bazel's sandbox")
            if "--diagnostics-format=gnu" not in spawn.get("commandArgs", []):
                raise Failed(f"{name}: brelt ran as {spawn.get('commandArgs')}, without --diagnostics-format=gnu")
            if inputs != sorted([origin, BRELT_TOOL]) or spawn.get("environmentVariables"):
                raise Failed(f"{name}: brelt was given {inputs} and {spawn.get('environmentVariables')},"
                             f" expected only {origin} and brelt")

        bazel.run("base-1", "clean")
        checkhits(bazel.build("base-1", f"--disk_cache={disk}"), "after bazel clean with --disk_cache",
                  # Bazel 4 calls a disk cache hit a remote one, later versions by its name.
                  {"disk cache hit", "remote cache hit"})

        bazel.run("base-1", "clean")
        filled = bazel.build("base-1", remote)
        if any(spawn.get("remoteCacheHit") for spawn in filled.values()) or Cache.counts["PUT"] < len(SOURCES):
            raise Failed(f"the first build against the HTTP cache did not fill it: {Cache.counts}")
        # What Bazel said of its uploads, should a script of the filled cache be missing.
        warnings = [line for line in bazel.output.splitlines() if "WARNING" in line]
        checkhits(bazel.build("base-2", remote), "a second, clean output base with the HTTP cache",
                  {"remote cache hit"}, "\n".join([f"requests so far: {Cache.counts}"] + warnings))
        checkunchanged(source, before)

        # A change to one source (a comment: the script stays the same) runs
        # its action alone.
        setwritable(source, True)
        with open(os.path.join(source, TOUCHED), "a", encoding="utf-8") as f:
            f.write("// changed\n")
        changed = bazel.build("base-2", remote, want=[TOUCHEDSCRIPT])
        if changed[TOUCHEDSCRIPT].get("remoteCacheHit"):
            raise Failed(f"a changed {TOUCHED} came from the cache")
    finally:
        bazel.shutdown()
        server.shutdown()
    print(f"HTTP cache requests: {Cache.counts}")


def makeremovable(folder):
    """Bazel leaves read-only folders in its output bases; links are not
    followed (one leads to the installed brelt)."""
    for top, dirs, _ in os.walk(folder):
        for name in dirs:
            path = os.path.join(top, name)
            if not os.path.islink(path):
                os.chmod(path, os.lstat(path).st_mode | 0o700)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bazel", required=True)

    def check(options, prefix, work):
        try:
            consume(options.bazel, prefix, work)
        finally:
            makeremovable(work)
    return prefixmain(parser, "brelt-bazel-", "the Bazel project builds in the sandbox, and every script comes from"
                      " the disk cache after bazel clean and from the HTTP cache in a clean output base", check)


if __name__ == "__main__":
    sys.exit(main())
