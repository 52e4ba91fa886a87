// The page's size budget: every file of the built page folder (what a
// visitor downloads), as they are and compressed with gzip -9, at most
// 520 KB and 190 KB (of 1000 bytes). The figures are printed, the largest
// files first; the size is the same on every machine, so it is checked.
//
//   node size.test.mjs --page INDEX.HTML
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { parseArgs } from "node:util";
import zlib from "node:zlib";

const { values: options } = parseArgs({ options: { page: { type: "string" } } });
const BYTES = 520_000;
const GZIP = 190_000;

test("the page's files are within the size budget", () => {
  const folder = path.dirname(path.resolve(options.page));
  const files = fs.readdirSync(folder).filter((name) => fs.statSync(path.join(folder, name)).isFile()).map((name) => {
    const bytes = fs.readFileSync(path.join(folder, name));
    return { name, bytes: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
  });
  assert.ok(files.some((file) => file.name === "index.html"), `no page in ${folder}`);
  files.sort((a, b) => b.gzip - a.gzip);
  const total = files.reduce((sum, file) => ({ bytes: sum.bytes + file.bytes, gzip: sum.gzip + file.gzip }), { bytes: 0, gzip: 0 });
  const count = (n) => n.toLocaleString("en");
  for (const file of [...files, { name: "all", ...total }]) {
    console.log(`${file.name.padEnd(22)} ${count(file.bytes).padStart(9)} bytes, gzip ${count(file.gzip).padStart(9)}`);
  }
  assert.ok(total.bytes <= BYTES, `the page is ${count(total.bytes)} bytes, over ${count(BYTES)}`);
  assert.ok(total.gzip <= GZIP, `the page is ${count(total.gzip)} bytes with gzip, over ${count(GZIP)}`);
});
