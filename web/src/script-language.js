// Highlighting for the target script. The block keywords are coloured by how
// deep their block lies, so that each begin, if, while and repeat shares a
// colour with the keywords that continue and close it. A line's state is the
// depth of the blocks open at its start.

/// How many colours the block keywords take turns in.
export const BLOCKCOLOURS = 4;

const opens = new Set(["begin", "if", "while", "repeat"]);
const continues = new Set(["elseif", "else"]);
const closes = new Set(["end", "pend", "endif", "wend", "until"]);
const words = new Map([
  ...["var", "procedure", "function", "array"].map((word) => [word, "keyword"]),
  ...["integer", "longint", "boolean", "char", "string", "byte", "word"].map((word) => [word, "type"]),
  ...["and", "or", "not"].map((word) => [word, "operatorword"]),
  ...["true", "false"].map((word) => [word, "number"]),
  ...["exit", "halt"].map((word) => [word, "keyword"]),
  ["chr", "function"],
]);

const token = /\s+|'(?:[^']|'')*'?|[0-9]+|[A-Za-z_][A-Za-z0-9_]*|./y;
const block = (depth) => `block${((depth % BLOCKCOLOURS) + BLOCKCOLOURS) % BLOCKCOLOURS}`;

/// The tokens of one script line ([from, to, kind]) and the next line's depth.
export function scripttokens(text, depth) {
  const tokens = [];
  token.lastIndex = 0;
  for (let found; token.lastIndex < text.length && (found = token.exec(text)) !== null; ) {
    const piece = found[0];
    const from = found.index;
    let kind = null;
    if (piece[0] === "'") kind = "string";
    else if (/^[0-9]/.test(piece)) kind = "number";
    else if (/^[A-Za-z_]/.test(piece)) {
      if (opens.has(piece)) kind = block(depth++);
      else if (continues.has(piece)) kind = block(depth - 1);
      else if (closes.has(piece)) kind = block(depth > 0 ? --depth : 0);
      else kind = words.get(piece) ?? null;
    }
    if (kind) tokens.push([from, from + piece.length, kind]);
  }
  return { tokens, state: depth };
}
