// Syntax highlighting from a line tokenizer: tokenize(text, state) gives a
// line's tokens and the state its next line starts in. The states of line
// starts are kept from the top of the document down to the last line drawn,
// and an edit drops only those after it, so that drawing a screenful of a
// large document costs a screenful of tokenizing. The first trip down to a
// far line is made in slices of a few milliseconds between the page's other
// work; until it arrives, the lines drawn are highlighted as if they began
// outside any comment, and drawn again once their states are known.
import { RangeSetBuilder } from "@codemirror/state";
import { Decoration, ViewPlugin } from "@codemirror/view";

const SLICE_MS = 8;  // the longest the page's thread tokenizes at a stretch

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
        this.view = view;
        this.starts = [start];  // starts[n] is the state at the start of line n + 1
        this.wanted = 0;        // the line whose state is on its way (0: none)
        this.timer = 0;
        this.decorations = this.draw(view);
      }
      destroy() {
        clearTimeout(this.timer);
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
        if (update.docChanged || update.viewportChanged || this.arrived) this.decorations = this.draw(update.view);
        this.arrived = false;
      }
      // Tokenizes on from the last known state for at most a slice: true when
      // line n's state is known.
      advance(doc, n) {
        const started = performance.now();
        for (let known = this.starts.length; known < n; known += 1) {
          this.starts.push(tokenize(doc.line(known).text, this.starts[known - 1]).state);
          if ((known & 255) === 0 && performance.now() - started > SLICE_MS) return false;
        }
        return true;
      }
      // The state at the start of line number n, or the start state while
      // it is on its way (one slice is tokenized at once, not one for each
      // line drawn).
      state(doc, n) {
        if (n <= this.starts.length || (this.wanted === 0 && this.advance(doc, n))) return this.starts[n - 1];
        this.wanted = Math.max(this.wanted, n);
        if (this.timer === 0) this.timer = setTimeout(() => this.onward(), 0);
        return start;
      }
      onward() {
        this.timer = 0;
        const { doc } = this.view.state;
        if (this.wanted === 0) return;
        if (!this.advance(doc, Math.min(this.wanted, doc.lines))) {
          this.timer = setTimeout(() => this.onward(), 0);
          return;
        }
        this.wanted = 0;
        this.arrived = true;
        this.view.dispatch({});  // drawn again with the states known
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
