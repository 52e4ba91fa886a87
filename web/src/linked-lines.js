// Linked lines, from the translation's line map: every source line that
// produced script lines and those script lines share a colour band, and the
// line under the pointer or the caret is highlighted with the lines it is
// linked to in the other editor. Only the lines in view are decorated, so a
// script of a million lines costs no more than a short one.
import { RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin } from "@codemirror/view";

import { scriptlinesof } from "./linemap.js";

export const BANDS = 6;

/// The links of one editor: band(line) is a line's colour (-1 for none),
/// linked the lines to highlight.
export const setlinks = StateEffect.define();
const nolinks = { band: () => -1, linked: new Set() };

const links = StateField.define({
  create: () => nolinks,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setlinks)) return effect.value;
    return tr.docChanged ? nolinks : value;  // the map is of the text before the edit
  },
});

const linedecorations = new Map();
function linedecoration(band, linked) {
  const key = `${band} ${linked}`;
  if (!linedecorations.has(key)) {
    const classes = [band >= 0 ? `cm-band cm-band${band}` : "", linked ? "cm-linked" : ""].join(" ").trim();
    linedecorations.set(key, Decoration.line({ class: classes }));
  }
  return linedecorations.get(key);
}

function decorate(view) {
  const { band, linked } = view.state.field(links);
  const builder = new RangeSetBuilder();
  let next = 0;  // a long line can lie in two visible ranges: decorated once
  for (const { from, to } of view.visibleRanges) {
    for (let pos = Math.max(from, next); pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      const colour = band(line.number);
      const lit = linked.has(line.number);
      if (colour >= 0 || lit) builder.add(line.from, line.from, linedecoration(colour, lit));
      pos = next = line.to + 1;
    }
  }
  return builder.finish();
}

/// The editor extension that shows an editor's links.
export const linkedlines = [
  links,
  ViewPlugin.fromClass(
    class {
      constructor(view) {
        this.decorations = decorate(view);
      }
      update(update) {
        const changed = update.transactions.some((tr) => tr.effects.some((e) => e.is(setlinks)));
        if (changed || update.docChanged || update.viewportChanged) this.decorations = decorate(update.view);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  ),
];

/// {source, script}: the lines to highlight in each editor when a line of
/// one of them ("source" or "script") is pointed at, by a map of bothways()
/// in linemap.js.
export function linkedto(map, side, line) {
  const source = side === "source" ? line : map.scripttosource[line - 1];
  if (source === undefined) return { source: [], script: [] };
  return { source: [source], script: scriptlinesof(map, source) };
}

/// The setlinks values of both editors for a map (null for none) and the
/// lines highlighted in each.
export function linkvalues(map, lit = { source: [], script: [] }) {
  if (map === null) return { source: nolinks, script: nolinks };
  const colour = (source) => (scriptlinesof(map, source).length > 0 ? source % BANDS : -1);
  return {
    source: { band: colour, linked: new Set(lit.source) },
    script: { band: (line) => (line <= map.scripttosource.length ? colour(map.scripttosource[line - 1]) : -1), linked: new Set(lit.script) },
  };
}

/// The line under a pointer event in a view, or null off the text.
export function lineatpointer(view, event) {
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
  return pos === null ? null : view.state.doc.lineAt(pos).number;
}

/// Scrolls a view so that a line is in sight (the nearest edge).
export function reveal(view, line) {
  if (line < 1 || line > view.state.doc.lines) return;
  view.dispatch({ effects: EditorView.scrollIntoView(view.state.doc.line(line).from, { y: "nearest" }) });
}
