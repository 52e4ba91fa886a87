// The share link: the source and its file name in the URL fragment, which the
// browser never sends anywhere. The source travels as base64url of its UTF-8
// bytes, so that every character survives the trip.

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function tobase64url(bytes) {
  let binary = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function frombase64url(text) {
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

/// The fragment (without "#") that carries a source and its file name.
export function sharefragment(name, source) {
  return new URLSearchParams({ name, c: tobase64url(encoder.encode(source)) }).toString();
}

/// {name, source} from a fragment ("#" or not), or null when it carries none.
export function readfragment(fragment) {
  const fields = new URLSearchParams(fragment.replace(/^#/, ""));
  if (!fields.has("c")) return null;
  try {
    return { name: fields.get("name") || "prog.c", source: decoder.decode(frombase64url(fields.get("c"))) };
  } catch {
    return null;  // a damaged link
  }
}
