// The two editors' common make: only LF splits lines (a CR stays in the
// text as the byte it is), line numbers, the active line, search, bytes that
// are not UTF-8 shown as their value, and the page's colours.
import { highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
} from "@codemirror/view";

import { escapedbyte } from "./bytes.js";
import { editorkeys } from "./keys.js";
import { wrapping } from "./settings.js";

const look = EditorView.theme({
  "&": { backgroundColor: "var(--editor)", color: "var(--text)", height: "100%" },
  "&.cm-focused": { outline: "none" },  // the pane around it shows the focus
  ".cm-scroller": { fontFamily: "var(--mono)", lineHeight: "1.5" },
  ".cm-content": { caretColor: "var(--text)" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--text)" },
  ".cm-gutters": { backgroundColor: "var(--gutter)", color: "var(--muted)", borderRight: "1px solid var(--border)" },
  ".cm-activeLine": { backgroundColor: "var(--activeline)" },
  ".cm-activeLineGutter": { backgroundColor: "var(--activeline)", color: "var(--text)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, ::selection":
    { backgroundColor: "var(--selection)" },
  ".cm-placeholder": { color: "var(--muted)", fontStyle: "italic" },
  ".cm-specialChar": { color: "var(--fatal)" },
  ".cm-rawbyte": { color: "var(--fatal)", border: "1px solid currentColor", borderRadius: "2px", fontSize: "0.85em" },
});

// A byte that is not UTF-8 shows as its value (a CR as its control picture,
// the editor's own way): the text holds the byte unchanged either way.
function rawbyte(code) {
  const byte = escapedbyte(code);
  if (byte === null) return null;
  const span = document.createElement("span");
  span.className = "cm-rawbyte";
  span.textContent = `\\x${byte.toString(16).padStart(2, "0")}`;
  span.title = `byte 0x${byte.toString(16)}, not UTF-8`;
  span.setAttribute("aria-label", span.title);
  return span;
}

/// An editor in parent, labelled for assistive technology, with extensions
/// of its own.
export function editor(parent, label, extensions) {
  return new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        EditorState.lineSeparator.of("\n"),
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightActiveLine(),
        highlightSpecialChars({ addSpecialChars: /(?<![\ud800-\udbff])[\udc80-\udcff]/, render: rawbyte }),
        drawSelection(),
        search({ top: true }),
        highlightSelectionMatches(),
        look,
        // The content is focusable by itself; tabindex says so to tools that
        // look for a focusable element inside a scrolling region.
        EditorView.contentAttributes.of({ "aria-label": label, tabindex: "0" }),
        keymap.of([...searchKeymap, ...editorkeys]),
        wrapping.of([]),
        ...extensions,
      ],
    }),
  });
}

/// The line (from 1) the caret of a view is on.
export const caretline = (view) => view.state.doc.lineAt(view.state.selection.main.head).number;

/// Puts the caret at the start of a line (kept within the document) and the
/// focus in the editor.
export function gotoline(view, number) {
  const doc = view.state.doc;
  const line = doc.line(Math.min(Math.max(number, 1), doc.lines));
  view.dispatch({
    selection: { anchor: line.from },
    effects: EditorView.scrollIntoView(line.from, { y: "center" }),
  });
  view.focus();
}
