// What the page tests share: the installed chromium, headless, driven through
// playwright-core (which downloads no browser), the page opened as a file as
// a user opens it after the build, and the native brelt to compare with.
//
// Every test file takes --page INDEX.HTML, and may take --brelt PATH,
// --examples DIR, --golden DIR, --out DIR and --chromium PATH (else
// $BRELT_CHROMIUM, else the first of chromium and chromium-browser on the PATH).
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before } from "node:test";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import zlib from "node:zlib";

import { chromium } from "playwright-core";

export const { values: options } = parseArgs({
  options: {
    page: { type: "string" },
    brelt: { type: "string" },
    examples: { type: "string" },
    golden: { type: "string" },
    core: { type: "string" },
    manual: { type: "string" },
    out: { type: "string" },
    chromium: { type: "string" },
  },
});

function findchromium() {
  if (options.chromium) return options.chromium;
  if (process.env.BRELT_CHROMIUM) return process.env.BRELT_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error("no chromium: install it or name it with --chromium or BRELT_CHROMIUM");
}

export const pageurl = pathToFileURL(path.resolve(options.page)).href;

/// A link made outside the page, as the share button makes it: the bytes
/// raw-deflated in base64url.
export const fragment = (name, source) =>
  new URLSearchParams({ name, z: zlib.deflateRawSync(Buffer.from(source)).toString("base64url") }).toString();

let browser;

// One chromium for the file. playwright starts it on a fresh profile in a
// temporary folder of its own (a fresh --user-data-dir), and nothing here
// reaches the network.
before(async () => {
  browser = await chromium.launch({
    executablePath: findchromium(),
    headless: true,
    chromiumSandbox: process.geteuid() !== 0,  // the sandbox cannot start as root
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
});

after(async () => {
  await browser?.close();
});

const translated = () => Number(document.getElementById("result").dataset.runs) > 0;

/// A page in a context of its own (its own storage) at the given fragment,
/// once its first translation is shown (or ready(), run in the page, holds).
/// contextoptions go to newContext; setup(context) runs before the page loads.
export async function open(hash = "", contextoptions = {}, setup = null, ready = translated) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, acceptDownloads: true, ...contextoptions });
  if (setup) await setup(context);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(new Error(message.text()));
  });
  page.errors = errors;
  await page.goto(pageurl + hash);
  await page.waitForFunction(ready);
  return page;
}

/// Opens the page again in the same context, as a reload or a new tab of the
/// same browser does, once it has translated.
export async function reopen(page, url) {
  await page.goto("about:blank");
  await page.goto(url);
  await page.waitForFunction(translated);
}

export const runs = (page) => page.evaluate(() => Number(document.getElementById("result").dataset.runs));
export const lines = async (page, pane) => (await page.locator(`#${pane} .cm-line`).allTextContents()).join("\n");
export const statustext = (page) => page.locator("#status").textContent();

/// The messages as the page lists them: their text (without the stream's
/// label) and which of them are standard error's.
export async function messages(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("#messages li:not(.none)")].map((item) => ({
      text: [...item.childNodes].filter((node) => !node.classList?.contains("stream")).map((n) => n.textContent).join("").replace(/^ /, ""),
      stderr: item.classList.contains("stderr"),
    })),
  );
}
export const messagetexts = async (page) => (await messages(page)).map((m) => m.text);

/// Resolves once a translation after `since` runs is shown.
/// Resolves once a translation after `since` runs is shown and no other is
/// on its way (an edit since then makes the pane busy again).
export async function waitfortranslation(page, since) {
  await page.waitForFunction((n) => {
    const pane = document.getElementById("result");
    return Number(pane.dataset.runs) > n && pane.getAttribute("aria-busy") !== "true";
  }, since);
}

/// Replaces the source by typing nothing: Open file with these bytes.
export async function openfile(page, name, bytes) {
  const since = await runs(page);
  await page.setInputFiles("#openfile", { name, mimeType: "text/plain", buffer: Buffer.from(bytes) });
  await waitfortranslation(page, since);
}

/// The script the Download button saves: its file name and bytes.
export async function download(page) {
  const [saved] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  return { name: saved.suggestedFilename(), bytes: fs.readFileSync(await saved.path()) };
}

