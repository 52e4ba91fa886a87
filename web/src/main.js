// The playground: the C source on one side, translated as it is typed by the
// same core as the brelt binary (in a Web Worker), and the script on the
// other; the messages beside the source, each line number a link to its
// line. The source is kept as its exact bytes: in the editor (see bytes.js),
// in the address and in the browser's storage (storage.js). This file wires
// the editors (editors.js), the results (results.js) and the keeping of the
// source together, and holds what the page knows of the source on screen:
// which one it is (version), and whether the result shown is its own.
import { history as undohistory, historyKeymap } from "@codemirror/commands";
import { gotoLine } from "@codemirror/search";
import { Annotation, EditorState, Prec, Transaction } from "@codemirror/state";
import { EditorView, keymap, placeholder } from "@codemirror/view";
import examples from "brelt-examples";

import { texttobytes } from "./bytes.js";
import { ctokens } from "./c-language.js";
import { commandfor } from "./command.js";
import { completing } from "./completion.js";
import { safename, save } from "./download.js";
import { editing } from "./editing.js";
import { editor } from "./editors.js";
import { highlighter } from "./highlighter.js";
import { linkedlines } from "./linked-lines.js";
import { markers } from "./markers.js";
import { notice } from "./notices.js";
import { splitter } from "./panes.js";
import { resultsview } from "./results.js";
import { scripttokens } from "./script-language.js";
import { settings } from "./settings.js";
import { keeper } from "./storage.js";
import { PIECE, textofbytes, textofstring } from "./text.js";
import { starttranslator } from "./translator.js";

const DEBOUNCE_MS = 120;

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();

let translator = null;
let loaded = false;
let current = null;     // the shown result: {status, script, version} (script: bytes or null)
let version = 0;        // numbers the sources: each edit makes a new one
let pending = 0;        // the timer of a translation still to ask for
let nametyped = false;  // the file name is the user's own, typed in
let started = false;    // the page's first source (a link's, the stored one, the demo) is in place
let building = 0;       // numbers the texts being made into documents (a new source, a large paste)
let newcoming = 0;      // the number of the new source or large paste being made into a document, not yet on screen

// A transaction that puts a new source in the editor, whose bytes the
// worker has already been given; and one that pastes a large text, the
// text itself (the worker is given it as it is, not rebuilt from the editor).
const newsource = Annotation.define();
const pastedtext = Annotation.define();

// The changes of a transaction as the worker takes them.
function edits(tr) {
  const flat = tr.annotation(pastedtext);
  const changes = [];
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    changes.push([fromA, toA, flat !== undefined && inserted.length === flat.length ? flat : inserted.toString()]);
  });
  return changes;
}

// A paste of a large text: its document is made a piece at a time (see
// text.js) and then pasted over the selection the paste was made on, as
// the edits since have moved it. Until then the source is on its way, as a
// new one is (see setsource).
let pasteover = null;  // that selection, while the paste is on its way

function pastelarge(view, text) {
  const asked = ++building;
  newcoming = asked;
  pasteover = view.state.selection;
  version += 1;
  results.translating();
  updatedownload();
  textofstring(text, () => asked !== building).then((document) => {
    if (document === null || asked !== building) return;
    const over = view.state.update({ selection: pasteover }).state;
    newcoming = 0;
    pasteover = null;
    view.dispatch(over.replaceSelection(document), {
      userEvent: "input.paste", scrollIntoView: true, annotations: pastedtext.of(text),
    });
  });
}

// An edit that replaces the whole program with a pasted one makes a new
// document, as opening a file does.
const pastedwhole = (tr) => {
  if (!tr.isUserEvent("input.paste")) return false;
  let whole = false;
  tr.changes.iterChangedRanges((fromA, toA) => {
    if (fromA === 0 && toA === tr.startState.doc.length) whole = true;
  });
  return whole;
};

const sourceview = editor($("source"), "C source", [
  editing,
  completing,
  undohistory(),
  keymap.of(historyKeymap),
  highlighter(ctokens, 0),
  EditorState.languageData.of(() => [{ commentTokens: { line: "//" } }]),
  markers,
  linkedlines,
  Prec.highest(EditorView.domEventHandlers({
    drop: (event) => dropped(event),
    paste(event, view) {
      const text = event.clipboardData?.getData("text/plain");
      if (!text || text.length <= PIECE || view.state.readOnly) return false;
      event.preventDefault();
      pastelarge(view, text);
      return true;
    },
  })),
  EditorView.updateListener.of((update) => {
    if (update.selectionSet || update.docChanged) results.showcaretmessages();
    if (update.selectionSet || update.focusChanged) results.caretmoved("source", update.view);
    if (!update.docChanged) return;
    for (const tr of update.transactions) {
      if (tr.docChanged && !tr.annotation(newsource)) translator?.edit(edits(tr));
      if (pasteover !== null) pasteover = pasteover.map(tr.changes);
    }
    version += 1;
    results.translating();
    kept.edited();
    // An edit by hand makes the source the user's own, no longer the example,
    // and what a notice said of the source before is gone.
    if (update.transactions.some((tr) => tr.annotation(Transaction.userEvent))) {
      $("example").value = "";
      notice("link", null);
    }
    if (update.transactions.some(pastedwhole)) {
      results.newprogram();
      if (!nametyped) $("filename").value = "prog.c";
      shownames();
    }
    schedule();
    updatedownload();
  }),
]);

