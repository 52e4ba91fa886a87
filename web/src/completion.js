// Completion in the source editor: the language's keywords and the names
// the source declares (its functions and globals, and the parameters and
// locals of the function the caret is in), offered as a word is typed or
// on Ctrl+Space. The names are read from the text when a list opens (one
// light reading, see declarations() in c-language.js) and only filtered as
// the word grows. The list is a listbox the editor's content points into
// (aria-activedescendant), so that a screen reader follows the choice
// while the focus stays in the text: arrow keys choose, Tab takes the
// choice, and so does Enter once a choice is made (else Enter ends the line
// as ever), Escape closes. It shows a window of the choices at a time and
// never scrolls.
import { Prec, StateEffect, StateField } from "@codemirror/state";
import { EditorView, keymap, ViewPlugin } from "@codemirror/view";

import { declarations, STATEMENTWORDS, TYPEWORDS } from "./c-language.js";

const SHOWN = 10;  // the choices in sight at a time
// The most of the source read when a list opens (a megabyte is read in
// about 10 to 30 ms): a longer one is read in the part around the caret.
// From LARGE on, the list opens in a task of its own after the key's, so
// that the reading does not lengthen the keystroke.
const READ = 2_000_000;
const LARGE = 200_000;
const LIST = "completions";
const order = { local: 0, parameter: 0, global: 1, function: 2, type: 3, keyword: 3 };
// The keywords as they are mostly written: the lower-case spellings.
const keywords = [
  ...TYPEWORDS.filter((word) => word === word.toLowerCase()).map((label) => ({ label, kind: "type" })),
  ...STATEMENTWORDS.map((label) => ({ label, kind: "keyword" })),
];

const opened = StateEffect.define();  // {explicit}: Ctrl+Space
const closed = StateEffect.define();
const chosen = StateEffect.define();  // the index of the choice

const LONGEST = 200;  // a longer word is completed no further
const isname = (c) => (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || c === 95 || (c >= 48 && c <= 57);

// The word before pos: where it begins and its text; null for a number or
// a word too long to complete. Looked for backwards from pos, so that a
// long line costs no more than a short one.
function wordbefore(state, pos) {
  const before = state.doc.sliceString(Math.max(0, pos - LONGEST - 1), pos);
  let at = before.length;
  while (at > 0 && isname(before.charCodeAt(at - 1))) at -= 1;
  if (at === 0 && before.length > LONGEST) return null;
  const text = before.slice(at);
  if (/^[0-9]/.test(text)) return null;
  return { from: pos - text.length, text };
}

// The word before a word that begins at from, across spaces on its line.
function wordahead(state, from) {
  const before = state.doc.sliceString(Math.max(0, from - 2 * LONGEST), from);
  let end = before.length;
  while (end > 0 && (before[end - 1] === " " || before[end - 1] === "\t")) end -= 1;
  let at = end;
  while (at > 0 && isname(before.charCodeAt(at - 1))) at -= 1;
  return end < before.length ? before.slice(at, end) : "";
}

// Every name the caret may want, once each: the locals and parameters of
// the function it is in first, then the globals and functions, then the
// keywords; null where nothing is completed (a comment, a string, the name
// of a declaration being typed).
function candidates(state, from, explicit) {
  if (!explicit && TYPEWORDS.includes(wordahead(state, from))) return null;
  // A source longer than READ is read around the caret only.
  const start = Math.min(Math.max(0, from - READ / 2), Math.max(0, state.doc.length - READ));
  const text = state.doc.sliceString(start, Math.min(state.doc.length, start + READ));
  const found = declarations(text, from - start);
  for (const f of found.functions) [f.from, f.to] = [f.from + start, f.to + start];
  if (found.quiet) return null;
  const inside = found.functions.find((f) => f.from < from && from <= f.to);
  const all = [...(inside?.names ?? []), ...found.globals, ...found.functions, ...keywords];
  const seen = new Set();
  return all.filter((option) => !seen.has(option.label ?? option.name) && seen.add(option.label ?? option.name))
    .map((option) => ({ label: option.label ?? option.name, kind: option.kind }));
}

// The candidates that begin with the word (letter case aside): the word
// itself first, then those that keep its case, then by kind and name. The
// word alone is nothing to complete.
function filtered(options, word) {
  const lower = word.toLowerCase();
  const matching = options.filter((o) => o.label.toLowerCase().startsWith(lower));
  if (matching.length === 1 && matching[0].label === word) return [];
  const rank = (o) => (o.label === word ? -10 : o.label.startsWith(word) ? 0 : 10) + order[o.kind];
  return matching.sort((a, b) => rank(a) - rank(b) || (a.label < b.label ? -1 : a.label > b.label ? 1 : 0));
}

// What the list holds: null when closed, else {from, options (all the
// candidates read when it opened), shown (those matching the word), selected,
// explicit, navigated: whether a choice was made with the keys}.
function open(state, explicit) {
  const range = state.selection.main;
  if (state.selection.ranges.length > 1 || !range.empty) return null;
  const word = wordbefore(state, range.head);
  if (word === null || (!explicit && word.text === "")) return null;
  const options = candidates(state, word.from, explicit);
  if (options === null) return null;
  return narrow({ from: word.from, options, explicit }, state);
}

// The list for the word now before the caret, or null when it has no choice left.
function narrow(value, state) {
  const range = state.selection.main;
  const word = wordbefore(state, range.head);
  if (state.selection.ranges.length > 1 || !range.empty || word === null || word.from !== value.from) return null;
  if (word.text === "" && !value.explicit) return null;  // the word typed was taken back
  const shown = filtered(value.options, word.text);
  if (shown.length === 0) return null;
  return { ...value, shown, selected: 0, navigated: false };
}

// The first character of a word typed opens the list (were nothing to
// offer for it, nothing would be for the rest of the word either).
function firstcharacter(tr) {
  if (!tr.docChanged || !tr.isUserEvent("input.type")) return false;
  let typed = false;
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    typed = /^[A-Za-z_]$/.test(inserted.toString()) && wordbefore(tr.state, toB)?.text.length === 1;
  });
  return typed;
}

