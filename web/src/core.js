// The translation core's calls, over its WebAssembly module (brelt-core.wasm):
// the same translation as the brelt binary runs, from the source text to the
// exit status, both message streams and the script, with nothing read or
// written outside the module's memory.

import { instantiate } from "./module.js";

const STDOUT = 0;
const STDERR = 1;
const SCRIPT = 2;
const OUTNAME = 3;
const MERGED = 4;
const ORIGINS = 5;
const LINEMAP = 6;
const RECORDS = 7;
const STARTS = 8;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/// Wraps an instantiated module in translate() and outname().
export function bindcore(module) {
  function put(bytes) {
    const at = module._brelt_input(bytes.length) >>> 0;
    if (at === 0) throw new RangeError("the translator is out of memory");
    module.HEAPU8.set(bytes, at);  // the view is fetched anew: memory may have grown
  }
  function part(which) {
    const at = module._brelt_text(which) >>> 0;
    const size = module._brelt_size(which) >>> 0;
    return module.HEAPU8.slice(at, at + size);
  }
  return {
    /// Translates a source (a string, taken as UTF-8, or bytes). Returns
    /// {status, stdout, stderr, merged, origins, script, records, starts, linemap},
    /// all but the status as bytes: merged holds both streams in the order
    /// they were written (as one pipe taking both would), origins the stream
    /// of each of its bytes (the digit 1 or 2); script is null unless the
    /// status is 0, as no file is written then, and so is linemap, the JSON
    /// array of each script line's source line; records are the messages as
    /// JSON Lines, and starts where each record's text begins in merged, as
    /// a JSON array (see brelt_text in src/web/binding.cpp). flags are the
    /// options' bits of brelt_options (1 -Wall, 2 -frename-uses).
    translate(source, flags = 0) {
      module._brelt_options(flags);
      put(typeof source === "string" ? encoder.encode(source) : source);
      const status = module._brelt_translate();
      return {
        status,
        stdout: part(STDOUT),
        stderr: part(STDERR),
        merged: part(MERGED),
        origins: part(ORIGINS),
        script: status === 0 ? part(SCRIPT) : null,
        records: part(RECORDS),
        starts: part(STARTS),
        linemap: status === 0 ? part(LINEMAP) : null,
      };
    },
    /// The name brelt writes the script of a source of this name to.
    outname(name) {
      put(encoder.encode(name));
      module._brelt_outname();
      return decoder.decode(part(OUTNAME));
    },
  };
}

/// Instantiates the module (see module.js) and binds it.
export async function loadcore(bytes) {
  return bindcore(await instantiate(bytes));
}
