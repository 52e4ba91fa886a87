// The golden cases a translation without a file system can run: one
// argument naming the only file in in/, nothing else about the file system
// (no size limit, no earlier output, no name longer than a folder allows),
// and at most one expected output file. Shared by the module's test under
// Node and the page's test in chromium.
import fs from "node:fs";
import path from "node:path";

export function read(file) {
  return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
}

function files(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(folder, path.join(entry.parentPath ?? entry.path, entry.name)));
}

// {source, output} for a case that can run, or {skip: why} for one that is
// left to the binary's run. outname(name) is brelt's output name.
function runnable(casedir, outname) {
  const args = fs.readFileSync(path.join(casedir, "args"), "utf8").split("\n").filter((a) => a !== "");
  if (args.length !== 1 || args[0].startsWith("-")) return { skip: "a command line other than one source" };
  const filesystem = { skip: "needs the file system" };
  if (fs.existsSync(path.join(casedir, "fsize"))) return filesystem;
  const inputs = files(path.join(casedir, "in"));
  if (inputs.length !== 1 || inputs[0] !== path.normalize(args[0])) return filesystem;
  if (!fs.statSync(path.join(casedir, "in", inputs[0])).isFile()) return filesystem;
  if ([args[0], outname(args[0])].some((name) => name.split("/").some((part) => part.length > 255))) {
    return filesystem;
  }
  const outputs = files(path.join(casedir, "out"));
  if (outputs.length > 1) return filesystem;
  return { source: args[0], output: outputs[0] ?? null };
}

/// Every golden case by name ("group/case"), sorted, each with its folder and
/// either {source, output} or {skip}; for a case that runs, what it expects:
/// status, stdout, stderr, merged (both streams on one pipe: the case's own
/// file, else the two streams one after the other, as only one is written)
/// and script (bytes, or null for no output file).
export function goldencases(goldendir, outname) {
  return fs
    .readdirSync(goldendir)
    .flatMap((group) => fs.readdirSync(path.join(goldendir, group)).map((name) => `${group}/${name}`))
    .filter((name) => fs.existsSync(path.join(goldendir, name, "args")))
    .sort()
    .map((name) => {
      const casedir = path.join(goldendir, name);
      const run = { name, casedir, ...runnable(casedir, outname) };
      if (run.skip) return run;
      const stdout = read(path.join(casedir, "stdout"));
      const stderr = read(path.join(casedir, "stderr"));
      const merged = path.join(casedir, "merged");
      return {
        ...run,
        bytes: fs.readFileSync(path.join(casedir, "in", run.source)),
        status: Number(read(path.join(casedir, "status")).toString().trim() || "0"),
        stdout,
        stderr,
        merged: fs.existsSync(merged) ? fs.readFileSync(merged) : Buffer.concat([stdout, stderr]),
        hasmerged: fs.existsSync(merged),
        script: run.output === null ? null : read(path.join(casedir, "out", run.output)),
      };
    });
}