const scriptview = editor($("script"), "Translated script (read-only)", [
  EditorState.readOnly.of(true),
  highlighter(scripttokens, 0),
  linkedlines,
  EditorView.updateListener.of((update) => {
    if (update.selectionSet || update.focusChanged) results.caretmoved("script", update.view);
  }),
  placeholder("No script: brelt writes none when the translation fails."),
]);

const results = resultsview(sourceview, scriptview);
settings([sourceview, scriptview]);
splitter($("splitter"), document.querySelector("main"));
const kept = keeper({
  sourcebytes: () => texttobytes(sourceview.state.doc.toString()),
  isexample: () => $("example").value !== "",
});

// The result pane is busy (aria-busy) from an edit until its translation is shown.
function schedule() {
  clearTimeout(pending);
  pending = setTimeout(translate, DEBOUNCE_MS);
  $("result").setAttribute("aria-busy", "true");
}

// The worker makes the source's bytes from the text, and packs them for the
// address, so that a large source costs the page's thread only the text.
function translate() {
  clearTimeout(pending);
  pending = 0;
  // Nothing before the first source is in place: the empty editor of a page
  // still reading its stored source is not the user's to keep; nor, while
  // a new source is being made into a document, the one it replaces.
  if (!started || (newcoming !== 0 && newcoming === building)) return;
  if (!loaded) {
    kept.keepnow();  // translated once the core is loaded
    return;
  }
  $("result").setAttribute("aria-busy", "true");
  translator.translate(version, flags());
}

// The options a user turns on, as the core's bits and as brelt's words.
const flags = () => ($("wall").checked ? 1 : 0) | ($("renameuses").checked ? 2 : 0);
const optionwords = () => [$("wall").checked ? "-Wall" : "", $("renameuses").checked ? "-frename-uses" : ""].filter(Boolean);

// An option changed: the result on screen is no longer the one asked for.
function optionschanged() {
  version += 1;
  results.translating();
  showcommand();
  updatedownload();
  clearTimeout(pending);
  pending = setTimeout(translate, 0);
}

// The panel's command lines: the one that gives this script and these
// messages, and the one that gives these records and this line map.
function showcommand() {
  const command = commandfor($("filename").value);
  const line = $("commandline");
  if (command.problem) {
    line.replaceChildren(command.problem);
    return;
  }
  const words = optionwords();
  const name = command.command.slice("brelt ".length);
  const code = (text) => Object.assign(document.createElement("code"), { textContent: text });
  const map = `${command.argument.replace(/\.c$/, "")}.map.json`;
  line.replaceChildren(
    code(["brelt", ...words, name].join(" ")), " gives this script and these messages; ",
    code(["brelt", ...words, "--diagnostics-format=json", `--line-map=${/^[A-Za-z0-9_./+,=@%:-]+$/.test(map) ? map : `'${map.replace(/'/g, "'\\''")}'`}`, name].join(" ")),
    " these records and this line map.",
  );
}

// A result whose source has been edited since is shown (and the status
// stays busy), but its packed source is not the source now. A large
// script is first made into the pane's document a piece at a time (see
// text.js), unless a newer result comes meanwhile; the source is kept (in
// the address and the storage) in a task of its own after it is shown.
const LARGE = 1 << 22;
let showing = 0;  // numbers the results handed on, so that only the newest is shown

async function showresult(result, of) {
  const asked = ++showing;
  if (result.script !== null && result.script.length > LARGE) {
    result.document = await textofbytes(result.script, () => asked !== showing);
    if (result.document === null || asked !== showing) return;
  }
  current = { status: result.status, script: result.script, version: of };
  results.show(result, of === version);
  if (of === version) {
    $("recordstext").textContent = result.recordstext;
    $("linemaptext").textContent = result.linemaptext ?? "(none: brelt writes no map when the translation fails)";
    setTimeout(() => {
      if (of === version) kept.keep(result.packed);
    }, 0);
  }
  updatedownload();
}

// A translation that threw: nothing to download.
function showfailure(error, of) {
  ++showing;
  if (of === version) kept.keepnow();
  current = null;
  results.failed(error, of === version);
  updatedownload();
}

