// The Web Worker that runs the translation core, so that translating a
// large source never holds up typing. Requests are answered one at a time,
// in the order they come.
import compressed from "brelt-wasm";

import { loadcore } from "./core.js";
import { service } from "./worker-service.js";

// The module's bytes, inflated from the raw deflate in base64 that the build
// put here.
async function modulebytes() {
  const deflated = Uint8Array.from(atob(compressed), (c) => c.charCodeAt(0));
  const inflated = new Blob([deflated]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  return new Uint8Array(await new Response(inflated).arrayBuffer());
}

const handle = service(async () => {
  return loadcore(await modulebytes());
});
let queue = Promise.resolve();

function answer(request) {
  queue = queue.then(async () => {
    const reply = await handle(request);
    if (reply === null) return;  // a source or an edit: nothing to answer
    // The result's byte parts move to the page instead of being copied.
    const result = reply.result ?? {};
    const parts = [...Object.values(result), ...Object.values(result.linemap ?? {})].filter((part) => ArrayBuffer.isView(part));
    self.postMessage(reply, parts.map((part) => part.buffer));
  });
}

self.onmessage = ({ data }) => answer(data);
// Loaded at once, so that the page learns early whether the core works.
answer({ id: 0, kind: "outname", name: "prog.c" });
