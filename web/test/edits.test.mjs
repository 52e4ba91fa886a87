// The worker keeps the source on screen: the page gives it a new source
// once and then the editor's changes, not the whole text. Whatever the
// edits (many lines changed at once, undo and redo, a large paste into the
// middle with keys typed while it is on its way, a large file with bytes
// outside UTF-8), the script the page gives is the native brelt's for the
// source on screen.
//
//   node edits.test.mjs --page INDEX.HTML --brelt BRELT [--chromium PATH]
import assert from "node:assert/strict";
import { test } from "node:test";

import { download, native, open, openfile } from "./page.mjs";

// The editor's text (the view is kept on its content element).
const editortext = (page) => page.evaluate(() => document.querySelector("#source .cm-content").cmTile.root.view.state.doc.toString());

// Once the result of the source on screen is shown, the saved script is
// brelt's for expected (the editor's text when not given).
async function samescript(page, what, expected = null) {
  await page.waitForFunction(() => !document.getElementById("download").disabled, null, { timeout: 60000 })
    .catch(async (error) => assert.fail(`${what}: ${error.message}; status ${await page.locator("#status").textContent()}; ${(await page.locator("#messages").textContent()).slice(0, 300)}; ${(await editortext(page)).slice(0, 200)}`));
  const source = expected ?? Buffer.from(await editortext(page));
  const want = native("prog.c", source);
  assert.equal(want.status, 0, `${what}: brelt translates it`);
  const saved = await download(page);
  assert.ok(saved.bytes.equals(want.script), `${what}: the saved script is brelt's`);
  // Back to the editor, its selection as it was.
  await page.evaluate(() => document.querySelector("#source .cm-content").focus());
}

const declarations = (prefix, count) => Array.from({ length: count }, (_, n) => `int ${prefix}${n};\n`).join("");
const program = `int total;\nint count;\nvoid main()\n{\n  total = 1;\n  count = 2;\n}\n`;

test("edits of many lines at once, undo and redo, and a large paste into the middle with keys typed meanwhile", async () => {
  const page = await open();
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+A");
  await page.keyboard.insertText(program);
  await samescript(page, "typed in");

  // Every line a step in (one change per line), then the second line
  // commented, and both undone and redone.
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Control+/");
  await samescript(page, "indented and commented");
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Control+z");
  await samescript(page, "undone");
  await page.keyboard.press("Control+y");
  await samescript(page, "redone");

  // 1.4 MB of declarations pasted after the first line, and a declaration
  // typed at the top in the same task, before the paste is in the editor.
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  await page.evaluate((text) => {
    const content = document.querySelector("#source .cm-content");
    const data = new DataTransfer();
    data.setData("text/plain", text);
    content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    content.cmTile.root.view.dispatch({ changes: { from: 0, insert: "int typed;\n" }, userEvent: "input.type" });
  }, declarations("big", 100000));
  await samescript(page, "pasted, with keys typed meanwhile");
  const text = await editortext(page);
  assert.ok(text.includes("int big99999;\n") && text.includes("int typed;\n"), "both the paste and the keys are in the source");
  await page.keyboard.press("Control+z");
  await samescript(page, "the last edit undone");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a large file with bytes outside UTF-8 and CR line ends, then edited", async () => {
  const page = await open();
  const bytes = Buffer.concat([
    Buffer.from("// caf\xe9 \xff\r\n", "latin1"),
    Buffer.from(declarations("d", 100000)),
    Buffer.from("void main()\r\n{\r\n  d0 = 1;\r\n}\r\n"),
  ]);
  await openfile(page, "prog.c", bytes);
  await samescript(page, "opened", bytes);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+Home");
  await page.keyboard.type("int x;\n");
  await samescript(page, "edited", Buffer.concat([Buffer.from("int x;\n"), bytes]));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
