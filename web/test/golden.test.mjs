// The golden cases through the WebAssembly module, so that the page can never
// translate differently from the binary: every case whose run is one source
// file translated where it lies gives the expected status, standard output,
// standard error, both streams in their order where the case gives it, and
// script (or none), and its script would be written under the expected name.
//
//   node golden.test.mjs BRELT-CORE.JS GOLDEN-DIR
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import test from "node:test";

import { loadcore } from "../src/core.js";

const [corejs, goldendir] = process.argv.slice(2);
const core = await loadcore(createRequire(import.meta.url)(path.resolve(corejs)));

function read(file) {
  return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
}

function files(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(folder, path.join(entry.parentPath ?? entry.path, entry.name)));
}

// A case the module can run: one argument naming the only file in in/,
// nothing else about the file system (no size limit, no earlier output, no
// name longer than a folder allows), and at most one expected output file.
// Any other case gets the reason it is left to the binary's run.
function runnable(casedir) {
  const args = fs.readFileSync(path.join(casedir, "args"), "utf8").split("\n").filter((a) => a !== "");
  if (args.length !== 1 || args[0].startsWith("-")) return { skip: "a command line other than one source" };
  const filesystem = { skip: "needs the file system" };
  if (fs.existsSync(path.join(casedir, "fsize"))) return filesystem;
  const inputs = files(path.join(casedir, "in"));
  if (inputs.length !== 1 || inputs[0] !== path.normalize(args[0])) return filesystem;
  if (!fs.statSync(path.join(casedir, "in", inputs[0])).isFile()) return filesystem;
  if ([args[0], core.outname(args[0])].some((name) => name.split("/").some((part) => part.length > 255))) {
    return filesystem;
  }
  const outputs = files(path.join(casedir, "out"));
  if (outputs.length > 1) return filesystem;
  return { source: args[0], output: outputs[0] ?? null };
}

const cases = fs
  .readdirSync(goldendir)
  .flatMap((group) => fs.readdirSync(path.join(goldendir, group)).map((name) => `${group}/${name}`))
  .filter((name) => fs.existsSync(path.join(goldendir, name, "args")))
  .sort();

let ran = 0;
for (const name of cases) {
  const casedir = path.join(goldendir, name);
  const run = runnable(casedir);
  if (run.skip) {
    test(name, { skip: run.skip }, () => {});
    continue;
  }
  ran += 1;
  test(name, () => {
    const result = core.translate(fs.readFileSync(path.join(casedir, "in", run.source)));
    const status = Number(read(path.join(casedir, "status")).toString().trim() || "0");
    assert.equal(result.status, status, "status");
    assert.equal(Buffer.from(result.stdout).toString("latin1"), read(path.join(casedir, "stdout")).toString("latin1"), "stdout");
    assert.equal(Buffer.from(result.stderr).toString("latin1"), read(path.join(casedir, "stderr")).toString("latin1"), "stderr");
    if (fs.existsSync(path.join(casedir, "merged"))) {
      assert.equal(Buffer.from(result.merged).toString("latin1"), read(path.join(casedir, "merged")).toString("latin1"), "merged");
    }
    if (run.output === null) {
      assert.equal(result.script, null, "no script expected");
    } else {
      assert.notEqual(result.script, null, "a script expected");
      assert.equal(core.outname(run.source), run.output, "output name");
      assert.equal(Buffer.from(result.script).toString("latin1"), read(path.join(casedir, "out", run.output)).toString("latin1"), "script");
    }
  });
}

test("the selection holds cases", () => assert.ok(ran > 0, `no runnable case in ${goldendir}`));
