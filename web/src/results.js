// What a translation shows: the status, the script (or the last good one,
// dimmed, while the source fails), the messages beside the source with each
// line number a link to its line, the markers on the lines they name and the
// lines linked through the line map. Everything comes from the records the
// core gives; nothing is read back out of the printed text.
import { EditorView } from "@codemirror/view";

import { bytestotext } from "./bytes.js";
import { caretline, gotoline } from "./editors.js";
import { lineatpointer, linkedto, linkvalues, reveal, setlinks } from "./linked-lines.js";
import { describeline, fixchanges, markedat, markedlines, setmarkers } from "./markers.js";

const statuses = {
  0: { text: "success", kind: "ok" },
  1: { text: "parse failure", kind: "fail" },
  2: { text: "scanner fatal error", kind: "fatal" },
};

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder();

// An editor takes no new transaction while it tells its listeners of one.
const later = (run) => queueMicrotask(run);

/// Where a record's line number stands in a line of its printed text: first
/// ("12: ...") or where a fatal error names its line ("!!! line [12]: ...");
/// -1 when the line does not show it.
export function numberat(text, line) {
  if (!Number.isInteger(line)) return -1;
  const number = String(line);
  for (const before of ["", "!!! line ["]) {
    const after = text.charCodeAt(before.length + number.length);
    if (text.startsWith(before + number) && !(after >= 48 && after <= 57)) return before.length;
  }
  return -1;
}

