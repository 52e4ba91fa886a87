// The records part of the WebAssembly module (part 7): for every golden case
// that runs the binary with --diagnostics-format=json on one source file, the
// module's records of that source are the binary's JSON Lines with "file"
// null; and on hostile sources every line parses, strictly as UTF-8, and
// ends with the status.
//
//   node records.test.mjs BRELT-CORE.WASM GOLDEN-DIR
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";

import { instantiate } from "../src/module.js";

const RECORDS = 7;
const [corewasm, goldendir] = process.argv.slice(2);
const module = await instantiate(fs.readFileSync(path.resolve(corewasm)));

function records(source) {
  const at = module._brelt_input(source.length) >>> 0;
  module.HEAPU8.set(source, at);
  const status = module._brelt_translate();
  const text = module._brelt_text(RECORDS) >>> 0;
  const size = module._brelt_size(RECORDS) >>> 0;
  return { status, bytes: module.HEAPU8.slice(text, text + size) };
}

function strictlines(bytes) {
  const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  assert.ok(text.endsWith("\n"), "ends with a newline");
  return text.slice(0, -1).split("\n").map((line) => JSON.parse(line));
}

const jsoncases = fs
  .readdirSync(path.join(goldendir, "formats"))
  .map((name) => path.join(goldendir, "formats", name))
  .filter((dir) => {
    const args = fs.readFileSync(path.join(dir, "args"), "utf8").split("\n").filter((a) => a !== "");
    const source = args.at(-1);
    return args.includes("--diagnostics-format=json") && args.every((a) => a === source || a.startsWith("--")) &&
      fs.existsSync(path.join(dir, "in", source));
  })
  .sort();

for (const dir of jsoncases) {
  test(`records equal the binary's json: ${path.basename(dir)}`, () => {
    const args = fs.readFileSync(path.join(dir, "args"), "utf8").split("\n").filter((a) => a !== "");
    const got = records(fs.readFileSync(path.join(dir, "in", args.at(-1))));
    const want = fs.readFileSync(path.join(dir, "stderr"), "utf8").split("\n").filter((l) => l !== "")
      .map((line) => JSON.parse(line))
      .map((object) => ("status" in object ? object : {
        ...object, file: null, notes: object.notes.map((note) => ({ ...note, file: null })),
      }));
    assert.deepEqual(strictlines(got.bytes), want);
  });
}

test("the selection holds json cases", () => assert.ok(jsoncases.length >= 5, `${jsoncases.length} cases`));

const hostile = {
  "NUL and invalid UTF-8 in a token": Buffer.from('int a;\n"\xff\xc3( \x00 \x01\x1f tail"\n', "latin1"),
  "stray bytes of every kind": Buffer.from("void main()\n{\n  x = 1 \x00 \xff \xe2\x82 \x1b @;\n}\n", "latin1"),
  "1000 messages": Buffer.from(`void main()\n{\n${"  x = 1 @ 2;\n".repeat(1000)}}\n`),
  "a clean run": Buffer.from("void main() { x = 1; }\n"),
};
for (const [name, source] of Object.entries(hostile)) {
  test(`records stay valid JSON: ${name}`, () => {
    const got = records(source);
    const lines = strictlines(got.bytes);
    assert.deepEqual(lines.at(-1), { status: got.status });
    for (const object of lines.slice(0, -1)) {
      assert.deepEqual(Object.keys(object), ["file", "line", "column", "endColumn", "severity", "code", "message", "fixes", "notes"]);
      assert.ok(Number.isInteger(object.line) && object.line > 0, "a line from 1");
      assert.ok(["error", "warning", "note"].includes(object.severity));
    }
    if (name === "1000 messages") assert.equal(lines.length, 1001);
  });
}
