// The source editor's brackets and blocks, read from the text alone (the
// page has no syntax tree, and carries no parser package for one): the
// bracket beside the caret marked with its twin, blocks from a "{" that ends
// a line to its "}" folded from the gutter or the keys, and lines indented
// and outdented a step at a time.
import { EditorSelection, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, GutterMarker, WidgetType, gutter } from "@codemirror/view";

const BRACKETS = "()[]{}";
const SCAN = 10000;    // how far a bracket's twin is looked for
const BLOCK = 200000;  // how far a block's "}" is looked for

// A step of indentation: the unit of editing.js, four spaces.
const STEP = 4;

// Each selected line (each line a range touches, once), changed by f.
function bylines(state, f) {
  let done = -1;
  return state.changeByRange((range) => {
    const changes = [];
    for (let at = range.from; at <= range.to; ) {
      const line = state.doc.lineAt(at);
      if (line.number > done && (range.empty || range.to > line.from)) {
        f(line, changes);
        done = line.number;
      }
      at = line.to + 1;
    }
    const set = state.changes(changes);
    return { changes, range: EditorSelection.range(set.mapPos(range.anchor, 1), set.mapPos(range.head, 1)) };
  });
}

/// Every selected line a step in.
export function indentmore(view) {
  if (view.state.readOnly) return false;
  view.dispatch(view.state.update(bylines(view.state, (line, changes) => {
    changes.push({ from: line.from, insert: " ".repeat(STEP) });
  }), { userEvent: "input.indent" }));
  return true;
}

/// Every selected line a step out (a tab counts to the next multiple of the
/// tab size); the indentation is left as spaces.
export function indentless(view) {
  if (view.state.readOnly) return false;
  const tab = view.state.tabSize;
  view.dispatch(view.state.update(bylines(view.state, (line, changes) => {
    const space = /^[ \t]*/.exec(line.text)[0];
    if (space === "") return;
    let column = 0;
    for (const c of space) column = c === "\t" ? column + tab - (column % tab) : column + 1;
    const wanted = " ".repeat(Math.max(0, column - STEP));
    let keep = 0;
    while (keep < space.length && keep < wanted.length && space[keep] === wanted[keep]) keep += 1;
    changes.push({ from: line.from + keep, to: line.from + space.length, insert: wanted.slice(keep) });
  }), { userEvent: "delete.dedent" }));
  return true;
}

// The twin of the bracket at pos (its index in BRACKETS kind), looked for
// forward from an opening one and backward from a closing one; every kind
// of bracket between counts to the depth.
function twin(doc, pos, kind) {
  const forward = kind % 2 === 0;
  const from = forward ? pos + 1 : Math.max(0, pos - SCAN);
  const to = forward ? Math.min(doc.length, pos + 1 + SCAN) : pos;
  const text = doc.sliceString(from, to);
  let depth = 0;
  for (let i = forward ? 0 : text.length - 1; forward ? i < text.length : i >= 0; i += forward ? 1 : -1) {
    const found = BRACKETS.indexOf(text[i]);
    if (found < 0) continue;
    if ((found % 2 === 0) === forward) depth += 1;
    else if (depth > 0) depth -= 1;
    else return { at: from + i, matched: found >> 1 === kind >> 1 };
  }
  return null;
}

const matched = Decoration.mark({ class: "cm-matchingBracket" });
const unmatched = Decoration.mark({ class: "cm-nonmatchingBracket" });

// The marks of the brackets beside each caret: the one before it, else the
// one after it.
function bracketmarks(state) {
  const marks = [];
  for (const range of state.selection.ranges) {
    if (!range.empty) continue;
    for (const pos of [range.head - 1, range.head]) {
      if (pos < 0 || pos >= state.doc.length) continue;
      const kind = BRACKETS.indexOf(state.doc.sliceString(pos, pos + 1));
      if (kind < 0) continue;
      const other = twin(state.doc, pos, kind);
      const mark = other?.matched ? matched : unmatched;
      marks.push(mark.range(pos, pos + 1));
      if (other) marks.push(mark.range(other.at, other.at + 1));
      break;
    }
  }
  return Decoration.set(marks, true);
}

const brackets = StateField.define({
  create: bracketmarks,
  update: (marks, tr) => (tr.docChanged || tr.selection ? bracketmarks(tr.state) : marks),
  provide: (field) => EditorView.decorations.from(field),
});

/// The block a line opens: from just after the "{" that ends it to its "}",
/// or null.
export function blockat(state, line) {
  const trimmed = line.text.trimEnd();
  if (!trimmed.endsWith("{")) return null;
  // Read a line at a time, so that a short block costs only its own lines.
  const lines = state.doc.iterRange(line.to, Math.min(state.doc.length, line.to + BLOCK));
  let depth = 1;
  for (let pos = line.to; !lines.next().done; pos += lines.value.length) {
    const piece = lines.value;
    for (let at = 0; at < piece.length; at += 1) {
      const c = piece.charCodeAt(at);
      if (c === 123) depth += 1;
      else if (c === 125 && --depth === 0) return { from: line.from + trimmed.length, to: pos + at };
    }
  }
  return null;
}

const fold = StateEffect.define({ map: ({ from, to }, change) => ({ from: change.mapPos(from), to: change.mapPos(to) }) });
const unfold = StateEffect.define({ map: ({ from, to }, change) => ({ from: change.mapPos(from), to: change.mapPos(to) }) });

class Placeholder extends WidgetType {
  eq() {
    return true;
  }
  toDOM(view) {
    const span = document.createElement("span");
    span.className = "cm-foldPlaceholder";
    span.textContent = "…";
    span.title = "Unfold";
    span.setAttribute("aria-label", "folded code");
    span.addEventListener("click", (event) => {
      const pos = view.posAtDOM(event.target);
      const open = foldedat(view.state, pos);
      if (open) view.dispatch({ effects: unfold.of(open) });
      event.preventDefault();
    });
    return span;
  }
  ignoreEvent() {
    return false;
  }
}
const folded = Decoration.replace({ widget: new Placeholder() });

