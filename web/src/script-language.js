// Highlighting for the target script. The block keywords are coloured by how
// deep their block lies, so that each begin, if, while and repeat shares a
// colour with the keywords that continue and close it. A line's state is the
// depth of the blocks open at its start.

/// How many colours the block keywords take turns in.
export const BLOCKCOLOURS = 4;

const opens = new Set(["begin", "if", "while", "repeat"]);
const continues = new Set(["elseif", "else"]);
const closes = new Set(["end", "pend", "endif", "wend", "until"]);
// Each family's words and the highlighting class they take (tok-NAME), the
// same families as the editor files' table (editors/keywords.json).
const words = new Map([
  ...["var", "procedure", "function", "array"].map((word) => [word, "definitionKeyword"]),
  ...["integer", "longint", "boolean", "char", "string", "byte", "word"].map((word) => [word, "typeName"]),
  ...["and", "or", "not"].map((word) => [word, "operatorKeyword"]),
  ...["true", "false"].map((word) => [word, "bool"]),
  ...["exit", "halt"].map((word) => [word, "keyword"]),
]);

const token = /\s+|'(?:[^']|'')*'?|[0-9]+|[A-Za-z_][A-Za-z0-9_]*|./y;
const block = (depth) => `block${((depth % BLOCKCOLOURS) + BLOCKCOLOURS) % BLOCKCOLOURS}`;

/// The tokens of one script line ([from, to, kind]) and the next line's depth.
export function scripttokens(text, depth) {
  const tokens = [];
  token.lastIndex = 0;
  for (let found; token.lastIndex < text.length && (found = token.exec(text)) !== null; ) {
    const word = found[0];
    const from = found.index;
    let kind = null;
    if (word[0] === "'") kind = "string";
    else if (/^[0-9]/.test(word)) kind = "number";
    else if (/^[A-Za-z_]/.test(word)) {
      if (opens.has(word)) kind = block(depth++);
      else if (continues.has(word)) kind = block(depth - 1);
      else if (closes.has(word)) kind = block(depth > 0 ? --depth : 0);
      else if (word === "chr") kind = "function";
      else kind = words.get(word) ?? null;
    }
    if (kind) tokens.push([from, from + word.length, kind]);
  }
  return { tokens, state: depth };
}
