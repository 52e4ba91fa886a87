// Bundles the playground into one folder that works opened as a file from
// anywhere: index.html, playground.css and playground.js, which holds the
// editor, the examples and the worker's script with the translation core and
// its WebAssembly module; and, for the page served over http, a web
// manifest with its icon and a service worker (sw.js) that keeps the page
// for use offline.
//
//   node build.mjs --core BRELT-CORE.WASM --examples EXAMPLES-DIR --manual BRELT.1 --out DIR
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import zlib from "node:zlib";

import * as esbuild from "esbuild";

import { diagnosticentries } from "./manual.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
  options: {
    core: { type: "string" },
    examples: { type: "string" },
    manual: { type: "string" },
    out: { type: "string" },
  },
});
for (const name of ["core", "examples", "manual", "out"]) {
  if (!options[name]) throw new Error(`build.mjs: --${name} is missing`);
}

// The examples/ programs, read now and shipped inside the bundle: the demo
// first, the rest by name.
function examples() {
  const names = fs.readdirSync(options.examples).filter((name) => name.endsWith(".c")).sort();
  names.sort((a, b) => (b === "demo.c") - (a === "demo.c"));
  return names.map((name) => ({ name, source: fs.readFileSync(path.join(options.examples, name), "utf8") }));
}

// @lezer/common says nothing of its side effects, so any import of it would
// keep all of its classes; it has none, and only what the page uses of it
// (nothing, as the page parses no syntax tree) is bundled.
const nosideeffects = {
  name: "no-side-effects",
  setup(build) {
    build.onResolve({ filter: /^@lezer\/common$/ }, async (args) => {
      if (args.pluginData === "resolving") return undefined;
      const found = await build.resolve(args.path, { kind: args.kind, resolveDir: args.resolveDir, pluginData: "resolving" });
      return { ...found, sideEffects: false };
    });
  },
};

const shared = {
  bundle: true,
  format: "iife",  // a classic script: module scripts do not load from file:// pages
  platform: "browser",
  target: ["es2020"],
  minify: true,
  legalComments: "eof",
  metafile: true,
  logLevel: "warning",
};

// The worker's script: the translation core and its answers to the page.
// The module travels compressed (raw deflate, in base64), at 40 % of its
// size as base64 alone; the worker inflates it with the browser's own
// DecompressionStream.
const wasm = path.resolve(options.core);
const core = {
  name: "brelt-core",
  setup(build) {
    build.onResolve({ filter: /^brelt-wasm$/ }, () => ({ path: wasm, namespace: "brelt-wasm" }));
    build.onLoad({ filter: /.*/, namespace: "brelt-wasm" }, () => ({
      contents: zlib.deflateRawSync(fs.readFileSync(wasm), { level: 9 }).toString("base64"),
      loader: "text",
      watchFiles: [wasm],
    }));
  },
};
const worker = await esbuild.build({
  ...shared,
  entryPoints: [path.join(here, "src", "worker.js")],
  write: false,
  outfile: "worker.js",
  plugins: [core],
});

// The page's script, the worker's inside it as text (started from a blob:
// address, which works on a page opened as a file too).
const inputs = {
  name: "brelt-inputs",
  setup(build) {
    build.onResolve({ filter: /^brelt-worker$/ }, () => ({ path: "worker", namespace: "brelt-worker" }));
    build.onLoad({ filter: /.*/, namespace: "brelt-worker" }, () => ({
      contents: worker.outputFiles[0].contents,
      loader: "text",
    }));
    // The explanations of the messages, from the manual's DIAGNOSTICS.
    build.onResolve({ filter: /^brelt-explanations$/ }, () => ({ path: path.resolve(options.manual), namespace: "brelt-explanations" }));
    build.onLoad({ filter: /.*/, namespace: "brelt-explanations" }, () => ({
      contents: JSON.stringify(diagnosticentries(fs.readFileSync(options.manual, "utf8"))),
      loader: "json",
      watchFiles: [path.resolve(options.manual)],
    }));
    build.onResolve({ filter: /^brelt-examples$/ }, () => ({ path: "examples", namespace: "brelt-examples" }));
    build.onLoad({ filter: /.*/, namespace: "brelt-examples" }, () => ({
      contents: JSON.stringify(examples()),
      loader: "json",
      watchFiles: fs.readdirSync(options.examples).map((name) => path.join(path.resolve(options.examples), name)),
    }));
  },
};

fs.mkdirSync(options.out, { recursive: true });
const result = await esbuild.build({
  ...shared,
  entryPoints: [path.join(here, "src", "main.js")],
  outfile: path.join(options.out, "playground.js"),
  plugins: [inputs, nosideeffects],
});
fs.copyFileSync(path.join(here, "src", "index.html"), path.join(options.out, "index.html"));
// The style sheet, with the dark colours once more for the settings'
// choice of dark (style.css holds them once, for the system's choice).
const style = fs.readFileSync(path.join(here, "src", "style.css"), "utf8");
const dark = /@media \(prefers-color-scheme: dark\) \{\s*:root:not\(\[data-theme="light"\]\) \{([^}]*)\}\s*\}/.exec(style);
if (!dark) throw new Error("build.mjs: style.css holds no dark colours");
const css = await esbuild.transform(`${style}\n:root[data-theme="dark"] {${dark[1]}}\n`, { loader: "css", minify: true });
fs.writeFileSync(path.join(options.out, "playground.css"), css.code);

// Installable and offline over http: the web manifest, its icon and the
// service worker, which keeps the page's files under a name that changes
// with them.
fs.copyFileSync(path.join(here, "src", "manifest.webmanifest"), path.join(options.out, "manifest.webmanifest"));
fs.copyFileSync(path.join(here, "src", "icon.svg"), path.join(options.out, "icon.svg"));
const kept = ["index.html", "playground.js", "playground.css", "manifest.webmanifest", "icon.svg"];
const version = crypto.createHash("sha256");
for (const name of kept) version.update(fs.readFileSync(path.join(options.out, name)));
fs.writeFileSync(path.join(options.out, "sw.js"), fs.readFileSync(path.join(here, "src", "sw.js"), "utf8")
  .replace("VERSION", version.digest("hex").slice(0, 16))
  .replace("FILESLIST", JSON.stringify(kept)));

const bytes = Object.values(result.metafile.outputs).reduce((sum, output) => sum + output.bytes, 0);
console.log(`playground: ${options.out}/index.html (script ${(bytes / 1024).toFixed(0)} KiB)`);
