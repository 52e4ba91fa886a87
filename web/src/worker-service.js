import { texttobytes } from "./bytes.js";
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
/// core.js, or a stand-in in a test). Each request is {id, kind, ...} and
/// each reply {id, kind, ...}: kind "result" with the result (its records
/// parsed, its line map both ways, the source packed as share.js packs it),
/// "outname" with
/// the name, "failed" with the error, "loadfailed" when the core cannot load.
/// A translation request carries the editor's text (see bytes.js).
export function service(load) {
  let core = null;
  const describe = (error) => (error instanceof Error ? `${error.name}: ${error.message}` : String(error));
  return async function handle(request) {
    try {
      core ??= await load();
    } catch (error) {
      return { id: request.id, kind: "loadfailed", error: describe(error) };
    }
    try {
      if (request.kind === "outname") return { id: request.id, kind: "outname", name: core.outname(request.name) };
      // The editor's text: its bytes, and the same bytes packed for the
      // address and the storage, are made here too.
      const source = texttobytes(request.text);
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
