// What the page gives assistive technology to say, as chromium's own
// accessibility tree has it: the status says its outcome without its
// glyph, and the caret's live region under the source changes only when
// the messages at the caret do.
//
//   node speech.test.mjs --page INDEX.HTML [--chromium PATH]
import assert from "node:assert/strict";
import { test } from "node:test";

import { fragment, open, runs, waitfortranslation } from "./page.mjs";

// The text of the accessibility tree's nodes inside the element of a
// selector: what a screen reader has to read there.
async function spoken(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  const { root } = await cdp.send("DOM.getDocument");
  const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
  const { node } = await cdp.send("DOM.describeNode", { nodeId });
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  await cdp.detach();
  const byid = new Map(nodes.map((n) => [n.nodeId, n]));
  const texts = [];
  const walk = (n) => {
    if (n.role?.value === "StaticText" || n.role?.value === "InlineTextBox") texts.push(n.name?.value ?? "");
    else for (const child of n.childIds ?? []) walk(byid.get(child));
  };
  walk(nodes.find((n) => n.backendDOMNodeId === node.backendNodeId));
  return texts.join("");
}

test("the status is read as its outcome, without its glyph, busy or not", async () => {
  const page = await open();
  const status = await spoken(page, "#status");
  assert.match(status, /^success \(status 0\)/);
  assert.doesNotMatch(status, /[●◌]/u);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+End");
  // While the edit translates (held back: the worker gets no message).
  await page.evaluate(() => (Worker.prototype.postMessage = () => {}));
  await page.keyboard.type("x");
  await page.waitForFunction(() => document.getElementById("status").textContent === "translating…");
  const busy = await spoken(page, "#status");
  assert.match(busy, /translating…/);
  assert.doesNotMatch(busy, /[●◌]/u);
  await page.context().close();
});

const warned = "int a;\nint b;\nvoid main()\n{\n  int a;\n  int b;\n  a = 1;\n}\n";

test("the caret's live region changes only when the messages at the caret change", async () => {
  const page = await open(`#${fragment("warned.c", warned)}`);
  assert.equal(await page.getAttribute("#caretmessages", "aria-live"), "polite");
  await page.evaluate(() => {
    window.regionchanges = 0;
    new MutationObserver((list) => (window.regionchanges += list.length)).observe(document.getElementById("caretmessages"), {
      childList: true, subtree: true, characterData: true,
    });
  });
  const changes = () => page.evaluate(() => window.regionchanges);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+Home");
  for (let n = 1; n < 5; n += 1) await page.keyboard.press("ArrowDown");
  const said = await page.locator("#caretmessages").textContent();
  assert.match(said, /^Line 5: warning: /);
  const first = await changes();
  assert.ok(first > 0, "the messages of the line are said");
  // Typing on the line, and each of its translations, says nothing new.
  await page.keyboard.press("End");
  for (const key of [" ", " ", "Backspace", "Backspace"]) {
    const since = await runs(page);
    await page.keyboard.press(key);
    await waitfortranslation(page, since);
  }
  await page.keyboard.press("Home");
  assert.equal(await changes(), first, "no change while the messages stay");
  assert.equal(await page.locator("#caretmessages").textContent(), said);
  // Another line with its own message is said; a line without one empties it.
  await page.keyboard.press("ArrowDown");
  assert.match(await page.locator("#caretmessages").textContent(), /^Line 6: warning: /);
  assert.ok((await changes()) > first);
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.locator("#caretmessages").textContent(), "");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
