// An editor's document built from a large text a piece at a time, each piece
// in a task of its own, so that the page's thread never holds up input for
// long: a 20 MB source split into its lines at once takes it for a third of
// a second. The pieces end at line ends, so the document is the pieces'
// lines in order, as the editor would split the whole text itself (only LF
// ends a line, see editors.js).
import { Text } from "@codemirror/state";

import { bytestotext } from "./bytes.js";

/// Under this many characters (bytes) a text is split at once.
export const PIECE = 1 << 19;

// Lets the page's other work run between two pieces.
const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

const newline = Text.of(["", ""]);

// The document of the pieces made so far, and the next piece after it.
function join(document, piece) {
  const lines = Text.of(piece.split("\n"));
  return document === null ? lines : document.append(newline).append(lines);
}

/// The document of a string. Resolves to null when stop() becomes true
/// between two pieces (a newer text is on its way).
export async function textofstring(string, stop = () => false) {
  if (string.length <= PIECE) return Text.of(string.split("\n"));
  let document = null;
  for (let start = 0; ; ) {
    const end = string.indexOf("\n", start + PIECE);
    document = join(document, string.slice(start, end < 0 ? string.length : end));
    if (end < 0) return document;
    start = end + 1;
    await pause();
    if (stop()) return null;
  }
}

/// The document of source bytes (see bytes.js: a byte outside valid UTF-8
/// becomes its escape). The pieces end at LF bytes, which no UTF-8 sequence
/// holds, so each piece decodes as the whole would.
export async function textofbytes(bytes, stop = () => false) {
  if (bytes.length <= PIECE) return Text.of(bytestotext(bytes).split("\n"));
  let document = null;
  for (let start = 0; ; ) {
    const end = bytes.indexOf(10, start + PIECE);
    document = join(document, bytestotext(bytes.subarray(start, end < 0 ? bytes.length : end)));
    if (end < 0) return document;
    start = end + 1;
    await pause();
    if (stop()) return null;
  }
}
