// The playground: the C source on one side, translated as it is typed by the
// same core as the brelt binary (in a Web Worker), and the script on the
// other; the messages beside the source, each line number a link to its
// line. The source is kept as its exact bytes: in the editor (see bytes.js),
// in the address and in the browser's storage.
import { history as undohistory, historyKeymap } from "@codemirror/commands";
import { gotoLine, highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { EditorState, Prec, Transaction } from "@codemirror/state";
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  placeholder,
} from "@codemirror/view";
import examples from "brelt-examples";

import { bytestotext, escapedbyte, texttobytes } from "./bytes.js";
import { ctokens } from "./c-language.js";
import { commandfor } from "./command.js";
import { lineatpointer, linkedlines, linkedto, linkvalues, reveal, setlinks } from "./linked-lines.js";
import { describeline, markedat, markedlines, markers, setmarkers } from "./markers.js";
import { highlighter } from "./highlighter.js";
import { editorkeys } from "./keys.js";
import { scripttokens } from "./script-language.js";
import { pack, readfragment, unpack, URL_LIMIT } from "./share.js";
import { starttranslator } from "./translator.js";

const DEBOUNCE_MS = 120;
const STORAGE_KEY = "brelt-playground-source";

const statuses = {
  0: { text: "success", kind: "ok" },
  1: { text: "parse failure", kind: "fail" },
  2: { text: "scanner fatal error", kind: "fatal" },
};

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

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

function editor(parent, label, extensions) {
  return new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        // Only LF splits lines, so that a CR stays in the text as the byte it is.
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
        ...extensions,
      ],
    }),
  });
}

// What the page shows and works from.
let translator = null;
let loaded = false;
let current = null;     // the shown result: {status, script, version} (script: bytes or null)
let version = 0;        // numbers the sources: each edit makes a new one
let lastgood = null;    // the text of the last successful translation of this program
let pending = 0;
let keeping = 0;        // numbers the saves of the source, so that only the newest lands
let outnamed = 0;

const sourceview = editor($("source"), "C source", [
  undohistory(),
  keymap.of(historyKeymap),
  highlighter(ctokens, 0),
  EditorState.languageData.of(() => [{ commentTokens: { line: "//" } }]),
  markers,
  linkedlines,
  Prec.highest(EditorView.domEventHandlers({ drop: (event) => dropped(event) })),
  EditorView.updateListener.of((update) => {
    if (update.selectionSet || update.docChanged) showcaretmessages();
    if ((update.selectionSet || update.focusChanged) && update.view.hasFocus) {
      later(() => pointat("source", caretline(update.view), true));
    }
    if (!update.docChanged) return;
    version += 1;
    translating();
    packed = null;
    // An edit by hand makes the source the user's own, no longer the example.
    if (update.transactions.some((tr) => tr.annotation(Transaction.userEvent))) $("example").value = "";
    schedule();
  }),
]);

const scriptview = editor($("script"), "Translated script (read-only)", [
  EditorState.readOnly.of(true),
  highlighter(scripttokens, 0),
  linkedlines,
  EditorView.updateListener.of((update) => {
    if ((update.selectionSet || update.focusChanged) && update.view.hasFocus) {
      later(() => pointat("script", caretline(update.view), true));
    }
  }),
  placeholder("No script: brelt writes none when the translation fails."),
]);

function sourcebytes() {
  return texttobytes(sourceview.state.doc.toString());
}

// The result pane is busy (aria-busy) from an edit until its translation is shown.
function schedule() {
  clearTimeout(pending);
  pending = setTimeout(translate, DEBOUNCE_MS);
  $("result").setAttribute("aria-busy", "true");
}

// From an edit until the source's own result is shown, the status says that
// it is translating, not the outcome of the source before, and there is
// nothing to download (Ctrl+S waits for the result).
function translating() {
  const element = $("status");
  element.setAttribute("aria-busy", "true");
  if (element.textContent !== "translating…") element.textContent = "translating…";
  element.className = "busy";
  $("took").textContent = "";
  $("result").setAttribute("aria-busy", "true");
  updatedownload();
}

// The worker makes the source's bytes from the text, and packs them for the
// address, so that a large source costs the page's thread only the text.
function translate() {
  clearTimeout(pending);
  pending = 0;
  if (!loaded) {
    keepnow();  // translated once the core is loaded
    return;
  }
  $("result").setAttribute("aria-busy", "true");
  translator.translate(sourceview.state.doc.toString(), version);
}

