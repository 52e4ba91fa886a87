// The playground: the C source on the left, translated as it is typed by the
// same core as the brelt binary, and the script on the right; the messages
// below, each line number a link to its source line.
import { defaultKeymap, history as undohistory, historyKeymap } from "@codemirror/commands";
import { cpp } from "@codemirror/lang-cpp";
import { bracketMatching, HighlightStyle, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { EditorState, Transaction } from "@codemirror/state";
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  placeholder,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";
import createBreltCore from "brelt-core";
import examples from "brelt-examples";

import { loadcore } from "./core.js";
import { blocktags, scriptlanguage } from "./script-language.js";
import { readfragment, sharefragment } from "./share.js";

const DEBOUNCE_MS = 120;

const statuses = {
  0: { text: "success", kind: "ok" },
  1: { text: "parse failure", kind: "fail" },
  2: { text: "scanner fatal error", kind: "fatal" },
};

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder();

// Colours come from the page's stylesheet, so that both editors follow the
// light or dark scheme.
const highlighting = HighlightStyle.define([
  { tag: [tags.keyword, tags.controlKeyword, tags.definitionKeyword, tags.modifier], color: "var(--syntax-keyword)" },
  { tag: [tags.typeName], color: "var(--syntax-type)" },
  { tag: [tags.string, tags.character], color: "var(--syntax-string)" },
  { tag: [tags.escape], color: "var(--syntax-escape)" },
  { tag: [tags.number, tags.bool, tags.null], color: "var(--syntax-number)" },
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: "var(--syntax-comment)", fontStyle: "italic" },
  { tag: [tags.processingInstruction, tags.meta], color: "var(--syntax-meta)" },
  { tag: [tags.operatorKeyword], color: "var(--syntax-keyword)", fontStyle: "italic" },
  { tag: [tags.function(tags.variableName), tags.standard(tags.variableName)], color: "var(--syntax-function)" },
  ...blocktags.map((tag, depth) => ({ tag, color: `var(--syntax-block${depth})`, fontWeight: "bold" })),
]);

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
});

function editor(parent, label, extensions, doc = "") {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightActiveLine(),
        drawSelection(),
        syntaxHighlighting(highlighting),
        look,
        EditorView.contentAttributes.of({ "aria-label": label }),
        keymap.of(defaultKeymap),
        ...extensions,
      ],
    }),
  });
}

let core = null;
let pending = 0;
let lastscript = null;

const sourceview = editor($("source"), "C source", [
  undohistory(),
  keymap.of(historyKeymap),
  cpp(),
  indentOnInput(),
  bracketMatching(),
  EditorView.updateListener.of((update) => {
    if (!update.docChanged) return;
    // An edit by hand makes the source the user's own, no longer the example.
    if (update.transactions.some((tr) => tr.annotation(Transaction.userEvent))) $("example").value = "";
    schedule();
  }),
]);

const scriptview = editor($("script"), "Translated script (read-only)", [
  EditorState.readOnly.of(true),
  scriptlanguage,
  placeholder("No script: brelt writes none when the translation fails."),
]);

function schedule() {
  clearTimeout(pending);
  pending = setTimeout(translate, DEBOUNCE_MS);
}

function translate() {
  clearTimeout(pending);
  if (core === null) return;  // translated once the core is loaded
  const started = performance.now();
  const result = core.translate(sourceview.state.doc.toString());
  const took = performance.now() - started;
  showscript(result.script === null ? "" : decoder.decode(result.script));
  showstatus(result.status, took);
  showmessages(result.merged, result.origins);
  $("download").disabled = result.script === null;
  lastscript = result.script;
  const pane = $("result");
  pane.dataset.status = String(result.status);
  pane.dataset.runs = String(Number(pane.dataset.runs) + 1);
}

// Only the part that changed is replaced, so that the script pane keeps its
// place while the source is typed.
function showscript(text) {
  const old = scriptview.state.doc.toString();
  const shorter = Math.min(old.length, text.length);
  let from = 0;
  while (from < shorter && old.charCodeAt(from) === text.charCodeAt(from)) from += 1;
  let oldend = old.length;
  let newend = text.length;
  while (oldend > from && newend > from && old.charCodeAt(oldend - 1) === text.charCodeAt(newend - 1)) {
    oldend -= 1;
    newend -= 1;
  }
  if (from === oldend && from === newend) return;
  scriptview.dispatch({ changes: { from, to: oldend, insert: text.slice(from, newend) } });
}

