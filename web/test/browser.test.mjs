// The playground in a real browser: the installed chromium, headless, driven
// through playwright-core (which downloads no browser). The page is opened as
// a file, as a user opens it after the build.
//
//   node browser.test.mjs --page INDEX.HTML --examples DIR --out DIR [--chromium PATH]
//
// The chromium is --chromium, else $BRELT_CHROMIUM, else the first of
// chromium and chromium-browser on the PATH. --out receives playground.png.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

import { chromium } from "playwright-core";

const { values: options } = parseArgs({
  options: {
    page: { type: "string" },
    examples: { type: "string" },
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

const pageurl = pathToFileURL(path.resolve(options.page)).href;
const example = (name) => fs.readFileSync(path.join(options.examples, name), "utf8");
// A link made outside the page: the fragment the share button writes.
const fragment = (name, source) =>
  new URLSearchParams({ name, c: Buffer.from(source, "utf8").toString("base64url") }).toString();

let browser;

// Each launch starts from a fresh profile in a temporary folder of its own.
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

// A page at the given fragment, once its first translation is shown.
async function open(hash = "", contextoptions = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, ...contextoptions });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(pageurl + hash);
  await page.waitForFunction(() => Number(document.getElementById("result").dataset.runs) > 0);
  page.errors = errors;
  return page;
}

const runs = (page) => page.evaluate(() => Number(document.getElementById("result").dataset.runs));
const lines = async (page, pane) => (await page.locator(`#${pane} .cm-line`).allTextContents()).join("\n");
const messages = (page) => page.locator("#messages li").allTextContents();
const statustext = (page) => page.locator("#status").textContent();

async function waitfortranslation(page, since) {
  await page.waitForFunction((n) => Number(document.getElementById("result").dataset.runs) > n, since);
}

// The share link the page gives for its current source, decoded here.
async function sharedsource(page) {
  await page.click("#share");
  const link = await page.inputValue("#sharelink");
  const fields = new URLSearchParams(new URL(link).hash.slice(1));
  return { link, name: fields.get("name"), source: Buffer.from(fields.get("c"), "base64url").toString("utf8") };
}

const typed = [
  "int count;",
  "bool ready;",
  "void main()",
  "{",
  "int count;",
  "if (count == 0 && !ready) count++;",
  'print("Hi\\n");',
  "}",
];
const typedscript = [
  "var count integer",
  "var ready boolean",
  "var count_ integer",
  "begin",
  "  if count = 0 and not ready",
  "    count := count + 1",
  "  endif",
  "  print ( 'Hi'+chr(13)+chr(10)+'' )",
  "end",
  "",
].join("\n");

test("a program typed in is translated as it is typed, its messages linked to their lines", async () => {
  const page = await open();
  await page.fill("#filename", "count.c");
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  for (const line of typed) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
  }
  await page.waitForFunction(
    (want) => [...document.querySelectorAll("#script .cm-line")].map((l) => l.textContent).join("\n") === want,
    typedscript,
  );
  assert.match(await statustext(page), /^success \(status 0\)/);
  assert.deepEqual(await messages(page), [
    "5: WARNING: variable count already exists (outside this scope).",
    'attempting to rename to "count_"!',
    "FAIR WARNING: brelt can't track this perfectly.  it might be better to rename one instance.",
  ]);
  assert.equal(await page.inputValue("#example"), "", "an edited source is no longer an example");

  // Keyboard alone: the line number of the message takes the cursor to line 5.
  const link = page.locator("#messages button.line");
  assert.equal(await link.count(), 1);
  await link.focus();
  await page.keyboard.press("Enter");
  assert.ok(await page.evaluate(() => document.querySelector("#source .cm-content").contains(document.activeElement)));
  assert.equal(await page.locator("#source .cm-activeLineGutter").textContent(), "5");
  assert.equal((await page.locator("#source .cm-activeLine").textContent()).trim(), "int count;");
  // Tab leaves the editor (it does not indent), for the script pane.
  await page.keyboard.press("Tab");
  assert.ok(await page.evaluate(() => document.querySelector("#script .cm-content").contains(document.activeElement)));
  await page.keyboard.press("Shift+Tab");
  await page.screenshot({ path: path.join(options.out, "playground.png") });

  // A closing brace too many fails the parse: no script, nothing to download.
  const before = await runs(page);
  await page.keyboard.press("Control+End");
  await page.keyboard.type("}");
  await waitfortranslation(page, before);
  assert.match(await statustext(page), /^parse failure \(status 1\)/);
  assert.ok(await page.locator("#script .cm-placeholder").isVisible());
  assert.ok(await page.locator("#download").isDisabled());
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("an example is picked, downloaded as its script and shared in a link that a fresh page opens", async () => {
  const page = await open();
  await page.selectOption("#example", { label: "turnstile" });
  assert.equal(await page.inputValue("#filename"), "turnstile.c");
  assert.equal(await page.locator("#outname").textContent(), "brelt turnstile.c writes turnstile.qsc");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  assert.equal(download.suggestedFilename(), "turnstile.qsc");
  assert.equal(fs.readFileSync(await download.path(), "utf8"), example("turnstile.qsc"));

  const shared = await sharedsource(page);
  assert.equal(shared.name, "turnstile.c");
  assert.equal(shared.source, example("turnstile.c"));

  const fresh = await open(new URL(shared.link).hash);
  assert.equal(await fresh.inputValue("#filename"), "turnstile.c");
  assert.equal((await lines(fresh, "source")).split("\n")[0], example("turnstile.c").split("\n")[0]);
  assert.equal((await sharedsource(fresh)).source, example("turnstile.c"));
  assert.match(await statustext(fresh), /^success/);
  assert.deepEqual([...page.errors, ...fresh.errors], []);
  await page.context().close();
  await fresh.context().close();
});

test("the output name follows the file name typed in", async () => {
  const page = await open();
  for (const [name, out] of [
    ["my.code/prog.c", "my.code/prog.qsc"],
    ["a.b.c", "a.b.qsc"],
    ["prog.C", "prog.C.qsc"],
  ]) {
    await page.fill("#filename", name);
    assert.equal(await page.locator("#outname").textContent(), `brelt ${name} writes ${out}`);
    assert.equal(await page.locator("#download").textContent(), `Download ${out.split("/").pop()}`);
  }
  await page.context().close();
});

test("a scanner fatal error shows on a narrow dark screen without sideways scrolling", async () => {
  const page = await open(`#${fragment("big.c", `$\nint ${"x".repeat(9000)};\nvoid main() {}\n`)}`, {
    viewport: { width: 320, height: 640 },
    colorScheme: "dark",
  });
  assert.match(await statustext(page), /^scanner fatal error \(status 2\)/);
  // In the order written, the fatal message marked as standard error's.
  assert.deepEqual(await messages(page), [
    "!!! line [1]: string:[$] index 0:[36]",
    "stderr token too large, exceeds YYLMAX",
  ]);
  assert.equal(await page.locator("#messages button.line").textContent(), "1");
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 320), "the page fits 320 px");
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const [r, g, b] = background.match(/\d+/g).map(Number);
  assert.ok(r + g + b < 150, `a dark background, not ${background}`);
  await page.context().close();
});

