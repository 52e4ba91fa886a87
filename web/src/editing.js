// The source editor's help with C: Tab and Shift+Tab indent and outdent
// (Escape, then Tab, leaves the editor, as the editor's own rule for the
// keyboard has it), Enter indents one step more after "{", a "}" typed on
// an empty line goes back a step, brackets and quotes close as they open
// (and a closing one typed over its twin steps over it), the bracket beside
// the caret is matched, and blocks fold from the gutter.
import { EditorSelection, Prec } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";

import { blocks, foldkeys, indentless as indentLess, indentmore as indentMore } from "./blocks.js";

const UNIT = "    ";
const pairs = { "(": ")", "[": "]", "{": "}", '"': '"' };
const closers = new Set([")", "]", "}", '"']);

/// Tab: at a caret, spaces up to the next step; over lines, each one a step in.
function tab(view) {
  if (view.state.selection.ranges.some((range) => !range.empty)) return indentMore(view);
  view.dispatch(view.state.changeByRange((range) => {
    const column = range.head - view.state.doc.lineAt(range.head).from;
    const insert = " ".repeat(UNIT.length - (column % UNIT.length));
    return { changes: { from: range.head, insert }, range: EditorSelection.cursor(range.head + insert.length) };
  }), { scrollIntoView: true, userEvent: "input" });
  return true;
}

/// Enter: the new line as indented as the one it breaks, a step more after
/// "{"; between "{" and "}" the "}" goes to a line of its own.
function enter(view) {
  const { state } = view;
  view.dispatch(state.changeByRange((range) => {
    const line = state.doc.lineAt(range.from);
    const before = line.text.slice(0, range.from - line.from);
    const indent = /^[ \t]*/.exec(line.text)[0].slice(0, before.length);
    const opens = /\{\s*$/.test(before);
    let insert = `\n${indent}${opens ? UNIT : ""}`;
    const cursor = range.from + insert.length;
    if (opens && state.doc.sliceString(range.to, range.to + 1) === "}") insert += `\n${indent}`;
    return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(cursor) };
  }), { scrollIntoView: true, userEvent: "input" });
  return true;
}

/// Backspace between a bracket and its twin just opened deletes both.
function unpair(view) {
  const { state } = view;
  const range = state.selection.main;
  if (state.selection.ranges.length > 1 || !range.empty) return false;
  const around = state.doc.sliceString(range.head - 1, range.head + 1);
  if (around.length !== 2 || pairs[around[0]] !== around[1]) return false;
  view.dispatch({ changes: { from: range.head - 1, to: range.head + 1 }, userEvent: "delete.backward" });
  return true;
}

// Typed characters: an opening bracket with its twin, a closing one over its
// twin, a "}" on an empty line a step back.
const typed = EditorView.inputHandler.of((view, from, to, text) => {
  if (view.composing || view.state.readOnly || text.length !== 1 || view.state.selection.ranges.length > 1) return false;
  const { doc } = view.state;
  const next = doc.sliceString(to, to + 1);
  if (closers.has(text) && next === text && from === to) {
    view.dispatch({ selection: { anchor: to + 1 }, userEvent: "input.type" });
    return true;
  }
  const line = doc.lineAt(from);
  if (text === "}" && /^[ \t]*$/.test(line.text.slice(0, from - line.from)) && from - line.from >= UNIT.length) {
    const start = Math.max(line.from, from - UNIT.length);
    view.dispatch({ changes: { from: start, to, insert: "}" }, selection: { anchor: start + 1 }, userEvent: "input.type" });
    return true;
  }
  const close = pairs[text];
  const previous = doc.sliceString(from - 1, from);
  if (close && (next === "" || /[\s)\]};,]/.test(next)) && !(text === '"' && /[\w"\\]/.test(previous))) {
    const inside = doc.sliceString(from, to);
    view.dispatch({
      changes: { from, to, insert: text + inside + close },
      selection: EditorSelection.range(from + 1, from + 1 + inside.length),
      userEvent: "input.type",
    });
    return true;
  }
  return false;
});

/// The extension.
export const editing = [
  typed,
  blocks,
  Prec.high(keymap.of([
    { key: "Tab", run: tab, shift: indentLess },
    { key: "Enter", run: enter },
    { key: "Backspace", run: unpair },
    ...foldkeys,
  ])),
];
