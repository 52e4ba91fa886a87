// Highlighting for the C that brelt reads: its type and statement keywords,
// strings with their escapes, numbers, both comment forms (a block comment
// may span lines) and the # lines it skips. A few dozen lines instead of a
// whole C++ grammar.
import { StreamLanguage } from "@codemirror/language";

const types = new Set(["void", "bool", "char", "string", "byte", "short", "int", "word", "long"]);
const statements = new Set(["if", "else", "while", "for", "do", "return"]);
const constants = new Set(["true", "false"]);

export const clanguage = StreamLanguage.define({
  name: "brelt-c",
  startState: () => ({ comment: false, string: false }),
  copyState: (state) => ({ ...state }),
  token(stream, state) {
    if (state.comment) {
      state.comment = !stream.skipTo("*/");
      if (state.comment) stream.skipToEnd();
      else stream.match("*/");
      return "blockComment";
    }
    if (state.string) {
      if (stream.match(/^\\./)) return "escape";
      if (stream.next() === '"') state.string = false;
      else stream.match(/^[^"\\]*/);
      return "string";
    }
    if (stream.sol() && stream.match(/^\s*#/)) {
      stream.skipToEnd();
      return "meta";
    }
    if (stream.eatSpace()) return null;
    if (stream.match("//")) {
      stream.skipToEnd();
      return "lineComment";
    }
    // A "/*" with no "*/" after it on its line may still close later.
    if (stream.match("/*")) {
      state.comment = true;
      return "blockComment";
    }
    if (stream.eat('"')) {
      state.string = true;
      return "string";
    }
    if (stream.match(/^[0-9]+/)) return "number";
    if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*/)) {
      const word = stream.current();
      if (types.has(word)) return "typeName";
      if (statements.has(word)) return "controlKeyword";
      if (constants.has(word)) return "bool";
      return stream.match(/^\s*\(/, false) ? "variableName.function" : "variableName";
    }
    if (stream.match(/^(==|!=|&&|\|\||\+\+|--|<=|>=|[-+*/=<>!])/)) return "operator";
    stream.next();
    return "punctuation";
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } },
});