// A whole new source (an example, a file, a link): its own program, so the
// last good script of the one before is no longer shown for it. A large
// one is made into a document a piece at a time; from the start the result
// shown is no longer the source's (Download waits), and a newer source or
// paste meanwhile replaces it.
async function setsource(bytes, name) {
  const asked = ++building;
  pasteover = null;
  if (bytes.length > PIECE) {
    newcoming = asked;
    version += 1;
    results.translating();
    updatedownload();
  }
  const document = await textofbytes(bytes, () => asked !== building);
  if (document === null || asked !== building) return;
  newcoming = 0;
  translator.set({ bytes });
  sourceview.dispatch({ changes: { from: 0, to: sourceview.state.doc.length, insert: document }, annotations: newsource.of(true) });
  $("filename").value = name;
  nametyped = false;
  started = true;
  results.newprogram();
  shownames();
  // Asked at once, in a task of its own (a large source's text is long to hand over).
  clearTimeout(pending);
  pending = setTimeout(translate, 0);
}

// The file-name line and the download's name: what brelt writes for the
// name typed in.
let download = { name: null, of: null };  // of: the file name it was made for
let outnamed = 0;
let savewanted = false;  // Ctrl+S was pressed while the source was translating

async function shownames() {
  const asked = ++outnamed;
  const asking = $("filename").value;
  const command = commandfor(asking);
  updatedownload();
  const out = command.problem || !loaded ? null : await translator.outname(command.argument);
  if (asked !== outnamed) return;  // the name has changed since
  const line = $("outname");
  const code = (text) => Object.assign(document.createElement("code"), { textContent: text });
  const name = out === null ? null : safename(out.slice(out.lastIndexOf("/") + 1));
  if (command.problem) line.replaceChildren(command.problem);
  else if (out === null) line.replaceChildren();
  else if (name === out.slice(out.lastIndexOf("/") + 1)) line.replaceChildren(code(command.command), " writes ", code(out));
  else line.replaceChildren(code(command.command), " writes ", code(out), "; Download saves it as ", code(name));
  download = { name: name || null, of: asking };
  showcommand();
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
  save(current.script, download.name);
}

// The source a fresh page starts with: the link's, else the one kept from
// the last visit, else the demo.
async function startsource() {
  const found = await kept.start();
  if (found === null) return pickexample(0);
  $("example").value = "";
  setsource(found.bytes, found.name);
}

function pickexample(index) {
  $("example").value = String(index);
  setsource(encoder.encode(examples[index].source), examples[index].name);
}

async function openfile(file) {
  if (!file) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  $("example").value = "";
  notice("link", null);
  setsource(bytes, file.name);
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
  if (event.target.value === "") return;
  notice("link", null);
  pickexample(Number(event.target.value));
});
$("reset").addEventListener("click", () => {
  kept.forget();
  notice("link", null);
  const chosen = Number($("example").value);
  pickexample(Number.isInteger(chosen) && examples[chosen] ? chosen : 0);
});
$("open").addEventListener("click", () => $("openfile").click());
$("openfile").addEventListener("change", (event) => {
  openfile(event.target.files[0]);
  event.target.value = "";  // the same file may be opened again
});
$("filename").addEventListener("input", () => {
  nametyped = true;
  shownames();
  if (kept.packed !== null && pending === 0) kept.keep(kept.packed);
  else kept.keepnow();
});
$("download").addEventListener("click", savescript);
$("wall").addEventListener("change", optionschanged);
$("renameuses").addEventListener("change", optionschanged);

// The copy buttons: the script pane's text, the messages as brelt prints
// them. Each says in its live region whether the copy worked.
async function copy(text, what, region) {
  let said = `${what} copied.`;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    said = `${what} could not be copied: this browser did not let the page write to the clipboard.`;
  }
  $(region).textContent = said;
  setTimeout(() => {
    if ($(region).textContent === said) $(region).textContent = "";
  }, 5000);
}
$("copyscript").addEventListener("click", () => copy(scriptview.state.doc.toString(), "The script", "scriptcopied"));
$("copymessages").addEventListener("click", () => copy(results.messagestext(), "The messages", "messagescopied"));
$("share").addEventListener("click", () => kept.share());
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
    updatedownload();
    results.unloaded(error);
  },
  result: showresult,
  failed: showfailure,
});
startsource();

// Served over http, the page installs (its web manifest) and works offline
// after one visit (its service worker). Opened as a file it needs neither.
if (location.protocol === "http:" || location.protocol === "https:") {
  const manifest = Object.assign(document.createElement("link"), { rel: "manifest", href: "manifest.webmanifest" });
  document.head.append(manifest);
  navigator.serviceWorker?.register("sw.js").catch(() => {
    // not kept offline: the page works as it is
  });
}
