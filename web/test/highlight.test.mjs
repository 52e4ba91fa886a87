// The highlighters' line tokenizers: what each piece of a line is, and the
// state a line hands to the next (a block comment or string still open in
// C, the depth of open blocks in the script).
//
//   node highlight.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";

import { ctokens, declarations, STATEMENTWORDS, TYPEWORDS } from "../src/c-language.js";
import { scripttokens } from "../src/script-language.js";

// The pieces of each line of a text, as "piece:kind", the state carried on.
function pieces(tokenize, text) {
  let state = 0;
  return text.split("\n").map((line) => {
    const result = tokenize(line, state);
    state = result.state;
    return result.tokens.map(([from, to, kind]) => `${line.slice(from, to)}:${kind}`).join(" ");
  });
}

test("C: keywords, types, calls, numbers, strings with escapes, comments across lines, # lines", () => {
  assert.deepEqual(
    pieces(ctokens, [
      "int count; // a note",
      'void main() { if (x == 10) print("a\\tb\\"c"); }',
      "  #define N 4",
      "a = 1; /* begins",
      "still inside",
      "ends */ while (true) f (1);",
      '"open \\',
      'closed" x',
    ].join("\n")),
    [
      "int:typeName // a note:comment",
      'void:typeName main:function if:keyword 10:number print:function ":string a:string \\t:escape b:string \\":escape c:string ":string',
      "  #define N 4:meta",
      "1:number /*:comment  begins:comment",
      "still inside:comment",
      "ends */:comment while:keyword true:bool f:function 1:number",
      '":string open :string \\:string',
      'closed:string ":string',
    ],
  );
});

test("script: block keywords share the colour of their depth, words by kind", () => {
  assert.deepEqual(
    pieces(scripttokens, [
      "var t integer array(1..4)",
      "begin",
      "  if a and not b",
      "    while true",
      "    wend",
      "  elseif c",
      "    print ( 'it''s'+chr(13) )",
      "  endif",
      "end",
    ].join("\n")),
    [
      "var:definitionKeyword integer:typeName array:definitionKeyword 1:number 4:number",
      "begin:block0",
      "if:block1 and:operatorKeyword not:operatorKeyword",
      "while:block2 true:bool",
      "wend:block2",
      "elseif:block1",
      "'it''s':string chr:function 13:number",
      "endif:block1",
      "end:block0",
    ],
  );
});

test("C: the keywords are the translator's own table, every spelling", () => {
  const scanner = fs.readFileSync(new URL("../../src/scanner/scanner.cpp", import.meta.url), "utf8");
  const table = [...scanner.matchAll(/\{"(\w+)", (\w+), \w+\}/g)];
  assert.ok(table.length > 20, "the table is found");
  const sorted = (words) => [...words].sort();
  assert.deepEqual(sorted(TYPEWORDS), sorted(table.filter(([, , code]) => code === "VARTYPE").map(([, word]) => word)));
  assert.deepEqual(sorted(STATEMENTWORDS), sorted(table.filter(([, , code]) => code !== "VARTYPE").map(([, word]) => word)));
  assert.equal(pieces(ctokens, "LongInt n; Boolean b; elseif")[0], "LongInt:typeName Boolean:typeName elseif:keyword");
});

test("C: the names a source declares, by function, and where nothing is completed", () => {
  const source = [
    "int total, count[4], z = 1, w;",
    "/* int hidden; */ // int hidden2;",
    '# int hidden3',
    "Integer add(int a, char b)",
    "{",
    "    int s = 1, t;",
    "    t = f(a, b);",
    "    if (s) { longInt inner; }",
    "}",
    "void f();",
    'string name = "int nope";',
    "void main()",
    "{",
    "    int n;",
  ].join("\n");
  const names = (list) => list.map((d) => `${d.name}:${d.kind}`);
  const found = declarations(source);
  assert.deepEqual(names(found.globals), ["total:global", "count:global", "z:global", "w:global", "name:global"]);
  assert.deepEqual(found.functions.map((f) => [f.name, ...names(f.names)]), [
    ["add", "a:parameter", "b:parameter", "s:local", "t:local", "inner:local"],
    ["f"],
    ["main", "n:local"],
  ]);
  const [add, , main] = found.functions;
  assert.equal(source.slice(add.from, add.to), source.slice(source.indexOf("add("), source.indexOf("}\nvoid f") + 1));
  assert.equal(main.to, source.length, "a body not closed yet runs to the end");
  for (const [at, quiet] of [["hidden;", true], ["hidden2", true], ["hidden3", true], ["nope", true], ["= \"", false], ["add(", false]]) {
    assert.equal(declarations(source, source.indexOf(at) + 1).quiet, quiet, at);
  }
  assert.equal(declarations('x = "open', 9).quiet, true, "a string still open");
  assert.equal(declarations("/* open", 7).quiet, true, "a comment still open");
  assert.equal(declarations('x = "a" ', 7).quiet, false, "after a closed string");
});