/// What the native brelt does with a source named name: status, both
/// streams apart and merged (one pipe for both), and the script or null.
export function native(name, source) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "brelt-native-"));
  try {
    fs.writeFileSync(path.join(folder, name), source);
    const apart = spawnSync(path.resolve(options.brelt), [name], { cwd: folder });
    const script = fs.existsSync(path.join(folder, name.replace(/\.c$/, ".qsc")))
      ? fs.readFileSync(path.join(folder, name.replace(/\.c$/, ".qsc")))
      : null;
    const merged = spawnSync("sh", ["-c", '"$0" "$1" 2>&1', path.resolve(options.brelt), name], { cwd: folder });
    return { status: apart.status, stdout: apart.stdout, stderr: apart.stderr, merged: merged.stdout, script };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

const decoder = new TextDecoder();
const shown = (bytes) => decoder.decode(bytes).split("\n").filter((line) => line.trim() !== "");

/// The messages the page should list for a run's streams: the lines of both
/// in the order written, blank lines left out, standard error's marked.
export function expectedmessages(run) {
  return { all: shown(run.merged), stderr: shown(run.stderr) };
}

/// Checks the page's messages against expectedmessages().
export async function samemessages(assert, page, run) {
  const listed = await messages(page);
  const want = expectedmessages(run);
  assert.deepEqual(listed.map((m) => m.text), want.all, "the messages in their order");
  assert.deepEqual(listed.filter((m) => m.stderr).map((m) => m.text), want.stderr, "standard error's messages");
}

/// A context option: the page's worker gets this code in front of its own,
/// so that a test can break the translator the way a fault would.
export function workerprelude(code) {
  return async (context) => {
    await context.addInitScript((prelude) => {
      const Real = window.Worker;
      window.Worker = class extends Real {
        constructor(url, settings) {
          const request = new XMLHttpRequest();
          request.open("GET", url, false);
          request.send();
          super(URL.createObjectURL(new Blob([`${prelude}\n${request.responseText}`], { type: "text/javascript" })), settings);
        }
      };
    }, code);
  };
}

/// What the native brelt reports for a source: its message records (JSON
/// Lines, without the status) and its line map (null when no script).
export function nativerecords(name, source) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "brelt-native-"));
  try {
    fs.writeFileSync(path.join(folder, name), source);
    const run = spawnSync(path.resolve(options.brelt), ["--diagnostics-format=json", "--line-map=map.json", name], { cwd: folder });
    const records = run.stderr.toString("utf8").split("\n").filter((line) => line !== "").map((line) => JSON.parse(line))
      .filter((record) => !("status" in record));
    const map = path.join(folder, "map.json");
    return { records, lines: fs.existsSync(map) ? JSON.parse(fs.readFileSync(map, "utf8")).lines : null };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

/// The line numbers (from 1) of an editor's drawn lines that carry a class.
export function lineswith(page, pane, name) {
  return page.evaluate(
    ([pane, name]) => [...document.querySelectorAll(`#${pane} .cm-line`)].flatMap((line, index) => (line.classList.contains(name) ? [index + 1] : [])),
    [pane, name],
  );
}

/// Makes ready a paste of text into the source editor, over the whole
/// source when whole is true: the text reaches the page now, and the paste,
/// as the clipboard would give it, when the function returned is called (its
/// task is then the page's own work alone).
export async function pasting(page, text, whole = true) {
  await page.evaluate((text) => (window.clipboardtext = text), text);
  return () => page.evaluate((whole) => {
    const content = document.querySelector("#source .cm-content");
    content.focus();
    const view = content.cmTile.root.view;  // the editor's view, kept on its content element
    if (whole) view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
    const data = new DataTransfer();
    data.setData("text/plain", window.clipboardtext);
    delete window.clipboardtext;
    content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, whole);
}

/// Pastes text into the source editor (see pasting).
export const paste = async (page, text, whole = true) => (await pasting(page, text, whole))();

/// Makes ready the opening of a file of this name and text, as Open file
/// does, when the function returned is called (see pasting).
export async function opening(page, name, text) {
  await page.evaluate(([name, text]) => {
    const data = new DataTransfer();
    data.items.add(new File([text], name, { type: "text/plain" }));
    window.madefiles = data.files;
  }, [name, text]);
  return () => page.evaluate(() => {
    const input = document.getElementById("openfile");
    input.files = window.madefiles;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  });
}