// The status is a live region: it changes (and is read out) only when the
// outcome does, not on every translation as the time does.
function showstatus(status, took) {
  const shown = statuses[status] ?? { text: `status ${status}`, kind: "fatal" };
  const element = $("status");
  const text = `${shown.text} (status ${status})`;
  if (element.textContent !== text) element.textContent = text;
  element.className = shown.kind;
  $("took").textContent = `${took < 10 ? took.toFixed(1) : Math.round(took)} ms`;
}

// A message that starts with its line number ("12: ...") or names it
// ("!!! line [12]: ...") gets that number as a link to the source line.
const numbered = /^(\d+)(?=:)|^(!!! line \[)(\d+)(?=\])/;

function showmessages(merged, origins) {
  const list = $("messages");
  list.replaceChildren();
  const add = (line, stream) => {
    if (line.trim() === "") return;  // the blank lines that set messages apart
    const item = document.createElement("li");
    if (stream === "stderr") {
      item.className = "stderr";
      const label = document.createElement("span");
      label.className = "stream";
      label.textContent = "stderr";
      item.append(label, " ");
    }
    const found = numbered.exec(line);
    if (found === null) {
      item.append(line);
    } else {
      const number = found[1] ?? found[3];
      const link = document.createElement("button");
      link.type = "button";
      link.className = "line";
      link.textContent = number;
      link.title = `Go to line ${number} of the source`;
      link.addEventListener("click", () => gotoline(Number(number)));
      item.append(found[2] ?? "", link, line.slice(found[0].length));
    }
    list.append(item);
  };
  // Both streams in the order written; a line is standard error's when its
  // first byte is.
  for (let start = 0; start < merged.length; ) {
    let end = merged.indexOf(10, start);
    if (end < 0) end = merged.length;
    add(decoder.decode(merged.subarray(start, end)), origins[start] === 50 ? "stderr" : "stdout");
    start = end + 1;
  }
  if (list.childElementCount === 0) {
    const item = document.createElement("li");
    item.className = "none";
    item.textContent = "No messages.";
    list.append(item);
  }
}

function gotoline(number) {
  const doc = sourceview.state.doc;
  const line = doc.line(Math.min(Math.max(number, 1), doc.lines));
  sourceview.dispatch({
    selection: { anchor: line.from },
    effects: EditorView.scrollIntoView(line.from, { y: "center" }),
  });
  sourceview.focus();
}

function setsource(source, name) {
  sourceview.dispatch({ changes: { from: 0, to: sourceview.state.doc.length, insert: source } });
  $("filename").value = name;
  shownames();
  translate();
}

// The output name brelt gives the file name typed in, and the name of the
// download (its file-name part).
function outname() {
  const name = $("filename").value;
  return core === null ? null : core.outname(name);
}

function shownames() {
  const out = outname();
  const line = $("outname");
  line.replaceChildren();
  if (out === null) return;
  const code = (text) => Object.assign(document.createElement("code"), { textContent: text });
  line.append(code(`brelt ${$("filename").value}`), " writes ", code(out));
  $("download").textContent = `Download ${out.slice(out.lastIndexOf("/") + 1)}`;
}

function download() {
  if (lastscript === null) return;
  const out = outname();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([lastscript], { type: "text/plain" }));
  link.download = out.slice(out.lastIndexOf("/") + 1);
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

async function share() {
  const fragment = sharefragment($("filename").value, sourceview.state.doc.toString());
  const url = `${location.href.split("#")[0]}#${fragment}`;
  history.replaceState(null, "", url);
  $("sharebox").hidden = false;
  const field = $("sharelink");
  field.value = url;
  field.focus();
  field.select();
  let note = "Copy the link above (the source is in it).";
  try {
    await navigator.clipboard.writeText(url);
    note = "Link copied.";
  } catch {
    // no clipboard here (permissions): the selected field does
  }
  $("sharenote").textContent = note;
}

function fromfragment() {
  const shared = readfragment(location.hash);
  if (shared === null) return false;
  $("example").value = "";
  setsource(shared.source, shared.name);
  return true;
}

for (const [index, example] of examples.entries()) {
  $("example").append(new Option(example.name.replace(/\.c$/, ""), String(index)));
}
$("example").addEventListener("change", (event) => {
  const example = examples[Number(event.target.value)];
  if (event.target.value !== "" && example) setsource(example.source, example.name);
});
$("filename").addEventListener("input", shownames);
$("download").addEventListener("click", download);
$("share").addEventListener("click", share);
window.addEventListener("hashchange", fromfragment);

if (!fromfragment()) {
  $("example").value = "0";
  setsource(examples[0].source, examples[0].name);
}

loadcore(createBreltCore).then(
  (loaded) => {
    core = loaded;
    shownames();
    translate();
  },
  (error) => {
    $("status").className = "fatal";
    $("status").textContent = `the translator did not load: ${error}`;
  },
);