function showresult(result, of) {
  // A result whose source has been edited since is shown (and the pane stays
  // busy), but its packed source is not the source now.
  if (of === version) keep(result.packed);
  current = { status: result.status, script: result.script, version: of };
  if (result.script !== null) lastgood = bytestotext(result.script);
  showscript(lastgood, result.script === null);
  if (of === version) showstatus(statuses[result.status] ?? { text: `status ${result.status}`, kind: "fatal" }, `status ${result.status}`);
  showmessages(result.merged, result.origins);
  showmarks(result.records, result.linemap);
  finished(result.status, of);
  $("took").textContent = `${result.took < 10 ? result.took.toFixed(1) : Math.round(result.took)} ms`;
}

// A translation that threw (a fault of the translator, not of the source):
// said as such, and nothing to download.
function showfailure(error, of) {
  if (of === version) keepnow();
  current = null;
  showscript(lastgood, true);
  if (of === version) showstatus({ text: "the translator failed", kind: "fatal" }, error);
  const item = document.createElement("li");
  item.className = "stderr";
  item.textContent = `The translator failed on this source (${error}). This is a fault of the page, not of the source.`;
  $("messages").replaceChildren(item);
  showmarks([], null);
  finished("failed", of);
}

function finished(status, of) {
  $("took").textContent = "";
  if (of !== version) translating();  // the source has changed since: its own result is on its way
  else $("status").setAttribute("aria-busy", "false");
  updatedownload();
  const pane = $("result");
  if (of === version) pane.setAttribute("aria-busy", "false");
  pane.dataset.status = String(status);
  pane.dataset.runs = String(Number(pane.dataset.runs) + 1);
}

// The script pane: the script of the source, or the last good one, dimmed
// and labelled, while the source fails. Only the part that changed is
// replaced, so that the pane keeps its place while the source is typed.
let shownscript = "";  // the script pane's text, kept so as not to rebuild it from the editor

