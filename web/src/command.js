// The file-name line: the brelt command that translates a file of the name
// typed in, written so that a shell hands brelt exactly that name and brelt
// takes it as a source, not as an option.

const plain = /^[A-Za-z0-9_./+,=@%:-]+$/;

function quoted(word) {
  return plain.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`;
}

/// {argument, command} for a file name: the source argument brelt is given
/// (a name that begins with "-" gets "./" in front, or brelt reads it as an
/// option) and the command line as a shell takes it; {problem} when no
/// command can name such a file.
export function commandfor(name) {
  if (name === "") return { problem: "Give the source a file name." };
  if (name.endsWith("/")) return { problem: "The file name ends with “/”: that names a folder." };
  if (name.includes("\0")) return { problem: "A file name cannot hold a NUL character." };
  const argument = name.startsWith("-") ? `./${name}` : name;
  return { argument, command: `brelt ${quoted(argument)}` };
}
