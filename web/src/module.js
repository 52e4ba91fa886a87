// The translation core's WebAssembly module, instantiated here with the
// little it asks of its host: its two standard streams (which the core
// never uses for a translation's output: see src/web/binding.cpp), no
// seeking, an exit, and word that its memory grew. What it exports is
// given under the names core.js calls, with its memory's bytes as HEAPU8.

const ESPIPE = 70;

/// The module of these bytes, instantiated and initialised.
export async function instantiate(bytes) {
  let memory = null;
  const host = {
    wasi_snapshot_preview1: {
      // Written to a stream of the process: counted as written, and dropped.
      fd_write(fd, vectors, count, written) {
        const view = new DataView(memory.buffer);
        let total = 0;
        for (let at = 0; at < count; at += 1) total += view.getUint32(vectors + 8 * at + 4, true);
        view.setUint32(written, total, true);
        return 0;
      },
      fd_seek: () => ESPIPE,
      fd_close: () => 0,
      proc_exit(status) {
        throw new Error(`the translation core exited with status ${status}`);
      },
    },
    env: { emscripten_notify_memory_growth() {} },
  };
  const { instance } = await WebAssembly.instantiate(bytes, host);
  const calls = instance.exports;
  memory = calls.memory;
  calls._initialize();
  return {
    _brelt_input: calls.brelt_input,
    _brelt_options: calls.brelt_options,
    _brelt_translate: calls.brelt_translate,
    _brelt_outname: calls.brelt_outname,
    _brelt_text: calls.brelt_text,
    _brelt_size: calls.brelt_size,
    // A new view each time: the memory may have grown since.
    get HEAPU8() {
      return new Uint8Array(memory.buffer);
    },
  };
}
