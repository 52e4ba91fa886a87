// The editor's text of a source gives back the source's exact bytes, valid
// UTF-8 or not, and valid UTF-8 reads as the text it is.
//
//   node bytes.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

import { bytestotext, texttobytes } from "../src/bytes.js";

const cases = [
  ["empty", []],
  ["ASCII with CR, CRLF and NUL", [...Buffer.from("a\rb\r\nc\0d")]],
  ["a byte order mark kept", [0xef, 0xbb, 0xbf, 0x61]],
  ["two-, three- and four-byte characters", [...Buffer.from("é€😀")]],
  ["a lone continuation byte", [0x61, 0x80, 0x62]],
  ["Latin-1 é", [0x63, 0x61, 0x66, 0xe9]],
  ["0xff and 0xfe", [0xff, 0xfe]],
  ["an overlong slash", [0xc0, 0xaf]],
  ["an overlong three-byte form", [0xe0, 0x80, 0xaf]],
  ["an encoded surrogate", [0xed, 0xa0, 0x80]],
  ["above U+10FFFF", [0xf4, 0x90, 0x80, 0x80]],
  ["a sequence cut short at the end", [0x61, 0xe2, 0x82]],
  ["a sequence cut short by ASCII", [0xe2, 0x28, 0xa1]],
  ["an escape's own encoding beside a valid pair", [0xf0, 0x90, 0x80, 0x80, 0xed, 0xb2, 0x80]],
];

test("every byte sequence survives the trip through the editor's text", () => {
  for (const [name, list] of cases) {
    const bytes = Uint8Array.from(list);
    assert.deepEqual(texttobytes(bytestotext(bytes)), bytes, name);
  }
});

test("valid UTF-8 is its own text, and other bytes never read as characters", () => {
  assert.equal(bytestotext(Buffer.from("int a;\r\n// é 😀")), "int a;\r\n// é 😀");
  assert.equal(bytestotext(Uint8Array.of(0x61, 0xe9)).length, 2);
  assert.doesNotMatch(bytestotext(Uint8Array.of(0xe9)), /é/);
  // Beside a byte that is not UTF-8, the characters around it read as
  // themselves, a long run of them too.
  const text = `é€😀 ${"x".repeat(20000)}ü`;
  assert.equal(bytestotext(Buffer.concat([Buffer.from(text), Buffer.of(0xff), Buffer.from(text)])), `${text}\udcff${text}`);
  // A character typed in (U+10000 is a surrogate pair) is encoded as UTF-8.
  assert.deepEqual(texttobytes("\u{10000}\u{1F600}"), Uint8Array.from(Buffer.from("\u{10000}\u{1F600}")));
});
