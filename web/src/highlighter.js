// Syntax highlighting from a line tokenizer: tokenize(text, state) gives a
// line's tokens and the state its next line starts in. The states of line
// starts are kept from the top of the document down to the last line drawn,
// and an edit drops only those after it, so that drawing a screenful of a
// large document costs a screenful of tokenizing (after the first trip
// down to it).
import { RangeSetBuilder } from "@codemirror/state";
import { Decoration, ViewPlugin } from "@codemirror/view";

const marks = new Map();
const mark = (kind) => {
  if (!marks.has(kind)) marks.set(kind, Decoration.mark({ class: `tok-${kind}` }));
  return marks.get(kind);
};

/// The editor extension that highlights with tokenize, from state start.
export function highlighter(tokenize, start) {
  return ViewPlugin.fromClass(
    class {
      constructor(view) {
        this.starts = [start];  // starts[n] is the state at the start of line n + 1
        this.decorations = this.draw(view);
      }
      update(update) {
        if (update.docChanged) {
          let first = Infinity;
          update.changes.iterChangedRanges((fromA) => {
            first = Math.min(first, fromA);
          });
          const line = update.startState.doc.lineAt(Math.min(first, update.startState.doc.length)).number;
          this.starts.length = Math.min(this.starts.length, line);
        }
        if (update.docChanged || update.viewportChanged) this.decorations = this.draw(update.view);
      }
      // The state at the start of line number n.
      state(doc, n) {
        for (let known = this.starts.length; known < n; known += 1) {
          this.starts.push(tokenize(doc.line(known).text, this.starts[known - 1]).state);
        }
        return this.starts[n - 1];
      }
      draw(view) {
        const builder = new RangeSetBuilder();
        const { doc } = view.state;
        let drawn = 0;  // a long line can lie in two visible ranges: drawn once
        for (const { from, to } of view.visibleRanges) {
          for (let n = Math.max(doc.lineAt(from).number, drawn + 1), last = doc.lineAt(to).number; n <= last; n += 1) {
            drawn = n;
            const line = doc.line(n);
            const { tokens, state } = tokenize(line.text, this.state(doc, n));
            if (this.starts.length === n) this.starts.push(state);
            for (const [start, end, kind] of tokens) builder.add(line.from + start, line.from + end, mark(kind));
          }
        }
        return builder.finish();
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