// The folded blocks; a fold goes when a caret comes inside it.
const folds = StateField.define({
  create: () => Decoration.none,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const effect of tr.effects) {
      if (effect.is(fold) && !foldedat(tr.state, effect.value.from, set)) {
        set = set.update({ add: [folded.range(effect.value.from, effect.value.to)] });
      } else if (effect.is(unfold)) {
        set = set.update({ filter: (from, to) => from !== effect.value.from || to !== effect.value.to });
      }
    }
    if (tr.selection && set.size > 0) {
      const heads = tr.state.selection.ranges.map((range) => range.head);
      set = set.update({ filter: (from, to) => !heads.some((head) => head > from && head < to) });
    }
    return set;
  },
  provide: (field) => [EditorView.decorations.from(field), EditorView.atomicRanges.of((view) => view.state.field(field))],
});

// The fold that starts at pos, or null.
function foldedat(state, pos, set = state.field(folds, false) ?? Decoration.none) {
  let found = null;
  set.between(pos, pos, (from, to) => {
    if (from === pos) found = { from, to };
  });
  return found;
}

// The block around the caret: the one its line opens, else the innermost
// one the caret is inside.
function blockaround(state, head) {
  const line = state.doc.lineAt(head);
  const own = blockat(state, line);
  if (own) return own;
  const before = state.doc.sliceString(Math.max(0, head - BLOCK), head);
  let depth = 0;
  for (let at = before.length - 1; at >= 0; at -= 1) {
    const c = before.charCodeAt(at);
    if (c === 125) depth += 1;
    else if (c === 123 && depth-- === 0) {
      const block = blockat(state, state.doc.lineAt(head - before.length + at));
      if (block && block.to >= head) return block;
      return null;
    }
  }
  return null;
}

/// Folds the block around each caret.
function foldcode(view) {
  const effects = [];
  for (const range of view.state.selection.ranges) {
    const block = blockaround(view.state, range.head);
    if (block && !foldedat(view.state, block.from)) effects.push(fold.of(block));
  }
  if (effects.length > 0) view.dispatch({ effects });
  return effects.length > 0;
}

/// Unfolds the folds on each caret's line.
function unfoldcode(view) {
  const effects = [];
  for (const range of view.state.selection.ranges) {
    const line = view.state.doc.lineAt(range.head);
    view.state.field(folds).between(line.from, line.to, (from, to) => {
      effects.push(unfold.of({ from, to }));
    });
  }
  if (effects.length > 0) view.dispatch({ effects });
  return effects.length > 0;
}

/// Unfolds every fold.
function unfoldall(view) {
  const effects = [];
  view.state.field(folds).between(0, view.state.doc.length, (from, to) => {
    effects.push(unfold.of({ from, to }));
  });
  if (effects.length > 0) view.dispatch({ effects });
  return effects.length > 0;
}

class FoldMarker extends GutterMarker {
  constructor(open) {
    super();
    this.open = open;
  }
  eq(other) {
    return other.open === this.open;
  }
  toDOM() {
    const span = document.createElement("span");
    span.textContent = this.open === false ? "▸" : "▾";
    if (this.open !== null) span.title = this.open ? "Fold line" : "Unfold line";
    return span;
  }
}
const openmarker = new FoldMarker(true);
const closedmarker = new FoldMarker(false);
const spacer = new FoldMarker(null);  // sets the gutter's width, unseen

// The gutter: ▾ on a line that opens a block, ▸ on one whose block is folded.
const foldgutter = gutter({
  class: "cm-foldGutter",
  lineMarker(view, block) {
    const line = view.state.doc.lineAt(block.from);
    const trimmed = line.text.trimEnd();
    if (!trimmed.endsWith("{")) return null;
    if (foldedat(view.state, line.from + trimmed.length)) return closedmarker;
    return blockat(view.state, line) ? openmarker : null;
  },
  lineMarkerChange: (update) => update.startState.field(folds) !== update.state.field(folds),
  initialSpacer: () => spacer,
  domEventHandlers: {
    click(view, block) {
      const line = view.state.doc.lineAt(block.from);
      const block2 = blockat(view.state, line);
      if (!block2) return false;
      const open = foldedat(view.state, block2.from);
      view.dispatch({ effects: open ? unfold.of(open) : fold.of(block2) });
      return true;
    },
  },
});

const look = EditorView.baseTheme({
  "&.cm-focused .cm-matchingBracket": { backgroundColor: "#328c8252" },
  "&.cm-focused .cm-nonmatchingBracket": { backgroundColor: "#bb555544" },
  ".cm-foldPlaceholder": {
    backgroundColor: "var(--gutter)", border: "1px solid var(--border)", color: "var(--text)",
    borderRadius: ".2em", margin: "0 1px", padding: "0 1px", cursor: "pointer",
  },
  ".cm-foldGutter span": { padding: "0 1px", cursor: "pointer" },
});

/// The keys of folding: Ctrl+Shift+[ folds the block around the caret,
/// Ctrl+Shift+] unfolds it (Cmd+Alt on a Mac), Ctrl+Alt+] unfolds all.
export const foldkeys = [
  { key: "Ctrl-Shift-[", mac: "Cmd-Alt-[", run: foldcode },
  { key: "Ctrl-Shift-]", mac: "Cmd-Alt-]", run: unfoldcode },
  { key: "Ctrl-Alt-]", run: unfoldall },
];

/// Bracket matching and folding.
export const blocks = [brackets, folds, foldgutter, look];
