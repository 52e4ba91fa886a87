// The C that brelt reads, as the page sees it: highlighting (its type and
// statement keywords, strings with their escapes, numbers, both comment
// forms, a block comment spanning lines, and the # lines it skips) and a
// light reading of the names a source declares, for completion. A line's
// state is a number: 0, or INCOMMENT inside a block comment, or INSTRING
// inside a string.

/// The type keywords in every spelling the translator takes (a capital
/// first, and longint's I either way), and the statement keywords, lower
/// case only: the translator's own table, which a test holds these to.
export const TYPEWORDS = ["bool", "boolean", "char", "string", "byte", "short", "int", "integer", "word", "long", "longint", "void"]
  .flatMap((word) => [word, word[0].toUpperCase() + word.slice(1)])
  .concat(["longInt", "LongInt"]);
export const STATEMENTWORDS = ["if", "else", "elseif", "while", "for", "do", "return"];

const types = new Set(TYPEWORDS);
const statements = new Set(STATEMENTWORDS);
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

// Character classes for the reading of names.
const isstart = (c) => (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || c === 95;
const isrest = (c) => isstart(c) || (c >= 48 && c <= 57);

/// The names text declares, read lightly: {globals, functions, quiet},
/// where a global is {name, kind: "global"}, and a function {name, kind:
/// "function", from, to, names} with its parameters and locals (kind
/// "parameter" or "local") and the span of its text, from its name to its
/// closing brace (the end of the text while that is not typed yet). at is a
/// position to ask about: quiet is true when it lies in a comment, a # line
/// or a string, where nothing is completed.
export function declarations(text, at = -1) {
  const globals = [];
  const functions = [];
  const n = text.length;
  let quiet = false;
  let current = null;  // the function whose parameters or body the reading is in
  let depth = 0;
  let inparameters = false;
  let typed = false;   // a type keyword just read: the next name is declared
  let listing = "";    // "global" or "local": after a "," the next name is declared too
  const declare = (name, kind) => (kind === "global" ? globals : current.names).push({ name, kind });
  // Passes over what holds no names, from..to; at inside (or at the open end) is quiet.
  const skip = (from, to, closed) => {
    if (at > from && (at < to || (at === to && !closed))) quiet = true;
    return to;
  };
  for (let i = 0; i < n; ) {
    const c = text.charCodeAt(i);
    if (c === 47 && text.charCodeAt(i + 1) === 47) {  // a line comment
      const end = text.indexOf("\n", i);
      i = skip(i, end < 0 ? n : end, false);
    } else if (c === 47 && text.charCodeAt(i + 1) === 42) {  // a block comment
      const end = text.indexOf("*/", i + 2);
      i = skip(i, end < 0 ? n : end + 2, end >= 0);
    } else if (c === 35) {  // a # line
      const end = text.indexOf("\n", i);
      i = skip(i, end < 0 ? n : end, false);
    } else if (c === 34) {  // a string, to its closing quote on the line
      let j = i + 1;
      for (let d; j < n && (d = text.charCodeAt(j)) !== 34 && d !== 10; ) j += d === 92 ? 2 : 1;
      const closed = j < n && text.charCodeAt(j) === 34;
      i = skip(i, closed ? j + 1 : Math.min(j, n), closed);
    } else if (c >= 48 && c <= 57) {  // a number: a list of names goes on
      i += 1;
      while (i < n && isrest(text.charCodeAt(i))) i += 1;
    } else if (isstart(c)) {
      let j = i + 1;
      while (j < n && isrest(text.charCodeAt(j))) j += 1;
      // Only a word of two to seven letters can be a keyword.
      if (!typed && (j - i > 7 || j - i < 2)) {
        i = j;
        continue;
      }
      const word = text.slice(i, j);
      const start = i;
      i = j;
      if (types.has(word)) {
        typed = true;
      } else if (!typed || statements.has(word)) {
        typed = false;
      } else {
        // A name after a type keyword: a parameter, a local, a function or a global.
        typed = false;
        if (inparameters) declare(word, "parameter");
        else if (current !== null) declare(word, (listing = "local"));
        else {
          while (j < n && text.charCodeAt(j) <= 32) j += 1;
          if (text.charCodeAt(j) === 40) {
            current = { name: word, kind: "function", from: start, to: n, names: [] };
            functions.push(current);
            inparameters = true;
            i = j + 1;
          } else declare(word, (listing = "global"));
        }
      }
    } else {
      i += 1;
      if (c <= 32 || c === 91 || c === 93 || c === 61) continue;  // space, [ ], =: a declaration goes on
      typed = false;
      if (c === 44) {  // ",": in a list of variables, the next name is declared too
        if (listing !== "" && !inparameters) typed = true;
        continue;
      }
      listing = "";
      if (c === 41 && inparameters) inparameters = false;
      else if (c === 59 && current !== null && depth === 0) {
        current.to = i;  // a declaration alone, with no body
        current = null;
        inparameters = false;
      } else if (c === 123) depth += 1;
      else if (c === 125 && depth > 0) {
        depth -= 1;
        if (depth === 0 && current !== null) {
          current.to = i;
          current = null;
        }
      }
    }
  }
  return { globals, functions, quiet };
}
