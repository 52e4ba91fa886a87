// The highlighters' line tokenizers: what each piece of a line is, and the
// state a line hands to the next (a block comment or string still open in
// C, the depth of open blocks in the script).
//
//   node highlight.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

import { ctokens } from "../src/c-language.js";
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
