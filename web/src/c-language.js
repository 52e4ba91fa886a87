// Highlighting for the C that brelt reads: its type and statement keywords,
// strings with their escapes, numbers, both comment forms (a block comment
// may span lines) and the # lines it skips. A line's state is a number:
// 0, or INCOMMENT inside a block comment, or INSTRING inside a string.

const types = new Set(["void", "bool", "char", "string", "byte", "short", "int", "word", "long"]);
const statements = new Set(["if", "else", "while", "for", "do", "return"]);
const constants = new Set(["true", "false"]);
const INCOMMENT = 1;
const INSTRING = 2;

const patterns = {
  space: /\s+/y,
  word: /[A-Za-z_][A-Za-z0-9_]*/y,
  number: /[0-9]+/y,
  call: /\s*\(/y,
  escape: /\\./y,
  stringtext: /[^"\\]+/y,
};

function at(pattern, text, pos) {
  pattern.lastIndex = pos;
  return pattern.exec(text)?.[0].length ?? 0;
}

/// The tokens of one line ([from, to, kind] with kind a highlighting class
/// name) and the state the next line starts in.
export function ctokens(text, state) {
  const tokens = [];
  let pos = 0;
  const add = (length, kind) => {
    if (kind) tokens.push([pos, pos + length, kind]);
    pos += length;
  };
  if (state === 0 && /^\s*#/.test(text)) return { tokens: [[0, text.length, "meta"]], state };
  while (pos < text.length) {
    let length;
    if (state === INCOMMENT) {
      const end = text.indexOf("*/", pos);
      if (end >= 0) state = 0;
      add((end < 0 ? text.length : end + 2) - pos, "comment");
    } else if (state === INSTRING) {
      if ((length = at(patterns.escape, text, pos))) add(length, "escape");
      else if (text[pos] === '"') {
        state = 0;
        add(1, "string");
      } else add(at(patterns.stringtext, text, pos) || 1, "string");
    } else if ((length = at(patterns.space, text, pos))) add(length, null);
    else if (text.startsWith("//", pos)) add(text.length - pos, "comment");
    else if (text.startsWith("/*", pos)) {
      state = INCOMMENT;
      add(2, "comment");
    } else if (text[pos] === '"') {
      state = INSTRING;
      add(1, "string");
    } else if ((length = at(patterns.number, text, pos))) add(length, "number");
    else if ((length = at(patterns.word, text, pos))) {
      const word = text.slice(pos, pos + length);
      let kind = null;
      if (types.has(word)) kind = "typeName";
      else if (statements.has(word)) kind = "keyword";
      else if (constants.has(word)) kind = "bool";
      else if (at(patterns.call, text, pos + length)) kind = "function";
      add(length, kind);
    } else add(1, null);
  }
  return { tokens, state };
}