test("keystroke to updated script on a 20 KB source (a figure, not a limit)", async () => {
  let source = "int total;\n";
  for (let n = 0; source.length < 20000; n += 1) {
    source += `void step${n}(int k${n})\n{\n  while (k${n} > 0) {\n    total = total + k${n};\n    k${n}--;\n  }\n}\n`;
  }
  source += "void main()\n{\n  total = 1;\n}\n";
  const page = await open(`#${fragment("big.c", source)}`);
  assert.match(await statustext(page), /^success/);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("End");
  await page.keyboard.press("ArrowLeft");  // before the ";" of "total = 1;"
  await page.evaluate(() => {
    window.timings = [];
    window.addEventListener("keydown", () => { window.keydown = performance.now(); }, { capture: true });
    new MutationObserver(() => {
      const shown = performance.now();
      requestAnimationFrame(() => window.timings.push({ shown: shown - window.keydown, painted: performance.now() - window.keydown }));
    }).observe(document.getElementById("result"), { attributes: true, attributeFilter: ["data-runs"] });
  });
  const translations = [];
  for (let digit = 0; digit < 9; digit += 1) {
    const count = await page.evaluate(() => window.timings.length);
    await page.keyboard.type(String(digit));
    await page.waitForFunction((n) => window.timings.length > n, count);
    translations.push(Number((await page.locator("#took").textContent()).match(/^([\d.]+) ms$/)[1]));
  }
  assert.ok((await lines(page, "script")).length > 0);
  const timings = await page.evaluate(() => window.timings);
  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(
    `keystroke to script on ${source.length} bytes: median ${median(timings.map((t) => t.shown)).toFixed(1)} ms ` +
      `to the updated pane, ${median(timings.map((t) => t.painted)).toFixed(1)} ms to the next frame ` +
      `(of which the debounce is 120 ms and the translation ${median(translations).toFixed(1)} ms)`,
  );
  await page.context().close();
});
