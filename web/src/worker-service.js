import { bytestotext, texttobytes } from "./bytes.js";
import { bothways } from "./linemap.js";
import { pack } from "./share.js";

// The translator's side of the worker: it loads the core once, answers each
// request in turn and turns a translation that throws into a reply that says
// so, after which the next request starts from a freshly loaded core (the
// one that threw may be in any state).

const decoder = new TextDecoder();
const SHOWN = 100000;  // the characters of the records and of the map the panel shows

// The records and the line map read here, off the page's thread: records
// as objects, the line map both ways (see linemap.js), and where each record
// (a message or a note, in order) begins in the merged streams. (The
// script's text is not: a long string costs the page more to receive than
// to decode.)
function readable(result) {
  const lines = decoder.decode(result.records).split("\n").filter((line) => line !== "");
  const starts = decoder.decode(result.starts);
  const map = result.linemap === null ? null : decoder.decode(result.linemap);
  const shown = (text) => (text.length > SHOWN ? `${text.slice(0, SHOWN)}…` : text);
  return {
    // The beginnings of the records and of the map as text, for the panel.
    recordstext: shown(decoder.decode(result.records)),
    linemaptext: map === null ? null : shown(map),
    records: lines.map((line) => JSON.parse(line)).filter((record) => !("status" in record)),
    starts: starts === "" ? [] : JSON.parse(starts),
    linemap: map === null ? null : bothways(Int32Array.from(JSON.parse(map))),
  };
}

/// A handler for the page's requests over a core loader (loadcore of
/// core.js, or a stand-in in a test). The worker keeps the source on screen
/// itself, so that a translation is asked for without handing over the
/// whole text each time: "set" gives a new source (its bytes, or the
/// editor's text, see bytes.js), "edit" the editor's changes to it since
/// ([from, to, inserted] in the text before the change, in order), and
/// neither has a reply. Each other request is {id, kind, ...} and each reply
/// {id, kind, ...}: "translate" is answered with kind "result" and the
/// result of the source kept (its records parsed, its line map both ways,
/// the source packed as share.js packs it), "outname" with the name;
/// "failed" carries the error and "loadfailed" says the core cannot load.
export function service(load) {
  let core = null;
  let bytes = new Uint8Array(0);  // the source, when no edit has come since its bytes
  let text = null;                // the source as the editor's text, once an edit needs it
  const describe = (error) => (error instanceof Error ? `${error.name}: ${error.message}` : String(error));

  // The edits of one change, applied from the last back, so that each one's
  // places are still those of the text before the change.
  function edit(changes) {
    text ??= bytestotext(bytes);
    bytes = null;
    for (let at = changes.length - 1; at >= 0; at -= 1) {
      const [from, to, inserted] = changes[at];
      text = text.slice(0, from) + inserted + text.slice(to);
    }
  }

  return async function handle(request) {
    if (request.kind === "set") {
      bytes = request.bytes ?? null;
      text = request.bytes ? null : request.text;
      return null;
    }
    if (request.kind === "edit") {
      edit(request.changes);
      return null;
    }
    try {
      core ??= await load();
    } catch (error) {
      return { id: request.id, kind: "loadfailed", error: describe(error) };
    }
    try {
      if (request.kind === "outname") return { id: request.id, kind: "outname", name: core.outname(request.name) };
      // The source's bytes, and the same bytes packed for the address and
      // the storage, are made here.
      const source = bytes ?? texttobytes(text);
      bytes = source;
      const started = performance.now();
      const result = core.translate(source, request.flags ?? 0);
      const took = performance.now() - started;
      return { id: request.id, kind: "result", result: { ...result, ...readable(result), took, packed: await pack(source) } };
    } catch (error) {
      core = null;
      return { id: request.id, kind: "failed", error: describe(error) };
    }
  };
}
