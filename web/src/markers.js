// Markers in the source editor, from the translation's message records: on
// every line a message names, a mark in the gutter and an underline in the
// colour of its severity (under the columns its messages give, else under
// the whole line), and on hover (the browser's own tooltip, which
// costs the page nothing) the messages with the manual's short explanation
// of each. Records without a line (none in a translation) and
// notes (the dumps after an error) get no marker of their own.
import { RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, gutter, GutterMarker } from "@codemirror/view";
import entries from "brelt-explanations";

const rank = { error: 2, warning: 1, note: 0 };
const explanations = entries.map((entry) => ({ ...entry, patterns: entry.patterns.map((p) => new RegExp(p)) }));

/// The manual's explanation of a message's text, or null. When several
/// entries match, the one with the longest pattern is the most specific.
export function explain(message) {
  let best = null;
  let length = -1;
  for (const entry of explanations) {
    for (const pattern of entry.patterns) {
      if (pattern.source.length > length && pattern.test(message)) {
        best = entry.text;
        length = pattern.source.length;
      }
    }
  }
  return best;
}

/// The messages of each line, [{line, severity, messages: [record]}] in
/// line order, from the records of a translation on a document of `lines`
/// lines (a message on the line after the last is shown on the last).
export function markedlines(records, lines) {
  const byline = new Map();
  for (const record of records) {
    if (record.line === null || record.severity === "note") continue;
    const line = Math.min(Math.max(record.line, 1), lines);
    const marked = byline.get(line) ?? { line, severity: record.severity, messages: [] };
    if (rank[record.severity] > rank[marked.severity]) marked.severity = record.severity;
    marked.messages.push(record);
    byline.set(line, marked);
  }
  return [...byline.values()].sort((a, b) => a.line - b.line);
}

export const setmarkers = StateEffect.define();

class SeverityMark extends GutterMarker {
  constructor(marked) {
    super();
    this.marked = marked;
  }
  eq(other) {
    return other.marked === this.marked;
  }
  toDOM() {
    const mark = document.createElement("span");
    if (this.marked.messages.length === 0) mark.textContent = "▲";  // the spacer that sizes the gutter
    if (this.marked.messages.length === 0) return mark;
    mark.className = `cm-severity cm-severity-${this.marked.severity}`;
    mark.textContent = this.marked.severity === "error" ? "✖" : "▲";
    mark.title = hovertext(this.marked);
    return mark;
  }
}
const spacer = new SeverityMark({ severity: "warning", messages: [] });

/// The messages of a marked line as the text of a tooltip.
export function hovertext(marked) {
  return marked.messages
    .map((record) => {
      const why = explain(record.message);
      return `${record.severity}: ${record.message}${why ? `\n${why}` : ""}`;
    })
    .join("\n\n");
}

// The marked lines, mapped through edits until the next translation.
const marked = StateField.define({
  create: () => ({ lines: [], decorations: Decoration.none }),
  update(value, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setmarkers)) return build(tr.state.doc, effect.value);
    }
    if (!tr.docChanged) return value;
    const lines = value.lines.map((m) => ({ ...m, from: tr.state.doc.lineAt(tr.changes.mapPos(m.from)).from }));
    return { lines, decorations: value.decorations.map(tr.changes) };
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});

// The offset in a line's text of a column counted in bytes from 1 (a byte
// that is not UTF-8 is one character of the text, see bytes.js).
function offsetof(text, column) {
  let bytes = 1;
  for (let at = 0; at < text.length; at += 1) {
    if (bytes >= column) return at;
    const c = text.charCodeAt(at);
    if (c >= 0xd800 && c <= 0xdbff && (text.charCodeAt(at + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      at += 1;
    } else {
      bytes += c < 0x80 || (c >= 0xdc80 && c <= 0xdcff) ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return text.length;
}

// The part of a marked line its messages' columns span, or the whole line
// when none of them has a column.
function span(doc, marked) {
  const line = doc.line(marked.line);
  const placed = marked.messages.filter((record) => record.column > 0 && record.endColumn > record.column);
  if (placed.length === 0) return { from: line.from, to: line.to };
  const from = line.from + offsetof(line.text, Math.min(...placed.map((record) => record.column)));
  const to = line.from + offsetof(line.text, Math.max(...placed.map((record) => record.endColumn)));
  return to > from ? { from, to } : { from: line.from, to: line.to };
}

function build(doc, lines) {
  const builder = new RangeSetBuilder();
  const placed = [];
  for (const marked of lines) {
    const { from, to } = doc.line(marked.line);
    const placedline = { ...marked, from };
    placedline.mark = new SeverityMark(placedline);
    builder.add(from, from, Decoration.line({ class: `cm-marked-${marked.severity}` }));
    const title = hovertext(marked);
    const under = span(doc, marked);
    if (to > from) builder.add(under.from, under.to, Decoration.mark({ class: `cm-underline-${marked.severity}`, attributes: { title } }));
    placed.push(placedline);
  }
  return { lines: placed, decorations: builder.finish() };
}

/// The changes a record's fixes make to the document it was made from.
export function fixchanges(doc, record) {
  const at = (line, column) => {
    const { from, text } = doc.line(Math.min(Math.max(line, 1), doc.lines));
    return from + offsetof(text, column);
  };
  return record.fixes.map((fix) => ({ from: at(fix.line, fix.column), to: at(fix.endLine, fix.endColumn), insert: fix.replacement }));
}

/// The messages of a line as one element: severity, text, explanation, and
/// for a message with a fix a button that applies it (apply(record)), when
/// apply is given.
export function describeline(marked, apply = null) {
  const box = document.createElement("div");
  box.className = "cm-linemessages";
  for (const record of marked.messages) {
    const item = document.createElement("p");
    item.className = `cm-message-${record.severity}`;
    const severity = document.createElement("strong");
    severity.textContent = `${record.severity}: `;
    item.append(severity, record.message);
    const why = explain(record.message);
    if (why) {
      const more = document.createElement("span");
      more.className = "cm-explanation";
      more.textContent = why;
      item.append(more);
    }
    if (apply && record.fixes?.length > 0) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "fix";
      button.textContent = "Apply the fix";
      button.addEventListener("click", () => apply(record));
      item.append(" ", button);
    }
    box.append(item);
  }
  return box;
}

/// The marked line of a document position, or null.
export function markedat(state, pos) {
  const from = state.doc.lineAt(pos).from;
  return state.field(marked).lines.find((m) => m.from === from) ?? null;
}

/// The editor extension: the field and its gutter.
export const markers = [
  marked,
  gutter({
    class: "cm-severity-gutter",
    lineMarker(view, block) {
      return markedat(view.state, block.from)?.mark ?? null;
    },
    lineMarkerChange: (update) => update.transactions.some((tr) => tr.effects.some((e) => e.is(setmarkers))),
    initialSpacer: () => spacer,
  }),
];
