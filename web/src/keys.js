// The editors' keys: cursor motion and selection by character, word, line,
// page and document, select all, Backspace and Delete (of the selection,
// which may reach far beyond the lines drawn), Ctrl+/ to comment a line, and
// Enter keeping the line's indentation. Taken command by command, so that
// the page carries none of the language-aware commands a stock keymap brings
// along.
import {
  cursorCharLeft, cursorCharRight, cursorDocEnd, cursorDocStart, cursorGroupLeft, cursorGroupRight,
  cursorLineBoundaryBackward, cursorLineBoundaryForward, cursorLineDown, cursorLineUp, cursorPageDown,
  cursorPageUp, deleteGroupBackward, deleteGroupForward, selectAll, selectCharLeft, selectCharRight,
  selectDocEnd, selectDocStart, selectGroupLeft, selectGroupRight, selectLineBoundaryBackward,
  selectLineBoundaryForward, selectLineDown, selectLineUp, selectPageDown, selectPageUp, toggleComment,
} from "@codemirror/commands";
import { EditorSelection, findClusterBreak } from "@codemirror/state";

/// Deletes the selection, or the character before (after) the cursor.
function deleteby(view, forward) {
  if (view.state.readOnly) return false;
  const { state } = view;
  const transaction = state.changeByRange((range) => {
    let { from, to } = range;
    if (from === to) {
      const line = state.doc.lineAt(from);
      const at = from - line.from;
      if (forward) to = at === line.length ? Math.min(from + 1, state.doc.length) : line.from + findClusterBreak(line.text, at, true);
      else from = at === 0 ? Math.max(from - 1, 0) : line.from + findClusterBreak(line.text, at, false);
    }
    return { changes: { from, to }, range: EditorSelection.cursor(from) };
  });
  if (transaction.changes.empty) return false;
  view.dispatch(transaction, { scrollIntoView: true, userEvent: forward ? "delete.forward" : "delete.backward" });
  return true;
}

/// A line break, the new line indented as the one it breaks.
function newline(view) {
  if (view.state.readOnly) return false;
  const { state } = view;
  view.dispatch(
    state.changeByRange((range) => {
      const line = state.doc.lineAt(range.from);
      const indent = /^[ \t]*/.exec(line.text)[0].slice(0, range.from - line.from);
      const insert = `\n${indent}`;
      return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(range.from + insert.length) };
    }),
    { scrollIntoView: true, userEvent: "input" },
  );
  return true;
}

export const editorkeys = [
  { key: "ArrowLeft", run: cursorCharLeft, shift: selectCharLeft, preventDefault: true },
  { key: "ArrowRight", run: cursorCharRight, shift: selectCharRight, preventDefault: true },
  { key: "Mod-ArrowLeft", mac: "Alt-ArrowLeft", run: cursorGroupLeft, shift: selectGroupLeft, preventDefault: true },
  { key: "Mod-ArrowRight", mac: "Alt-ArrowRight", run: cursorGroupRight, shift: selectGroupRight, preventDefault: true },
  { key: "ArrowUp", run: cursorLineUp, shift: selectLineUp, preventDefault: true },
  { key: "ArrowDown", run: cursorLineDown, shift: selectLineDown, preventDefault: true },
  { key: "PageUp", run: cursorPageUp, shift: selectPageUp },
  { key: "PageDown", run: cursorPageDown, shift: selectPageDown },
  { key: "Home", run: cursorLineBoundaryBackward, shift: selectLineBoundaryBackward, preventDefault: true },
  { key: "End", run: cursorLineBoundaryForward, shift: selectLineBoundaryForward, preventDefault: true },
  { key: "Mod-Home", mac: "Cmd-ArrowUp", run: cursorDocStart, shift: selectDocStart },
  { key: "Mod-End", mac: "Cmd-ArrowDown", run: cursorDocEnd, shift: selectDocEnd },
  { key: "Mod-a", run: selectAll },
  { key: "Backspace", run: (view) => deleteby(view, false), shift: (view) => deleteby(view, false), preventDefault: true },
  { key: "Delete", run: (view) => deleteby(view, true), preventDefault: true },
  { key: "Mod-Backspace", mac: "Alt-Backspace", run: deleteGroupBackward, preventDefault: true },
  { key: "Mod-Delete", mac: "Alt-Delete", run: deleteGroupForward, preventDefault: true },
  { key: "Enter", run: newline },
  { key: "Mod-/", run: toggleComment },
];
