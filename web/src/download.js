// Saving the script: under the name the page shows, made safe the way
// browsers need a file name to be (they would otherwise rewrite it
// themselves, or add an extension of their own).

// Characters no browser keeps in a file name: controls, the path separators
// and the characters some file systems forbid, the marks that turn text
// around, and halves of a character.
const unsafe = /[\u0000-\u001f\u007f-\u009f"*/:<>?\\|\u200e\u200f\u202a-\u202e\u2066-\u2069\ufeff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/// The name a script is saved under for the name brelt writes (its last
/// part): each unsafe character a "_", no space at either end, and a "_"
/// before a dot it begins with (browsers drop a leading dot, and ".qsc"
/// would become "qsc.txt").
export function safename(name) {
  return name.replace(unsafe, "_").trim().replace(/^\./, "_.");
}

/// Saves bytes as a file of this name (a name safename() made).
export function save(bytes, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}
