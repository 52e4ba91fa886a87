// The share link: the source and its file name in the URL fragment, which the
// browser never sends anywhere. The source travels as its bytes, compressed
// (raw deflate, the browser's own CompressionStream) and in base64url, so
// that every byte survives the trip and a 20 KB source makes a link of a few
// thousand characters. Links of the first form, the bytes uncompressed in
// "c", still open.

/// The longest address chromium opens (2 MiB); a longer link is refused.
export const URL_LIMIT = 2 * 1024 * 1024;

function tobase64url(bytes) {
  let binary = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function frombase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error("a character outside base64url");
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function through(stream, bytes) {
  const output = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(output).arrayBuffer());
}

/// The source bytes as the compressed base64url text of a link or of storage.
export async function pack(bytes) {
  return tobase64url(await through(new CompressionStream("deflate-raw"), bytes));
}

/// The source bytes of a pack() text; throws when it is damaged.
export async function unpack(text) {
  return through(new DecompressionStream("deflate-raw"), frombase64url(text));
}

/// What a fragment ("#" or not) carries: null when it holds no source,
/// {name, bytes} when it does, {damaged: why} when its source is damaged.
export async function readfragment(fragment) {
  const fields = new URLSearchParams(fragment.replace(/^#/, ""));
  const name = fields.get("name") || "prog.c";
  try {
    if (fields.has("z")) return { name, bytes: await unpack(fields.get("z")) };
    if (fields.has("c")) return { name, bytes: frombase64url(fields.get("c")) };
  } catch (error) {
    return { damaged: error instanceof Error ? error.message : String(error) };
  }
  return null;
}