const completion = StateField.define({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) {
      if (effect.is(closed)) return null;
      if (effect.is(opened)) return open(tr.state, effect.value.explicit);
      if (effect.is(chosen) && value) return { ...value, selected: effect.value, navigated: true };
    }
    if (value && (tr.docChanged || tr.selection)) {
      const mapped = { ...value, from: tr.changes.mapPos(value.from) };
      return narrow(mapped, tr.state);
    }
    if (!value && firstcharacter(tr) && tr.state.doc.length < LARGE) return open(tr.state, false);
    return value;
  },
  provide: (field) => [
    EditorView.contentAttributes.from(field, (value) =>
      value === null
        ? { "aria-autocomplete": "list" }
        : { "aria-autocomplete": "list", "aria-haspopup": "listbox", "aria-controls": LIST, "aria-activedescendant": `${LIST}-${value.selected}` }),
  ],
});

// The list under the word (above it where the window has no room below),
// placed on the page (fixed, so that no pane clips it): a window of SHOWN
// choices around the selected one, each with what kind of name it is.
const popup = ViewPlugin.fromClass(class {
  constructor(view) {
    this.view = view;
    this.dom = document.createElement("div");
    this.dom.className = "cm-completions";
    this.dom.hidden = true;
    this.list = document.createElement("ul");
    this.list.id = LIST;
    this.list.setAttribute("role", "listbox");
    this.list.setAttribute("aria-label", "Completions");
    this.more = document.createElement("p");
    this.more.className = "cm-completions-more";
    this.dom.append(this.list, this.more);
    view.dom.parentElement.after(this.dom);
    this.drawn = null;
    this.place = () => view.requestMeasure({ read: () => this.where(), write: (at) => this.put(at), key: this });
    window.addEventListener("scroll", this.place, { passive: true, capture: true });
    window.addEventListener("resize", this.place, { passive: true });
  }
  update(update) {
    const value = update.state.field(completion);
    if (value !== this.drawn) this.draw(value);
    if (value !== null) this.place();
  }
  draw(value) {
    const before = this.drawn;
    this.drawn = value;
    this.dom.hidden = value === null;
    if (value === null) return this.list.replaceChildren();
    if (before && before.shown === value.shown && before.selected === value.selected) return undefined;
    const first = Math.floor(value.selected / SHOWN) * SHOWN;
    this.list.replaceChildren(...value.shown.slice(first, first + SHOWN).map((option, offset) => {
      const index = first + offset;
      const item = document.createElement("li");
      item.id = `${LIST}-${index}`;
      item.setAttribute("role", "option");
      item.setAttribute("aria-selected", String(index === value.selected));
      item.setAttribute("aria-setsize", String(value.shown.length));
      item.setAttribute("aria-posinset", String(index + 1));
      const kind = document.createElement("span");
      kind.className = "cm-completion-kind";
      kind.textContent = ` ${option.kind}`;
      item.append(option.label, kind);
      item.addEventListener("mousedown", (event) => {
        event.preventDefault();  // the focus stays in the text
        accept(this.view, index);
      });
      return item;
    }));
    this.more.hidden = value.shown.length <= SHOWN;
    this.more.textContent = `${first + 1}–${Math.min(first + SHOWN, value.shown.length)} of ${value.shown.length}`;
    return undefined;
  }
  where() {
    const value = this.view.state.field(completion);
    return value === null ? null : { word: this.view.coordsAtPos(value.from), list: this.dom.getBoundingClientRect() };
  }
  put(at) {
    if (at === null || at.word === null) return;
    const below = at.word.bottom + at.list.height <= window.innerHeight || at.word.top < at.list.height;
    this.dom.style.top = `${below ? at.word.bottom : at.word.top - at.list.height}px`;
    this.dom.style.left = `${Math.max(0, Math.min(at.word.left, window.innerWidth - at.list.width))}px`;
  }
  destroy() {
    window.removeEventListener("scroll", this.place, { capture: true });
    window.removeEventListener("resize", this.place);
    this.dom.remove();
  }
});

