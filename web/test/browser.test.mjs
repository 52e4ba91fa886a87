// The playground in a real browser: typing, failures that are shown as such,
// sources as exact bytes, links and storage that keep the work, the keys and
// the layouts. Where the page translates, it is compared with the native
// brelt on the same source.
//
//   node browser.test.mjs --page INDEX.HTML --brelt BRELT --examples DIR --out DIR [--chromium PATH]
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import zlib from "node:zlib";

import {
  download,
  fragment,
  lines,
  messagetexts,
  native,
  open,
  openfile,
  options,
  reopen,
  runs,
  samemessages,
  statustext,
  waitfortranslation,
  workerprelude,
} from "./page.mjs";

const example = (name) => fs.readFileSync(path.join(options.examples, name), "utf8");

// The share link the page gives for its current source, decoded here.
async function sharedsource(page) {
  await page.click("#share");
  await page.waitForFunction(() => document.getElementById("sharenote").textContent !== "");
  const link = await page.inputValue("#sharelink");
  const fields = new URLSearchParams(new URL(link).hash.slice(1));
  return { link, name: fields.get("name"), bytes: zlib.inflateRawSync(Buffer.from(fields.get("z"), "base64url")) };
}

async function replacesource(page, text) {
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  await page.keyboard.insertText(text);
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

test("a program typed in is translated as it is typed; while it fails, its last good script stays, dimmed", async () => {
  const page = await open();
  await page.fill("#filename", "count.c");
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  // The editor closes the braces as they open: the last "}" is there already.
  for (const line of typed.slice(0, -1)) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
  }
  await page.waitForFunction(
    (want) => [...document.querySelectorAll("#script .cm-line")].map((l) => l.textContent).join("\n") === want,
    typedscript,
  );
  assert.match(await statustext(page), /^success \(status 0\)/);
  assert.deepEqual(await messagetexts(page), [
    "5: WARNING: variable count already exists (outside this scope).",
    'attempting to rename to "count_"!',
    "FAIR WARNING: brelt can't track this perfectly.  it might be better to rename one instance.",
  ]);
  assert.equal(await page.inputValue("#example"), "", "an edited source is no longer an example");
  assert.ok(await page.locator("#stalenote").isHidden());

  // Keyboard alone: the line number of the message takes the cursor to line 5.
  const link = page.locator("#messages button.line");
  assert.equal(await link.count(), 1);
  await link.focus();
  await page.keyboard.press("Enter");
  assert.ok(await page.evaluate(() => document.querySelector("#source .cm-content").contains(document.activeElement)));
  assert.equal(await page.locator("#source .cm-lineNumbers .cm-activeLineGutter").textContent(), "5");
  assert.equal((await page.locator("#source .cm-activeLine").textContent()).trim(), "int count;");
  // Escape, then Tab, leaves the editor (Tab alone indents), for the messages and the script.
  await page.keyboard.press("Escape");
  await page.keyboard.press("Tab");
  assert.ok(await page.evaluate(() => !document.querySelector("#source").contains(document.activeElement)));
  await page.keyboard.press("Shift+Tab");
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(options.out, "playground.png") });

  // A closing brace too many fails the parse: the last good script stays,
  // dimmed and labelled, and there is nothing to download.
  const before = await runs(page);
  await page.keyboard.press("Control+End");
  await page.keyboard.type("}");
  await waitfortranslation(page, before);
  assert.match(await statustext(page), /^parse failure \(status 1\)/);
  assert.equal(await lines(page, "script"), typedscript);
  assert.ok(await page.locator("#stalenote").isVisible());
  assert.equal(await page.locator("#result.stale").count(), 1);
  assert.ok(await page.locator("#download").isDisabled());
  // Fixed again: the script is the source's own, nothing dimmed.
  const again = await runs(page);
  await page.keyboard.press("Backspace");
  await waitfortranslation(page, again);
  assert.match(await statustext(page), /^success/);
  assert.ok(await page.locator("#stalenote").isHidden());
  assert.ok(await page.locator("#download").isEnabled());
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the editor indents, closes and matches brackets, and folds blocks", async () => {
  const page = await open();
  await replacesource(page, "");
  await page.keyboard.type("void main()");
  await page.keyboard.press("Enter");
  await page.keyboard.type("{");
  await page.keyboard.press("Enter");
  assert.equal(await lines(page, "source"), "void main()\n{\n    \n}", "Enter between braces: the inside a step in, the } on its own line");
  await page.keyboard.type('print("hi");');
  assert.equal(await lines(page, "source"), 'void main()\n{\n    print("hi");\n}', "brackets and quotes closed, and typed over");
  await page.keyboard.press("Enter");
  await page.keyboard.type("if (");
  await page.keyboard.press("Backspace");
  assert.equal((await page.locator("#source .cm-activeLine").textContent()), "    if ", "Backspace takes an empty pair whole");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  assert.equal((await page.locator("#source .cm-activeLine").textContent()), "        ", "Tab: a step in");
  await page.keyboard.type("}");
  assert.equal((await page.locator("#source .cm-activeLine").textContent()), "    }", "a } on an empty line: a step back");
  await page.keyboard.press("Shift+Tab");
  assert.equal((await page.locator("#source .cm-activeLine").textContent()), "}");
  // The bracket beside the caret and its twin are marked.
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("End");
  assert.equal(await page.locator("#source .cm-matchingBracket").count(), 2);
  // The block folds from the gutter, and unfolds.
  await page.locator(`#source .cm-foldGutter [title="Fold line"]`).first().click();
  assert.equal(await page.locator("#source .cm-foldPlaceholder").count(), 1);
  assert.doesNotMatch(await lines(page, "source"), /print/);
  await page.locator("#source .cm-foldPlaceholder").click();
  assert.match(await lines(page, "source"), /print/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("blocks fold and unfold by the keys, text found inside a fold opens it; a bracket without its twin is marked; Shift+Tab outdents lines", async () => {
  const page = await open();
  await replacesource(page, "void main()\n{\n    if (x) {\n        x = 1;\n    }\n}\n");
  const folded = () => page.locator("#source .cm-foldPlaceholder").count();
  // The caret inside the inner block: that block folds; on the line of the
  // outer block's "{", the outer one.
  await page.keyboard.press("Control+Home");
  for (const key of ["ArrowDown", "ArrowDown", "ArrowDown"]) await page.keyboard.press(key);
  await page.keyboard.press("Control+Shift+BracketLeft");
  assert.equal(await folded(), 1);
  assert.doesNotMatch(await lines(page, "source"), /x = 1/);
  await page.keyboard.press("Control+Shift+BracketRight");
  assert.equal(await folded(), 0);
  for (const key of ["ArrowUp", "ArrowUp"]) await page.keyboard.press(key);
  await page.keyboard.press("Control+Shift+BracketLeft");
  assert.doesNotMatch(await lines(page, "source"), /if/);
  // Text found inside a fold opens it.
  await page.keyboard.press("Control+f");
  await page.keyboard.type("x = 1");
  await page.keyboard.press("Enter");
  assert.equal(await folded(), 0);
  assert.match(await lines(page, "source"), /x = 1/);
  await page.keyboard.press("Escape");
  // Ctrl+Alt+] opens every fold.
  await page.locator(`#source .cm-foldGutter [title="Fold line"]`).first().click();
  assert.equal(await folded(), 1);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+Alt+BracketRight");
  assert.equal(await folded(), 0);
  // A "(" whose twin is a "]" is marked as not matched, and so is a lone one.
  await replacesource(page, "int a(];\nint b(;\n");
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  for (const key of ["ArrowLeft", "ArrowLeft"]) await page.keyboard.press(key);
  assert.equal(await page.locator("#source .cm-nonmatchingBracket").count(), 2);
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.locator("#source .cm-nonmatchingBracket").count(), 1);
  assert.equal(await page.locator("#source .cm-matchingBracket").count(), 0);
  // Shift+Tab over two lines: a step out each, a tab counted to its stop.
  await replacesource(page, "\t  x;\n      y;\n");
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await lines(page, "source"), "  x;\n  y;\n");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("completion offers the keywords and the names declared, those of the caret's function among them", async () => {
  const page = await open();
  await replacesource(page, "int total;\nint count;\nvoid add(int first, int second)\n{\n    int sum;\n    \n}\nvoid main()\n{\n    \n}\n");
  const choices = () => page.locator("#completions [role=option]").allTextContents();
  const line = (n) => page.locator(`#source .cm-line:nth-child(${n})`).textContent();
  // Types text and waits until the editor has taken it (its last line is
  // before the caret), as the editor may read a key's change a frame later.
  const type = async (text) => {
    await page.keyboard.type(text);
    await page.waitForFunction((end) => {
      const { state } = document.querySelector("#source .cm-content").cmTile.root.view;
      const head = state.selection.main.head;
      return state.doc.sliceString(Math.max(0, head - end.length), head) === end;
    }, text.split("\n").at(-1));
  };
  const goto = async (n) => {
    await page.keyboard.press("Control+Home");
    for (let k = 1; k < n; k += 1) await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
  };
  // In add: its locals and parameters first, then the keywords; Tab takes the choice.
  await goto(6);
  await type("s");
  assert.deepEqual(await choices(), ["second parameter", "sum local", "short type", "string type"]);
  const content = page.locator("#source .cm-content");
  assert.equal(await content.getAttribute("aria-controls"), "completions");
  // Under the word, drawn over the pane: not clipped by the editor.
  const [word, list] = [await page.locator("#source .cm-activeLine").boundingBox(), await page.locator("#completions").boundingBox()];
  assert.ok(Math.abs(list.y - (word.y + word.height)) < 4, `the list under the line (${list.y}, ${word.y + word.height})`);
  assert.ok(await page.evaluate(() => {
    const list = document.getElementById("completions").getBoundingClientRect();
    return document.elementFromPoint(list.x + 5, list.y + 5)?.closest("#completions") !== null;
  }), "the list is on top");
  assert.equal(await content.getAttribute("aria-activedescendant"), "completions-0");
  assert.equal(await page.getAttribute("#completions-0", "aria-selected"), "true");
  await page.keyboard.press("ArrowDown");
  assert.equal(await content.getAttribute("aria-activedescendant"), "completions-1");
  assert.equal(await page.getAttribute("#completions-1", "aria-selected"), "true");
  await type("u");
  assert.deepEqual(await choices(), ["sum local"]);
  await page.keyboard.press("Tab");
  assert.equal(await line(6), "    sum");
  assert.equal(await page.locator("#completions").isVisible(), false, "the list closes");
  assert.equal(await content.getAttribute("aria-activedescendant"), null);
  // In main: no name of add's; the globals and the functions, a name typed
  // above just now too. Enter ends the line unless a choice was made.
  await goto(10);
  await type("f");
  assert.deepEqual(await choices(), ["for keyword"]);
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#completions").isVisible(), false, "Escape closes");
  await page.keyboard.press("Backspace");
  await type("co");
  assert.deepEqual(await choices(), ["count global"]);
  await page.keyboard.press("Enter");
  assert.equal(await line(10), "    co", "Enter with no choice made ends the line");
  await type("ad");
  assert.deepEqual(await choices(), ["add function"]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  assert.equal(await line(11), "    add", "Enter takes a choice made");
  await page.keyboard.press("Control+Home");
  await type("int tally;\n");
  await goto(12);
  await type(" = t");
  assert.deepEqual(await choices(), ["tally global", "total global"]);
  await page.locator("#completions [role=option]", { hasText: "total" }).click();
  assert.equal(await line(12), "    add = total", "a click takes its choice");
  // Nothing in a comment or a string, nor for the name of a declaration.
  for (const text of [" // t", ' "t', "\n    int t"]) {
    await type(text);
    assert.equal(await page.locator("#completions").isVisible(), false, `no list after ${JSON.stringify(text)}`);
  }
  // Ctrl+Space asks for every name and keyword there.
  await page.keyboard.press("Enter");
  await page.keyboard.press("Control+Space");
  const all = await choices();
  assert.deepEqual(all.slice(0, 3), ["t local", "count global", "tally global"]);
  assert.equal(await page.locator(".cm-completions-more").textContent(), `1–10 of ${4 + 2 + 19}`);
  await page.keyboard.press("PageDown");
  assert.equal(await content.getAttribute("aria-activedescendant"), "completions-10");
  assert.match(await page.locator(".cm-completions-more").textContent(), /^11–20 of/);
  // Ten choices under a line low in the window would not fit: the list stands above it.
  const [low, tall] = await page.evaluate(() => ["#source .cm-activeLine", ".cm-completions"].map((s) => document.querySelector(s).getBoundingClientRect().toJSON()));
  assert.ok(low.bottom + tall.height > 720, `a line low enough (${low.bottom} + ${tall.height})`);
  assert.ok(Math.abs(tall.bottom - low.top) < 4 && tall.top >= 0, `the list above the line (${tall.top}-${tall.bottom}, line at ${low.top})`);
  await page.keyboard.press("Escape");
  // Typing on with the pointer where a list was clicked, with no pause
  // between keys: lists open and close under it, and no key is lost.
  await replacesource(page, "int tally;\nint total;\nvoid main()\n{\n    \n}\n");
  await goto(5);
  for (let n = 0; n < 10; n += 1) {
    await page.keyboard.type(" = t");
    await page.locator("#completions [role=option]", { hasText: "total" }).click();
    await page.keyboard.type("; int abc;\n    int t;\n");
  }
  await page.waitForFunction(() => document.querySelector("#source .cm-content").cmTile.root.view.state.doc.lines === 27);
  const typedlines = (await page.evaluate(() => document.querySelector("#source .cm-content").cmTile.root.view.state.doc.toString()))
    .split("\n").slice(4, 24).map((text) => text.trim());
  assert.deepEqual(typedlines, Array(10).fill(["= total; int abc;", "int t;"]).flat());
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("settings (colours, font size, wrap) are kept for the next visit; the copy buttons copy the script and the messages", async () => {
  const clipboard = (context) => context.addInitScript(() => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async (text) => { window.copied = text; } } });
  });
  const page = await open("", { colorScheme: "light" }, clipboard);
  await page.click("#settings summary");
  await page.selectOption("#theme", "dark");
  await page.selectOption("#fontsize", "20");
  await page.check("#wrap");
  const look = () => page.evaluate(() => ({
    background: getComputedStyle(document.body).backgroundColor,
    size: getComputedStyle(document.querySelector("#source .cm-content")).fontSize,
    wrapped: document.querySelector("#source .cm-content").classList.contains("cm-lineWrapping"),
  }));
  const dark = await look();
  const [r, g, b] = dark.background.match(/\d+/g).map(Number);
  assert.ok(r + g + b < 150, `dark, not ${dark.background}`);
  assert.equal(dark.size, "20px");
  assert.ok(dark.wrapped);
  await page.reload();
  await page.waitForFunction(() => Number(document.getElementById("result").dataset.runs) > 0);
  assert.deepEqual(await look(), dark, "kept across a reload");
  assert.equal(await page.inputValue("#theme"), "dark");
  await page.click("#settings summary");
  await page.selectOption("#theme", "system");
  assert.notEqual((await look()).background, dark.background, "the system's (light) colours again");

  await page.click("#copyscript");
  await page.waitForFunction(() => document.getElementById("scriptcopied").textContent === "The script copied.");
  assert.equal(await page.evaluate(() => window.copied), example("demo.qsc"));
  await page.click("#copymessages");
  await page.waitForFunction(() => document.getElementById("messagescopied").textContent === "The messages copied.");
  assert.equal(await page.evaluate(() => window.copied), native("demo.c", example("demo.c")).merged.toString("utf8"));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("-Wall and -frename-uses give brelt's result with them; the panel holds the command lines, the records and the line map", async () => {
  const golden = path.join(path.dirname(options.examples), "tests", "golden");
  const page = await open();
  for (const [word, id, source] of [
    ["-Wall", "#wall", fs.readFileSync(path.join(golden, "porting", "assignments", "in", "prog.c"))],
    ["-frename-uses", "#renameuses", Buffer.from("int n;\nvoid f()\n{\n    int n;\n    n = 1;\n}\nvoid main()\n{\n    n = 2;\n}\n")],
  ]) {
    await openfile(page, "prog.c", source);
    const plain = await messagetexts(page);
    const since = await runs(page);
    await page.check(id);
    await waitfortranslation(page, since);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "brelt-options-"));
    fs.writeFileSync(path.join(folder, "prog.c"), source);
    const run = spawnSync(path.resolve(options.brelt), [word, "prog.c"], { cwd: folder });
    const script = fs.existsSync(path.join(folder, "prog.qsc")) ? fs.readFileSync(path.join(folder, "prog.qsc")) : null;
    fs.rmSync(folder, { recursive: true, force: true });
    assert.equal(await page.locator("#result").getAttribute("data-status"), String(run.status), word);
    const want = Buffer.concat([run.stdout, run.stderr]).toString("utf8").split("\n").filter((l) => l.trim() !== "").sort();
    assert.deepEqual([...(await messagetexts(page))].sort(), want, `${word}: brelt's messages`);
    if (script !== null) assert.deepEqual((await download(page)).bytes, script, `${word}: brelt's script`);
    assert.notDeepEqual(await messagetexts(page), plain, `${word} changes the result`);
    await page.click("#panel summary");
    assert.equal(await page.locator("#commandline code").first().textContent(), `brelt ${word} prog.c`);
    assert.match(await page.locator("#recordstext").textContent(), /^\{"file":null,"line":/);
    assert.match(await page.locator("#recordstext").textContent(), /\{"status":\d\}\n$/);
    await page.uncheck(id);
    await page.click("#panel summary");
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a porting check's fix is offered on its line and applied as an edit", async () => {
  const page = await open(`#${fragment("fix.c", "int x;\nvoid main()\n{\n  x += 2;\n}\n")}`);
  let since = await runs(page);
  await page.check("#wall");
  await waitfortranslation(page, since);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+Home");
  for (let n = 1; n < 4; n += 1) await page.keyboard.press("ArrowDown");
  since = await runs(page);
  await page.click("#caretmessages button.fix");
  await waitfortranslation(page, since);
  assert.equal(await lines(page, "source"), "int x;\nvoid main()\n{\n  x = x + 2;\n}\n");
  assert.ok(!(await messagetexts(page)).some((text) => /compound assignment/.test(text)), "the warning is gone");
  await page.context().close();
});

test("an example is downloaded as its script and shared in a compressed link that a fresh page opens", async () => {
  const page = await open();
  await page.selectOption("#example", { label: "turnstile" });
  assert.equal(await page.inputValue("#filename"), "turnstile.c");
  assert.equal(await page.locator("#outname").textContent(), "brelt turnstile.c writes turnstile.qsc");
  const saved = await download(page);
  assert.equal(saved.name, "turnstile.qsc");
  assert.equal(saved.bytes.toString("utf8"), example("turnstile.qsc"));

  const shared = await sharedsource(page);
  assert.equal(shared.name, "turnstile.c");
  assert.equal(shared.bytes.toString("utf8"), example("turnstile.c"));
  const plain = Buffer.from(example("turnstile.c")).toString("base64url").length;
  assert.ok(new URL(shared.link).hash.length < plain, `the link is compressed (${new URL(shared.link).hash.length} < ${plain})`);

  const fresh = await open(new URL(shared.link).hash);
  assert.equal(await fresh.inputValue("#filename"), "turnstile.c");
  assert.equal((await sharedsource(fresh)).bytes.toString("utf8"), example("turnstile.c"));
  assert.match(await statustext(fresh), /^success/);
  // Links of the first, uncompressed form still open.
  const old = await open(`#name=old.c&c=${Buffer.from("void main()\n{\n}\n").toString("base64url")}`);
  assert.equal(await old.inputValue("#filename"), "old.c");
  assert.equal(await lines(old, "source"), "void main()\n{\n}\n");
  assert.deepEqual([...page.errors, ...fresh.errors, ...old.errors], []);
  for (const p of [page, fresh, old]) await p.context().close();
});

test("the file-name line is always a command brelt accepts, and names the download", async () => {
  const page = await open();
  for (const [name, line, file] of [
    ["my.code/prog.c", "brelt my.code/prog.c writes my.code/prog.qsc", "prog.qsc"],
    ["a.b.c", "brelt a.b.c writes a.b.qsc", "a.b.qsc"],
    ["prog.C", "brelt prog.C writes prog.C.qsc", "prog.C.qsc"],
    ["-", "brelt ./- writes ./-.qsc", "-.qsc"],
    ["-o.c", "brelt ./-o.c writes ./-o.qsc", "-o.qsc"],
    ["my prog.c", "brelt 'my prog.c' writes my prog.qsc", "my prog.qsc"],
    ["it's.c", "brelt 'it'\\''s.c' writes it's.qsc", "it's.qsc"],
    ["", "Give the source a file name.", null],
    ["src/", "The file name ends with “/”: that names a folder.", null],
  ]) {
    await page.fill("#filename", name);
    await page.waitForFunction((want) => document.getElementById("outname").textContent === want, line);
    assert.equal(await page.locator("#download").textContent(), file === null ? "Download" : `Download ${file}`);
    assert.equal(await page.locator("#download").isDisabled(), file === null, name);
    if (file !== null) assert.equal((await download(page)).name, file);
  }
  await page.context().close();
});

test("a download is saved under the name the page shows, made safe for browsers", async () => {
  const page = await open();
  for (const [name, shown] of [
    ["tab\there.c", "tab_here.qsc"],
    ["back\\slash.c", "back_slash.qsc"],
    ["  lead.c", "lead.qsc"],
    ["star*.c", "star_.qsc"],
    [".c", "_.qsc"],
    ['q?u"o<t>e|:.c', "q_u_o_t_e__.qsc"],
    ["r\u202eevil.c", "r_evil.qsc"],
    ["plain.c", "plain.qsc"],
  ]) {
    await page.fill("#filename", name);
    await page.waitForFunction((want) => document.getElementById("download").textContent === `Download ${want}`, shown);
    assert.equal((await download(page)).name, shown, JSON.stringify(name));
    const line = await page.locator("#outname").textContent();
    if (shown === "plain.qsc") assert.doesNotMatch(line, /saves it as/);
    else assert.ok(line.endsWith(`; Download saves it as ${shown}`), line);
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
  assert.deepEqual(await messagetexts(page), ["!!! line [1]: string:[$] index 0:[36]", "token too large, exceeds YYLMAX"]);
  assert.equal(await page.locator("#messages li.stderr").count(), 1);
  assert.equal(await page.locator("#messages button.line").textContent(), "1");
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 320), "the page fits 320 px");
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const [r, g, b] = background.match(/\d+/g).map(Number);
  assert.ok(r + g + b < 150, `a dark background, not ${background}`);
  await page.context().close();
});

test("a deeply nested source opened by a link in a fresh page shows brelt's own result", async () => {
  for (const depth of [1000, 1001, 3000]) {  // brelt takes 1000 nested bodies, not one more
    const source = `int a;\n${"if (a) ".repeat(depth)}x = 1;\nvoid main()\n{\n}\n`;
    const want = native("deep.c", source);
    const page = await open(`#${fragment("deep.c", source)}`);
    assert.equal(await page.locator("#result").getAttribute("data-status"), String(want.status), `${depth} deep`);
    assert.match(await statustext(page), new RegExp(`\\(status ${want.status}\\)$`));
    await samemessages(assert, page, want);
    if (want.script === null) {
      assert.ok(await page.locator("#download").isDisabled());
    } else {
      assert.deepEqual((await download(page)).bytes, want.script);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

// In the worker, putting a source that begins with "//throw" into the
// module's memory throws, as a fault inside the translator would.
const throwing = workerprelude(`
  const set = Uint8Array.prototype.set;
  Uint8Array.prototype.set = function (source, offset) {
    if (source instanceof Uint8Array && new TextDecoder().decode(source.subarray(0, 7)) === "//throw") {
      throw new RangeError("a fault made by the test");
    }
    return set.call(this, source, offset);
  };`);

test("a translation that throws is shown as a failure with nothing to download, and the next one works", async () => {
  const page = await open("", {}, throwing);
  assert.match(await statustext(page), /^success/);
  const before = await runs(page);
  await replacesource(page, "//throw\nvoid main()\n{\n}\n");
  await waitfortranslation(page, before);
  assert.equal(await statustext(page), "the translator failed (RangeError: a fault made by the test)");
  assert.equal(await page.locator("#result").getAttribute("data-status"), "failed");
  assert.ok(await page.locator("#download").isDisabled());
  assert.ok(await page.locator("#stalenote").isVisible(), "the last good script is marked as such");
  assert.match((await messagetexts(page))[0], /^The translator failed on this source/);
  const again = await runs(page);
  await replacesource(page, "void main()\n{\n}\n");
  await waitfortranslation(page, again);
  assert.equal(await page.locator("#result").getAttribute("data-status"), "0");
  assert.ok(await page.locator("#download").isEnabled());
  await page.context().close();
});

test("a module that does not load is said plainly, with nothing to download", async () => {
  const broken = workerprelude(`WebAssembly.instantiate = async () => { throw new Error("no module here"); };`);
  const page = await open("", {}, broken, () => document.getElementById("result").dataset.status === "unloaded");
  assert.match(await statustext(page), /^the translator did not load \(.*no module here/);
  assert.ok(await page.locator("#download").isDisabled());
  await page.context().close();
});

// Bytes brelt reads as they are: CR line ends, a lone CR, bytes that are not
// UTF-8 (a stray-character warning each, and in a string copied through).
const bytesources = [
  ["crlf.c", Buffer.from("int a;\r\nvoid main()\r\n{\r\n  a = 1;\r\n}\r\n")],
  ["cr.c", Buffer.from("int a;\rvoid main()\r{\r  a = 1;\r}\r")],
  ["latin1.c", Buffer.concat([Buffer.from('void main()\n{\n  print("caf'), Buffer.from([0xe9]), Buffer.from('");\n  \xff;\n}\n', "latin1")])],
  ["mixed.c", Buffer.concat([Buffer.from("// h\u00e9 \u{1F600} "), Buffer.from([0xc3, 0x28, 0xed, 0xa0, 0x80, 0xf8]), Buffer.from("\r\nvoid main() { }\n")])],
];

test("a source opened as a file or dropped reaches brelt as its exact bytes, and so does its link", async () => {
  const page = await open();
  for (const [name, bytes] of bytesources) {
    await openfile(page, name, bytes);
    const want = native(name, bytes);
    assert.equal(await page.locator("#result").getAttribute("data-status"), String(want.status), name);
    await samemessages(assert, page, want);
    if (want.script === null) assert.ok(await page.locator("#download").isDisabled(), name);
    else assert.deepEqual((await download(page)).bytes, want.script, name);
    const shared = await sharedsource(page);
    assert.deepEqual(shared.bytes, bytes, `${name}: the link holds the same bytes`);
    assert.equal(shared.name, name);
  }
  // Dropped on the editor: the file's bytes replace the source (the editor
  // would otherwise insert the file as text).
  const [name, bytes] = bytesources[3];
  const since = await runs(page);
  const transfer = await page.evaluateHandle(
    ([name, bytes]) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name));
      return data;
    },
    [name, [...bytes]],
  );
  await page.dispatchEvent("#source .cm-content", "drop", { dataTransfer: transfer });
  await waitfortranslation(page, since);
  assert.equal(await page.inputValue("#filename"), name);
  assert.deepEqual((await sharedsource(page)).bytes, bytes);
  await samemessages(assert, page, native(name, bytes));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the address follows the source, so a reload keeps the edits, and storage keeps them for the next visit", async () => {
  const page = await open(`#${fragment("kept.c", "void main()\n{\n}\n")}`);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type("// edited");
  await page.waitForFunction(() => location.hash.length > 0 && document.getElementById("result").dataset.status === "0");
  // Share, edit again, reload: the newest edit, not the shared one.
  await page.click("#share");
  await page.keyboard.press("Control+End");
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" again");
  const want = "void main()\n{\n}\n// edited again";
  // The address is written a moment after the edit, once it is translated.
  const addressed = () => {
    const z = new URLSearchParams(new URL(page.url()).hash.slice(1)).get("z");
    return z !== null && zlib.inflateRawSync(Buffer.from(z, "base64url")).toString("utf8") === want;
  };
  for (let tries = 0; !addressed(); tries += 1) {
    assert.ok(tries < 300, "the address never took the edit");
    await page.waitForTimeout(50);
  }
  await page.reload();
  await page.waitForFunction(() => Number(document.getElementById("result").dataset.runs) > 0);
  assert.equal(await lines(page, "source"), want);
  assert.equal(await page.inputValue("#filename"), "kept.c");

  // The next visit without a link: the stored source.
  await reopen(page, new URL(page.url()).href.split("#")[0]);
  assert.equal(await lines(page, "source"), want);
  assert.equal(await page.inputValue("#filename"), "kept.c");
  // Reset to example: the demo, and nothing stored any more.
  await page.click("#reset");
  await page.waitForFunction(() => document.getElementById("filename").value === "demo.c");
  await reopen(page, new URL(page.url()).href.split("#")[0]);
  assert.equal(await page.inputValue("#filename"), "demo.c");
  assert.equal(await page.inputValue("#example"), "0");
  await page.context().close();
});

test("a damaged link is reported as damaged", async () => {
  const good = fragment("x.c", "void main()\n{\n}\n");
  for (const hash of [
    `#name=x.c&z=${new URLSearchParams(good).get("z").slice(0, 6)}`,  // cut short
    "#name=x.c&z=not*base64",
    "#name=x.c&c=%%%",
  ]) {
    const page = await open(hash);
    assert.match(await page.locator("#notices").textContent(), /^This link is damaged and its source cannot be read/, hash);
    assert.equal(await page.inputValue("#filename"), "demo.c", "the demo instead");
    await page.context().close();
  }
});

test("a source too large for any link says so instead of giving one", async () => {
  // Random letters compress to about 6 bits each: 2.9 MB make a link of
  // about 2.9 million characters, above the 2 MiB a browser opens.
  let state = 1;
  const letters = Buffer.alloc(2_900_000, 0);
  for (let at = 0; at < letters.length; at += 1) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    letters[at] = at % 64 === 63 ? 10 : 97 + ((state >>> 16) % 26);
  }
  const page = await open();
  await openfile(page, "huge.c", letters);
  await page.click("#share");
  await page.waitForFunction(() => document.getElementById("sharenote").textContent !== "");
  assert.match(await page.locator("#sharenote").textContent(), /^This source is too large for a link: [\d,]+ characters compressed, and browsers open at most 2,097,152\./);
  assert.equal(await page.inputValue("#sharelink"), "");
  await page.waitForFunction(() => location.hash === "");
  assert.match(await page.locator("#notices").textContent(), /too large for a link/);
  await page.context().close();
});

test("keys: search, go to line, translate now, download, messages", async () => {
  const page = await open();
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+f");
  assert.ok(await page.locator("#source .cm-search").isVisible(), "the search panel");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Control+Alt+g");
  await page.keyboard.type("6");  // "    return a + b;" in the demo
  await page.keyboard.press("Enter");
  assert.equal(await page.locator("#source .cm-lineNumbers .cm-activeLineGutter").textContent(), "6");
  // Ctrl+/ comments the line and uncomments it; Enter keeps the indentation.
  const line = async () => page.locator("#source .cm-activeLine").textContent();
  const written = await line();
  assert.match(written, /^ +\S/);
  await page.keyboard.press("Control+/");
  assert.equal(await line(), written.replace(/^(\s*)/, "$1// "));
  await page.keyboard.press("Control+/");
  assert.equal(await line(), written);
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  assert.equal(await line(), /^\s*/.exec(written)[0]);
  await page.keyboard.press("Control+z");
  const [saved] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+s")]);
  assert.equal(saved.suggestedFilename(), "demo.qsc");
  const before = await runs(page);
  await page.keyboard.press("Control+Enter");
  await waitfortranslation(page, before);
  await page.keyboard.press("Alt+m");
  assert.ok(await page.evaluate(() => document.getElementById("messagepane").contains(document.activeElement)));
  await page.context().close();
});

test("on a phone the outcome is on the first screen, the messages come right after the source, and nothing says left or right", async () => {
  const warnings = `${["a", "b", "c", "d", "e"].map((n) => `int ${n};\n`).join("")}void main()\n{\n${["a", "b", "c", "d", "e"].map((n) => `  int ${n};\n`).join("")}}\n`;
  for (const hash of ["", `#${fragment("w.c", warnings)}`, `#${fragment("f.c", "void main()\n{\n  x = ;\n}\n")}`]) {
    const page = await open(hash, { viewport: { width: 390, height: 844 } });
    const box = async (selector) => page.locator(selector).boundingBox();
    assert.ok((await box("#source")).y < (await box("#messages")).y, "source above messages");
    assert.ok((await box("#messages")).y < (await box("#script")).y, "messages above the script");
    // Without scrolling: the status and the first message (or "No messages.").
    for (const selector of ["#status", "#messages li:first-child"]) {
      const { y, height } = await box(selector);
      assert.ok(y >= 0 && y + height <= 844, `${selector} within the first screen (${y}+${height}), ${hash || "the demo"}`);
    }
    assert.equal(await page.locator("#splitter").isVisible(), false, "no splitter when the panes stack");
    assert.doesNotMatch(await page.locator("header").textContent(), /\b(left|right)\b/i);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390), "the page fits 390 px");
    assert.match(await page.locator("link[rel=icon]").getAttribute("href"), /^data:image\/svg\+xml,/, "an icon needing no request");
    await page.context().close();
  }
});

