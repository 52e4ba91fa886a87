// The golden cases through the WebAssembly module, so that the page can never
// translate differently from the binary: every case whose run is one source
// file translated where it lies gives the expected status, standard output,
// standard error, both streams in their order where the case gives it, and
// script (or none), and its script would be written under the expected name.
//
//   node golden.test.mjs BRELT-CORE.WASM GOLDEN-DIR
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";

import { loadcore } from "../src/core.js";
import { goldencases } from "./golden-cases.mjs";

const [corewasm, goldendir] = process.argv.slice(2);
const core = await loadcore(fs.readFileSync(path.resolve(corewasm)));
const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");

let ran = 0;
for (const run of goldencases(goldendir, (name) => core.outname(name))) {
  if (run.skip) {
    test(run.name, { skip: run.skip }, () => {});
    continue;
  }
  ran += 1;
  test(run.name, () => {
    const result = core.translate(run.bytes);
    assert.equal(result.status, run.status, "status");
    assert.equal(latin1(result.stdout), latin1(run.stdout), "stdout");
    assert.equal(latin1(result.stderr), latin1(run.stderr), "stderr");
    if (run.hasmerged) assert.equal(latin1(result.merged), latin1(run.merged), "merged");
    if (run.script === null) {
      assert.equal(result.script, null, "no script expected");
    } else {
      assert.notEqual(result.script, null, "a script expected");
      assert.equal(core.outname(run.source), run.output, "output name");
      assert.equal(latin1(result.script), latin1(run.script), "script");
    }
  });
}

test("the selection holds cases", () => assert.ok(ran > 0, `no runnable case in ${goldendir}`));