/// Puts the chosen name (index in the list, else the selected one) in place of the word.
function accept(view, index) {
  const value = view.state.field(completion);
  if (value === null) return false;
  const option = value.shown[index ?? value.selected];
  const head = view.state.selection.main.head;
  const line = view.state.doc.lineAt(head);
  const after = /^[A-Za-z0-9_]*/.exec(line.text.slice(head - line.from))[0].length;  // the rest of the word
  view.dispatch({
    changes: { from: value.from, to: head + after, insert: option.label },
    selection: { anchor: value.from + option.label.length },
    effects: closed.of(null),
    userEvent: "input.complete",
    scrollIntoView: true,
  });
  return true;
}

// Moves the choice by step (wrapping round), while the list is open.
const move = (step) => (view) => {
  const value = view.state.field(completion);
  if (value === null) return false;
  const count = value.shown.length;
  const to = Math.abs(step) === 1 ? (value.selected + step + count) % count : Math.min(count - 1, Math.max(0, value.selected + step));
  view.dispatch({ effects: chosen.of(to) });
  return true;
};

const whenopen = (run) => (view) => view.state.field(completion) !== null && run(view);

// In a large source, the list a typed character opens is asked for in a
// task after the key's own.
const deferred = ViewPlugin.fromClass(class {
  constructor(view) {
    this.view = view;
    this.timer = 0;
  }
  update(update) {
    if (update.state.doc.length < LARGE || !update.transactions.some(firstcharacter)) return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = 0;
      if (this.view.state.field(completion) === null) this.view.dispatch({ effects: opened.of({ explicit: false }) });
    }, 0);
  }
  destroy() {
    clearTimeout(this.timer);
  }
});

/// The extension, for the source editor.
export const completing = [
  completion,
  popup,
  deferred,
  EditorView.focusChangeEffect.of((state, focusing) => (focusing || state.field(completion) === null ? null : closed.of(null))),
  Prec.highest(keymap.of([
    { key: "Ctrl-Space", run: (view) => (view.dispatch({ effects: opened.of({ explicit: true }) }), true) },
    { key: "ArrowDown", run: move(1) },
    { key: "ArrowUp", run: move(-1) },
    { key: "PageDown", run: move(SHOWN) },
    { key: "PageUp", run: move(-SHOWN) },
    // Enter takes a choice made (with the arrows, or in a list asked for);
    // else it ends the line, as it would with no list.
    { key: "Enter", run: whenopen((view) => {
      const value = view.state.field(completion);
      if (value.navigated || value.explicit) return accept(view);
      view.dispatch({ effects: closed.of(null) });
      return false;
    }) },
    { key: "Tab", run: whenopen((view) => accept(view)) },
    { key: "Escape", run: whenopen((view) => (view.dispatch({ effects: closed.of(null) }), true)) },
  ])),
];