/// The results of the source editor's translations, shown beside it and in
/// the script editor.
export function resultsview(sourceview, scriptview) {
  let lastgood = null;    // the last successful translation of this program: its text, or its document when large
  let shownscript = "";   // the script pane's text, kept so as not to rebuild it from the editor (null: a large document)
  let showndocument = null;  // the large document the pane shows
  let linemap = null;
  let printed = "";       // the messages as brelt prints them, both streams in order
  let fixable = false;    // the markers are of the source on screen, so their fixes fit it

  // The script pane: the script of the source, or the last good one, dimmed
  // and labelled, while the source fails. Only the part that changed is
  // replaced, so that the pane keeps its place while the source is typed; a
  // large script (a document made a piece at a time, see text.js) is put in
  // whole, the pane kept at the line it showed at its top.
  function showscript(text, stale) {
    text ??= "";
    const empty = text.length === 0;
    $("result").classList.toggle("stale", stale && !empty);
    $("stalenote").hidden = !(stale && !empty);
    if (typeof text !== "string" || shownscript === null) {
      if (text === showndocument) return;
      const top = scriptview.state.doc.lineAt(scriptview.lineBlockAtHeight(scriptview.scrollDOM.scrollTop).from).number;
      scriptview.dispatch({ changes: { from: 0, to: scriptview.state.doc.length, insert: text } });
      const doc = scriptview.state.doc;
      scriptview.dispatch({ effects: EditorView.scrollIntoView(doc.line(Math.min(top, doc.lines)).from, { y: "start" }) });
      shownscript = typeof text === "string" ? text : null;
      showndocument = typeof text === "string" ? null : text;
      return;
    }
    const old = shownscript;
    shownscript = text;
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
  // outcome does; while a source translates it is busy.
  function showstatus(shown, detail) {
    const element = $("status");
    const text = `${shown.text} (${detail})`;
    if (element.textContent !== text) element.textContent = text;
    element.className = shown.kind;
    element.setAttribute("aria-busy", "false");
  }

  // Both streams in the order written, a line standard error's when its
  // first byte is; each line belongs to the record whose text it is part of,
  // and where it shows that record's line number, the number is a link.
  function showmessages(merged, origins, records, starts) {
    printed = decoder.decode(merged);
    const list = $("messages");
    list.replaceChildren();
    const flat = records.flatMap((record) => [record, ...(record.notes ?? [])]);
    let owner = -1;
    const add = (line, start) => {
      while (owner + 1 < starts.length && starts[owner + 1] <= start) owner += 1;
      if (line.trim() === "") return;  // the blank lines that set messages apart
      const item = document.createElement("li");
      if (origins[start] === 50) {
        item.className = "stderr";
        const label = document.createElement("span");
        label.className = "stream";
        label.textContent = "stderr";
        item.append(label, " ");
      }
      const record = owner >= 0 ? flat[owner] : undefined;
      const at = record === undefined ? -1 : numberat(line, record.line);
      if (at < 0) {
        item.append(line);
      } else {
        const number = String(record.line);
        const link = document.createElement("button");
        link.type = "button";
        link.className = "line";
        link.textContent = number;
        link.title = `Go to line ${number} of the source`;
        link.addEventListener("click", () => gotoline(sourceview, record.line));
        item.append(line.slice(0, at), link, line.slice(at + number.length));
      }
      list.append(item);
    };
    for (let start = 0; start < merged.length; ) {
      let end = merged.indexOf(10, start);
      if (end < 0) end = merged.length;
      add(decoder.decode(merged.subarray(start, end)), start);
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
  // whoever does not point with a mouse. The region is live, so its text is
  // replaced only when what it says changes (another line, other messages):
  // typing on a marked line, or its next translation, does not have the
  // same messages read out again. A fix's button stays, and is turned off
  // while the markers are not of the source on screen.
  let caretsaid = "";
  let caretmarked = null;  // the marked line the region speaks of, as the markers have it now
  function showcaretmessages() {
    const found = markedat(sourceview.state, sourceview.state.selection.main.head);
    const region = $("caretmessages");
    const line = found === null ? 0 : sourceview.state.doc.lineAt(found.from).number;
    const said = found === null ? "" : [line, ...found.messages.map((r) => `${r.severity}: ${r.message}`)].join("\n");
    caretmarked = found;
    if (said !== caretsaid) {
      caretsaid = said;
      if (found === null) region.replaceChildren();
      else region.replaceChildren(`Line ${line}: `, describeline(found, (record) => applyfix(caretmarked?.messages[found.messages.indexOf(record)])));
    }
    for (const button of region.querySelectorAll("button.fix")) button.disabled = !fixable;
  }

  // A porting check's fix, applied as an edit of the source it was made for.
  function applyfix(record) {
    if (!fixable || !record?.fixes?.length) return;
    sourceview.dispatch({ changes: fixchanges(sourceview.state.doc, record), userEvent: "input.fix" });
    sourceview.focus();
  }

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

  // Only a pointer that moves lights lines. The browser also sends pointer
  // events when what lies under a still pointer changes (the completion
  // list opening and closing under it), and the transactions they gave
  // while keys were typed made the editor lose keys.
  //
  // The lines are lit a moment after the event, never in it: the browser
  // may send such an event in the middle of a key, after the key's text is
  // in the editor's DOM and before the editor has read it, and a
  // transaction then makes the editor draw its text anew without that key.
  let last = "";  // where the pointer last moved over an editor's text
  const at = (event) => `${event.clientX},${event.clientY}`;
  const views = [["source", sourceview], ["script", scriptview]];
  for (const [side, view] of views) {
    view.contentDOM.addEventListener("mousemove", (event) => {
      if (at(event) === last) return;
      last = at(event);
      later(() => {
        const line = lineatpointer(view, event);
        if (line !== view.pointed) pointat(side, (view.pointed = line));
      });
    });
    view.contentDOM.addEventListener("mouseleave", (event) => {
      if (at(event) === last) return;
      later(() => {
        view.pointed = null;
        const focused = views.find(([, v]) => v.hasFocus);
        pointat(focused ? focused[0] : null, focused ? caretline(focused[1]) : null);
      });
    });
  }

  return {
    /// A view's selection or focus changed: its caret's line is linked.
    caretmoved(side, view) {
      if (view.hasFocus) later(() => pointat(side, caretline(view), true));
    },
    showcaretmessages,
    /// The messages shown, as brelt prints them.
    messagestext: () => printed,
    /// From an edit until the source's own result is shown, the status says
    /// that it is translating, not the outcome of the source before.
    translating() {
      fixable = false;
      const element = $("status");
      element.setAttribute("aria-busy", "true");
      if (element.textContent !== "translating…") element.textContent = "translating…";
      element.className = "busy";
      $("took").textContent = "";
      $("result").setAttribute("aria-busy", "true");
      showcaretmessages();  // no fix offered until the markers are of this source
    },
    /// A whole new program: the last good script of the one before is no
    /// longer shown for it.
    newprogram() {
      lastgood = null;
    },
    /// Shows a translation; its status only when it is of the source on
    /// screen (uptodate), else the status stays busy.
    show(result, uptodate) {
      fixable = uptodate;
      if (result.script !== null) lastgood = result.document ?? bytestotext(result.script);
      showscript(lastgood, result.script === null);
      if (uptodate) showstatus(statuses[result.status] ?? { text: `status ${result.status}`, kind: "fatal" }, `status ${result.status}`);
      showmessages(result.merged, result.origins, result.records, result.starts ?? []);
      showmarks(result.records, result.linemap);
      this.finished(result.status, uptodate);
      $("took").textContent = `${result.took < 10 ? result.took.toFixed(1) : Math.round(result.took)} ms`;
    },
    /// A translation that threw (a fault of the translator, not of the
    /// source): said as such.
    failed(error, uptodate) {
      showscript(lastgood, true);
      if (uptodate) showstatus({ text: "the translator failed", kind: "fatal" }, error);
      const item = document.createElement("li");
      item.className = "stderr";
      item.textContent = `The translator failed on this source (${error}). This is a fault of the page, not of the source.`;
      $("messages").replaceChildren(item);
      printed = `${item.textContent}\n`;
      showmarks([], null);
      this.finished("failed", uptodate);
    },
    /// The core did not load.
    unloaded(error) {
      showstatus({ text: "the translator did not load", kind: "fatal" }, error);
      $("result").dataset.status = "unloaded";
    },
    finished(status, uptodate) {
      $("took").textContent = "";
      if (!uptodate) this.translating();  // the source has changed since: its own result is on its way
      const pane = $("result");
      if (uptodate) pane.setAttribute("aria-busy", "false");
      pane.dataset.status = String(status);
      pane.dataset.runs = String(Number(pane.dataset.runs) + 1);
    },
  };
}
