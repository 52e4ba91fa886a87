// The manual page's DIAGNOSTICS entries, read at build time, so that the
// page's explanation of a message is the manual's own text and never a copy
// kept in step by hand. Each entry of the Warnings, Errors and Fatal scanner
// errors parts becomes {patterns, text}: regular expressions (as strings)
// that a message's text, as a record gives it, matches, and the entry's
// first paragraph as plain text.
//
//   diagnosticentries(fs.readFileSync("man/brelt.1", "utf8"))

// The few groff escapes the manual uses, as the characters they print.
const escapes = [
  [/\\\(aq/g, "'"], [/\\\(dq/g, '"'], [/\\\(rs/g, "\\"], [/\\\(em/g, "—"], [/\\\(en/g, "–"],
  [/\\\(bu/g, "•"], [/\\\(co/g, "©"], [/\\-/g, "-"], [/\\&/g, ""], [/\\~/g, " "], [/\\ /g, " "],
  [/\\e/g, "\\"], [/\\\|/g, ""], [/\\\^/g, ""],
];

function unescape(text) {
  return escapes.reduce((out, [from, to]) => out.replace(from, to), text);
}

// The arguments of a request line: words, or "quoted words".
function requestwords(rest) {
  return [...rest.matchAll(/"((?:[^"]|"")*)"|(\S+)/g)].map((m) => (m[1] ?? m[2]).replace(/""/g, '"'));
}

// A line as plain text: a font request's words (the alternating ones
// joined), or the line itself; fonts dropped.
function plainline(line) {
  const request = /^\.(BR|RB|IR|RI|BI|IB|SM|B|I)(?:\s+(.*))?$/.exec(line);
  let text = line;
  if (request) text = requestwords(request[2] ?? "").join(request[1].length === 2 && request[1] !== "SM" ? "" : " ");
  return unescape(text.replace(/\\f(\(..|\[[^\]]*\]|.)/g, ""));
}

// A tag line as a pattern: its bold parts literal, its italic ones (the
// placeholders: a line number, a name, a token) any text.
function tagpattern(line) {
  let pattern = "";
  let italic = false;
  for (const piece of line.split(/(\\f(?:\(..|\[[^\]]*\]|.))/)) {
    const font = /^\\f(.+)$/.exec(piece);
    if (font) {
      italic = font[1] === "I";
      continue;
    }
    if (piece === "") continue;
    pattern += italic ? "\u0000" : unescape(piece).replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  }
  // A record's text has no leading line number and no "error: " or
  // "WARNING: " that repeats its severity.
  pattern = pattern.replace(/^\u0000: /, "").replace(/^(error|WARNING): /, "");
  return pattern.replace(/\u0000+/g, ".*?");
}

/// [{patterns, text}] for every message entry of the manual's DIAGNOSTICS.
export function diagnosticentries(manual) {
  const lines = manual.split("\n");
  const start = lines.findIndex((line) => /^\.SH\s+"?DIAGNOSTICS"?\s*$/.test(line));
  if (start < 0) throw new Error("the manual has no DIAGNOSTICS section");
  const entries = [];
  let entry = null;
  let part = "";
  let state = "text";  // "tag" right after .TP or .TQ, "body" after the tag, "done" after the first paragraph
  for (const line of lines.slice(start + 1)) {
    if (/^\.SH\b/.test(line)) break;
    const section = /^\.SS\s+"?([^"]*)"?/.exec(line);
    if (section) {
      part = section[1];
      entry = null;
      continue;
    }
    if (part === "Dumps") continue;  // what follows a message, explained there as a whole
    if (/^\.(TP|TQ)\b/.test(line)) {
      if (/^\.TP/.test(line)) {
        entry = { tags: [], body: [] };
        entries.push(entry);
      }
      state = "tag";
      continue;
    }
    if (entry === null) continue;
    if (state === "tag") {
      entry.tags.push(line);
      state = "body";
    } else if (state === "body") {
      if (/^\.(PP|IP|RS|EX)\b/.test(line)) state = "done";
      else if (!/^\.(nh|hy|br|sp)\b/.test(line) && !line.startsWith('.\\"')) entry.body.push(plainline(line));
    }
  }
  return entries
    .filter((e) => e.tags.length > 0 && e.body.length > 0)
    .map((e) => {
      const each = e.tags.map(tagpattern);
      return {
        patterns: [...new Set([...each, each.join(" ")])].map((p) => `^${p}$`),
        text: e.body.join(" ").replace(/\s+/g, " ").trim(),
      };
    });
}
