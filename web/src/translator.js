// The page's side of the translator worker. The worker's code travels inside
// the page's own script and starts from a blob: address, which also works on
// a page opened as a file. The worker keeps the source: the page hands it a
// new source once, then the editor's changes as they are made, so that a
// translation is asked for without the whole text. Translations are
// coalesced: while one runs, only the newest request waits, and a result
// whose source has since changed is never handed on.
import workercode from "brelt-worker";

/// Starts the worker. events.loaded() once the core is loaded, events.loadfailed(error)
/// when it cannot be, events.result(result, tag) for the newest source's translation,
/// events.failed(error, tag) when that translation threw; tag is the one the
/// source was sent with, so that the page knows which source a result is of.
export function starttranslator(events) {
  let worker;
  let nextid = 1;
  let running = false;
  let waiting = null;  // the newest source not yet sent
  const names = new Map();  // outname requests by id
  const tags = new Map();   // the tag of each translation request, by id

  function send() {
    if (running || waiting === null) return;
    running = true;
    const { tag, flags } = waiting;
    waiting = null;
    const id = nextid++;
    tags.set(id, tag);
    worker.postMessage({ id, kind: "translate", flags });
  }

  function receive({ data: reply }) {
    if (names.has(reply.id)) {
      names.get(reply.id)(reply.kind === "outname" ? reply.name : null);
      names.delete(reply.id);
    } else if (reply.id !== 0) {
      running = false;
      const tag = tags.get(reply.id);
      tags.delete(reply.id);
      if (waiting === null && reply.kind === "result") events.result(reply.result, tag);
      if (waiting === null && reply.kind === "failed") events.failed(reply.error, tag);
    }
    if (reply.kind === "loadfailed") events.loadfailed(reply.error);
    else if (reply.id === 0) events.loaded();
    send();
  }

  try {
    worker = new Worker(URL.createObjectURL(new Blob([workercode], { type: "text/javascript" })));
  } catch (error) {
    queueMicrotask(() => events.loadfailed(`no Web Worker (${error.message})`));
    return { set() {}, edit() {}, translate() {}, outname: async () => null };
  }
  worker.onmessage = receive;
  worker.onerror = (event) => {
    event.preventDefault();
    events.loadfailed(event.message || "the worker stopped");
  };

  return {
    /// A new source: its bytes (handed over, no longer the page's), or the
    /// editor's text (see bytes.js).
    set({ bytes, text }) {
      if (bytes) worker.postMessage({ kind: "set", bytes }, [bytes.buffer]);
      else worker.postMessage({ kind: "set", text });
    },
    /// The editor's changes to the source, [from, to, inserted] each, in
    /// the text before them.
    edit(changes) {
      worker.postMessage({ kind: "edit", changes });
    },
    /// Asks for the translation of the source as it is now, tagged, with
    /// the options' bits (see core.js).
    translate(tag, flags = 0) {
      waiting = { tag, flags };
      send();
    },
    /// The name brelt gives the script of a source of this name (null if the core failed).
    outname(name) {
      const id = nextid++;
      worker.postMessage({ id, kind: "outname", name });
      return new Promise((resolve) => names.set(id, resolve));
    },
  };
}