function showscript(text, stale) {
  text ??= "";
  const old = shownscript;
  shownscript = text;
  $("result").classList.toggle("stale", stale && text !== "");
  $("stalenote").hidden = !(stale && text !== "");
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
// outcome does.
function showstatus(shown, detail) {
  const element = $("status");
  const text = `${shown.text} (${detail})`;
  if (element.textContent !== text) element.textContent = text;
  element.className = shown.kind;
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

// The markers of the source's messages, the count of them (a live region,
// so that a new warning is announced) and the line map for linked lines.
let linemap = null;

function showmarks(records, map) {
  sourceview.dispatch({ effects: setmarkers.of(markedlines(records, sourceview.state.doc.lines)) });
  const counts = { error: 0, warning: 0 };
  for (const record of records) if (record.severity in counts) counts[record.severity] += 1;
  const said = Object.entries(counts).filter(([, n]) => n > 0).map(([severity, n]) => `${n} ${severity}${n === 1 ? "" : "s"}`);
  const text = said.length === 0 ? "no errors or warnings" : said.join(", ");
  if ($("count").textContent !== text) $("count").textContent = text;
  linemap = map;
  pointat(null);
  showcaretmessages();
}

// The messages of the line the caret is on, under the source editor, for
// whoever does not point with a mouse.
function showcaretmessages() {
  const found = markedat(sourceview.state, sourceview.state.selection.main.head);
  const region = $("caretmessages");
  if (found === null) region.replaceChildren();
  else region.replaceChildren(`Line ${sourceview.state.doc.lineAt(found.from).number}: `, describeline(found));
}

// An editor takes no new transaction while it tells its listeners of one.
const later = (run) => queueMicrotask(run);
const caretline = (view) => view.state.doc.lineAt(view.state.selection.main.head).number;

// Links the line pointed at (by the pointer, or the caret of the focused
// editor) with its lines in the other editor; null lights none.
function pointat(side, line, scroll = false) {
  const lit = linemap === null || side === null || line === null ? undefined : linkedto(linemap, side, line);
  const values = linkvalues(linemap, lit);
  sourceview.dispatch({ effects: setlinks.of(values.source) });
  scriptview.dispatch({ effects: setlinks.of(values.script) });
  if (scroll && lit) {
    const other = side === "source" ? [scriptview, lit.script] : [sourceview, lit.source];
    if (other[1].length > 0) reveal(other[0], other[1][0]);
  }
}

for (const [side, view] of [["source", sourceview], ["script", scriptview]]) {
  view.contentDOM.addEventListener("mousemove", (event) => {
    const line = lineatpointer(view, event);
    if (line !== view.pointed) pointat(side, (view.pointed = line));
  });
  view.contentDOM.addEventListener("mouseleave", () => {
    view.pointed = null;
    const focused = [["source", sourceview], ["script", scriptview]].find(([, v]) => v.hasFocus);
    pointat(focused ? focused[0] : null, focused ? caretline(focused[1]) : null);
  });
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

// A whole new source (an example, a file, a link): its own program, so the
// last good script of the one before is no longer shown for it.
function setsource(bytes, name) {
  sourceview.dispatch({ changes: { from: 0, to: sourceview.state.doc.length, insert: bytestotext(bytes) } });
  $("filename").value = name;
  lastgood = null;
  shownames();
  translate();
}

// The file-name line and the download's name: what brelt writes for the
// name typed in.
let download = { name: null, of: null };  // of: the file name it was made for
let savewanted = false;  // Ctrl+S was pressed while the source was translating

async function shownames() {
  const asked = ++outnamed;
  const command = commandfor($("filename").value);
  const out = command.problem || !loaded ? null : await translator.outname(command.argument);
  if (asked !== outnamed) return;  // the name has changed since
  const line = $("outname");
  const code = (text) => Object.assign(document.createElement("code"), { textContent: text });
  if (command.problem) line.replaceChildren(command.problem);
  else if (out === null) line.replaceChildren();
  else line.replaceChildren(code(command.command), " writes ", code(out));
  download = { name: out === null ? null : out.slice(out.lastIndexOf("/") + 1), of: $("filename").value };
  $("download").textContent = download.name === null ? "Download" : `Download ${download.name}`;
  updatedownload();
}

// The script can be saved when the shown result is of the source on screen,
// has a script, and its name is the one made for the file name on screen.
const uptodate = () => current !== null && current.version === version;
const saveable = () => uptodate() && current.script !== null && Boolean(download.name) && download.of === $("filename").value;

function updatedownload() {
  $("download").disabled = !saveable();
  if (!savewanted) return;
  if (saveable()) savescript();
  else if (!loaded || (uptodate() && current.script === null)) savewanted = false;  // nothing will come
}

// Saves the script of the source on screen; asked while that source is
// still translating (by Ctrl+S, as the button is disabled), once its result
// is shown.
function savescript() {
  if (!saveable()) {
    savewanted = loaded && !(uptodate() && current.script === null);
    if (savewanted && pending !== 0) translate();
    return;
  }
  savewanted = false;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([current.script], { type: "text/plain" }));
  link.download = download.name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// A notice above the panes: a damaged link, a source too large for the
// address or for storage. Cleared by the next source that fits.
function notice(id, text) {
  const box = $("notices");
  let item = box.querySelector(`[data-notice="${id}"]`);
  if (text === null) {
    item?.remove();
  } else {
    if (!item) {
      item = document.createElement("p");
      item.dataset.notice = id;
      box.append(item);
    }
    item.textContent = text;
  }
  box.hidden = box.childElementCount === 0;
}

const linkfor = (fragment) => `${location.href.split("#")[0]}#${fragment}`;
const toolong = (url) =>
  `This source is too large for a link: ${url.length.toLocaleString("en")} characters compressed, ` +
  `and browsers open at most ${URL_LIMIT.toLocaleString("en")}.`;

// The address always carries the source as it is now, so that a reload, a
// bookmark or a copied address never brings back an older one; the browser's
// storage keeps it too, for the next visit. packed is the source as pack()
// gives it, by the worker with its translation, or by keepnow() here.
let packed = null;

async function keepnow() {
  const asked = ++keeping;
  const made = await pack(sourcebytes());
  if (asked === keeping) keep(made);
}

function keep(made) {
  ++keeping;
  packed = made;
  const name = $("filename").value;
  const fragment = new URLSearchParams({ name, z: packed }).toString();
  const url = linkfor(fragment);
  const fits = url.length <= URL_LIMIT;
  history.replaceState(null, "", fits ? url : location.href.split("#")[0]);
  notice("address", fits ? null : `${toolong(url)} It is kept in this browser's storage instead.`);
  try {
    // An example as it came needs no keeping: the next visit starts with the demo.
    if ($("example").value !== "") localStorage.removeItem(STORAGE_KEY);
    else localStorage.setItem(STORAGE_KEY, JSON.stringify({ name, z: packed }));
    notice("storage", null);
  } catch (error) {
    notice("storage", `This source could not be kept in the browser's storage (${error.name}).`);
  }
}

async function stored() {
  try {
    const saved = JSON.parse(localStorage.getItem(STORAGE_KEY));
    if (saved && typeof saved.z === "string") return { name: String(saved.name ?? "prog.c"), bytes: await unpack(saved.z) };
  } catch {
    // nothing usable stored
  }
  return null;
}

async function share() {
  $("sharenote").textContent = "";
  const z = pending === 0 && packed !== null ? packed : await pack(sourcebytes());
  const url = linkfor(new URLSearchParams({ name: $("filename").value, z }).toString());
  $("sharebox").hidden = false;
  const field = $("sharelink");
  if (url.length > URL_LIMIT) {
    field.value = "";
    $("sharenote").textContent = toolong(url);
    return;
  }
  history.replaceState(null, "", url);
  field.value = url;
  field.focus();
  field.select();
  let note = `Copy the link above (the source is in it, ${url.length.toLocaleString("en")} characters).`;
  try {
    await navigator.clipboard.writeText(url);
    note = "Link copied.";
  } catch {
    // no clipboard here (permissions): the selected field does
  }
  $("sharenote").textContent = note;
}

// The source a fresh page starts with: the link's, else the one kept from
// the last visit, else the demo. A damaged link is said to be damaged.
async function startsource() {
  const shared = await readfragment(location.hash);
  if (shared?.damaged) {
    notice("link", `This link is damaged and its source cannot be read (${shared.damaged}). ` +
      "Check that it was copied whole.");
  } else if (shared) {
    notice("link", null);
    $("example").value = "";
    return setsource(shared.bytes, shared.name);
  }
  const saved = await stored();
  if (saved) {
    $("example").value = "";
    return setsource(saved.bytes, saved.name);
  }
  pickexample(0);
}

function pickexample(index) {
  $("example").value = String(index);
  setsource(encoder.encode(examples[index].source), examples[index].name);
}

async function openfile(file) {
  if (!file) return;
  $("example").value = "";
  setsource(new Uint8Array(await file.arrayBuffer()), file.name);
}

function dropped(event) {
  const file = event.dataTransfer?.files?.[0];
  if (!file) return false;
  event.preventDefault();
  openfile(file);
  return true;
}

for (const [index, example] of examples.entries()) {
  $("example").append(new Option(example.name.replace(/\.c$/, ""), String(index)));
}
$("example").addEventListener("change", (event) => {
  if (event.target.value !== "") pickexample(Number(event.target.value));
});
$("reset").addEventListener("click", () => {
  localStorage.removeItem(STORAGE_KEY);
  const chosen = Number($("example").value);
  pickexample(Number.isInteger(chosen) && examples[chosen] ? chosen : 0);
});
$("open").addEventListener("click", () => $("openfile").click());
$("openfile").addEventListener("change", (event) => {
  openfile(event.target.files[0]);
  event.target.value = "";  // the same file may be opened again
});
$("filename").addEventListener("input", () => {
  shownames();
  if (packed !== null && pending === 0) keep(packed);
  else keepnow();
});
$("download").addEventListener("click", savescript);
$("share").addEventListener("click", share);
window.addEventListener("hashchange", startsource);
document.addEventListener("dragover", (event) => {
  if (event.dataTransfer?.types.includes("Files")) event.preventDefault();
});
document.addEventListener("drop", dropped);

// The page's own keys, wherever the focus is.
const pagekeys = [
  { key: "s", mod: true, run: savescript },
  { key: "Enter", mod: true, run: translate },
  { key: "m", alt: true, run: () => ($("messages").querySelector("button.line") ?? $("messages")).focus() },
  { key: "g", mod: true, alt: true, run: () => gotoLine(sourceview) },
];
document.addEventListener("keydown", (event) => {
  if (event.defaultPrevented) return;  // an editor's own key
  const mod = event.ctrlKey || event.metaKey;
  const found = pagekeys.find((k) => k.key.toLowerCase() === event.key.toLowerCase() &&
    Boolean(k.mod) === mod && Boolean(k.alt) === event.altKey && !event.shiftKey);
  if (!found) return;
  event.preventDefault();
  found.run();
});

translator = starttranslator({
  loaded() {
    loaded = true;
    shownames();
    translate();
  },
  loadfailed(error) {
    loaded = false;
    current = null;
    $("status").setAttribute("aria-busy", "false");
    updatedownload();
    showstatus({ text: "the translator did not load", kind: "fatal" }, error);
    $("result").dataset.status = "unloaded";
  },
  result: showresult,
  failed: showfailure,
});
startsource();
