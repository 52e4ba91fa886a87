// Highlighting for the target script. The block keywords are coloured by how
// deep their block lies, so that each begin, if, while and repeat shares a
// colour with the keywords that continue and close it.
import { StreamLanguage } from "@codemirror/language";
import { Tag, tags } from "@lezer/highlight";

/// One tag per nesting colour; the depth wraps round after the last.
export const blocktags = [0, 1, 2, 3].map(() => Tag.define(tags.controlKeyword));

const opens = new Set(["begin", "if", "while", "repeat"]);
const continues = new Set(["elseif", "else"]);
const closes = new Set(["end", "pend", "endif", "wend", "until"]);
const words = new Map([
  ...["var", "procedure", "function", "array"].map((word) => [word, "definitionKeyword"]),
  ...["integer", "longint", "boolean", "char", "string", "byte", "word"].map((word) => [word, "typeName"]),
  ...["and", "or", "not"].map((word) => [word, "operatorKeyword"]),
  ...["true", "false"].map((word) => [word, "bool"]),
  ...["exit", "halt"].map((word) => [word, "keyword"]),
]);

function blockstyle(depth) {
  return `block${((depth % blocktags.length) + blocktags.length) % blocktags.length}`;
}

export const scriptlanguage = StreamLanguage.define({
  name: "brelt-script",
  startState: () => ({ depth: 0 }),
  copyState: (state) => ({ depth: state.depth }),
  token(stream, state) {
    if (stream.eatSpace()) return null;
    if (stream.match(/^'(?:[^']|'')*'?/)) return "string";
    if (stream.match(/^[0-9]+/)) return "number";
    if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*/)) {
      const word = stream.current();
      if (opens.has(word)) return blockstyle(state.depth++);
      if (continues.has(word)) return blockstyle(state.depth - 1);
      if (closes.has(word)) return blockstyle(state.depth > 0 ? --state.depth : 0);
      if (word === "chr") return "variableName.standard";
      return words.get(word) ?? "variableName";
    }
    if (stream.match(/^(:=|<>|<=|>=|[-+*/=<>])/)) return "operator";
    stream.next();
    return "punctuation";
  },
  tokenTable: Object.fromEntries(blocktags.map((tag, depth) => [`block${depth}`, tag])),
  languageData: {},
});
