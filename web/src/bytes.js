// A source is bytes, as brelt reads it; the editor holds text. So that every
// byte survives the trip, a byte that is not part of valid UTF-8 becomes a
// lone low surrogate, U+DC80 plus its value (no valid text holds one), and
// goes back to that byte on the way out. Valid UTF-8 maps to itself.

const strict = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const encoder = new TextEncoder();

/// Where the escape of a byte lies: U+DC80 to U+DCFF.
const ESCAPE = 0xdc00;

/// The length of the valid UTF-8 sequence at bytes[at], or 0 when there is none.
function sequence(bytes, at) {
  const lead = bytes[at];
  const cont = (offset) => at + offset < bytes.length && (bytes[at + offset] & 0xc0) === 0x80;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return cont(1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    const second = bytes[at + 1];
    // no overlong forms, no surrogates
    if ((lead === 0xe0 && second < 0xa0) || (lead === 0xed && second > 0x9f)) return 0;
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    const second = bytes[at + 1];
    if ((lead === 0xf0 && second < 0x90) || (lead === 0xf4 && second > 0x8f)) return 0;
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

/// The text of source bytes, with every byte outside valid UTF-8 escaped.
export function bytestotext(bytes) {
  try {
    return strict.decode(bytes);
  } catch {
    // not all valid: decoded byte by byte below
  }
  // Into UTF-16 code units (never more of them than bytes), then to text a
  // run at a time (a text decoder would not keep the lone surrogates).
  const units = new Uint16Array(bytes.length);
  let count = 0;
  for (let at = 0; at < bytes.length; ) {
    const lead = bytes[at];
    const length = lead < 0x80 ? 1 : sequence(bytes, at);
    if (length <= 1) {
      units[count++] = length === 1 ? lead : ESCAPE + lead;
      at += 1;
      continue;
    }
    let code = lead & (0xff >> (length + 1));
    for (let next = 1; next < length; next += 1) code = (code << 6) | (bytes[at + next] & 0x3f);
    if (code >= 0x10000) {
      units[count++] = 0xd800 + ((code - 0x10000) >> 10);
      units[count++] = 0xdc00 + ((code - 0x10000) & 0x3ff);
    } else {
      units[count++] = code;
    }
    at += length;
  }
  const runs = [];
  for (let at = 0; at < count; at += 0x2000) runs.push(String.fromCharCode.apply(null, units.subarray(at, Math.min(count, at + 0x2000))));
  return runs.join("");
}

// A low surrogate with no high one before it: an escaped byte.
const escaped = /(?<![\ud800-\udbff])[\udc80-\udcff]/g;

/// The source bytes of a text: UTF-8, every escaped byte back as itself.
export function texttobytes(text) {
  escaped.lastIndex = 0;
  if (!escaped.test(text)) return encoder.encode(text);
  const parts = [];
  let size = 0;
  let start = 0;
  escaped.lastIndex = 0;
  for (let found; (found = escaped.exec(text)) !== null; ) {
    const run = encoder.encode(text.slice(start, found.index));
    parts.push(run, Uint8Array.of(text.charCodeAt(found.index) - ESCAPE));
    size += run.length + 1;
    start = found.index + 1;
  }
  const rest = encoder.encode(text.slice(start));
  parts.push(rest);
  size += rest.length;
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

/// The byte an escape in the text stands for, or null for any other character.
export function escapedbyte(code) {
  return code >= ESCAPE + 0x80 && code <= ESCAPE + 0xff ? code - ESCAPE : null;
}