test("the splitter shares the width between the panes, by pointer and by keyboard, and is kept", async () => {
  const page = await open("", { viewport: { width: 1400, height: 900 } });
  const share = () => page.evaluate(() => {
    const [source, script] = ["sourcepane", "result"].map((id) => document.getElementById(id).getBoundingClientRect().width);
    return Math.round((100 * source) / (source + script));
  });
  const now = () => page.getAttribute("#splitter", "aria-valuenow");
  assert.equal(await page.getAttribute("#splitter", "role"), "separator");
  assert.equal(await now(), "50");
  assert.equal(await share(), 50);
  // The keyboard: a step at a time, the bounds, back to the middle.
  await page.focus("#splitter");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  assert.equal(await now(), "60");
  assert.equal(await share(), 60);
  await page.keyboard.press("End");
  assert.equal(await now(), "80");
  await page.keyboard.press("Home");
  assert.equal(await now(), "20");
  assert.ok((await page.locator("#sourcepane").boundingBox()).width >= 240, "the source pane keeps 15rem");
  await page.keyboard.press("Enter");
  assert.equal(await now(), "50");
  // The pointer: dragged to a third of the panes' width, and past the bound.
  const [source, script] = [await page.locator("#sourcepane").boundingBox(), await page.locator("#result").boundingBox()];
  const bar = await page.locator("#splitter").boundingBox();
  await page.mouse.move(bar.x + bar.width / 2, bar.y + 100);
  await page.mouse.down();
  await page.mouse.move(source.x + (script.x + script.width - source.x) * 0.3, bar.y + 120, { steps: 5 });
  await page.mouse.up();
  assert.ok(Math.abs(Number(await now()) - 30) <= 1, `dragged to 30, at ${await now()}`);
  assert.ok(Math.abs((await share()) - Number(await now())) <= 1, "the panes follow");
  const moved = await page.locator("#splitter").boundingBox();
  await page.mouse.move(moved.x + moved.width / 2, moved.y + 100);
  await page.mouse.down();
  await page.mouse.move(5, bar.y + 100, { steps: 3 });
  await page.mouse.up();
  assert.equal(await now(), "20");
  // An editor still fills its pane, and the share is there after a reload.
  assert.equal((await page.locator("#source .cm-editor").boundingBox()).width, (await page.locator("#source").boundingBox()).width - 2);
  await page.reload();
  await page.waitForFunction(() => Number(document.getElementById("result").dataset.runs) > 0);
  assert.equal(await now(), "20");
  assert.equal(await share(), 20);
  assert.deepEqual(page.errors, []);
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
  // Search finds what lies far below the lines drawn.
  const lastline = source.split("\n").length - 1;
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+f");
  await page.keyboard.type("total = 1;");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#source .cm-lineNumbers .cm-activeLineGutter").textContent(), String(lastline - 1));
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
