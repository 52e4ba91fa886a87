// Keeping the work: a reload shows the last source the user had or says,
// once, that it could not be kept; the share box follows the edits; notices
// go when what they describe is gone; a pasted whole program is a new
// document.
//
//   node keeping.test.mjs --page INDEX.HTML [--chromium PATH]
import assert from "node:assert/strict";
import { test } from "node:test";
import zlib from "node:zlib";

import { fragment, lines, open, openfile, paste, runs, waitfortranslation } from "./page.mjs";

const notices = (page) => page.locator("#notices p").allTextContents();

// A storage that takes no more than 100 000 characters, as a full one does.
const smallstorage = (context) =>
  context.addInitScript(() => {
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (String(value).length > 100000) throw new DOMException("the test's storage is full", "QuotaExceededError");
      return set.call(this, key, value);
    };
  });

// Random letters: they compress to about 6 bits each, so 2.9 MB make a link
// longer than a browser opens.
function randomletters(size) {
  let state = 1;
  const letters = Buffer.alloc(size, 0);
  for (let at = 0; at < letters.length; at += 1) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    letters[at] = at % 64 === 63 ? 10 : 97 + ((state >>> 16) % 26);
  }
  return letters;
}

const origin = (page) => new URL(page.url()).href.split("#")[0];

test("a source too large for the link and for storage is said to be lost, once, and no older one comes back", async () => {
  const page = await open(`#${fragment("small.c", "void main()\n{\n}\n")}`, {}, smallstorage);
  await page.waitForFunction(() => location.hash.includes("z="));
  // Kept: a reload and a new visit both bring it back.
  await page.goto(origin(page));
  await page.waitForFunction(() => document.getElementById("filename").value === "small.c");

  await openfile(page, "huge.c", randomletters(2_900_000));
  await page.waitForFunction(() => location.hash === "");
  const said = await notices(page);
  assert.equal(said.length, 1, `one notice: ${said}`);
  assert.match(said[0], /^This source is too large for a link: .* could not be kept in this browser's storage either \(QuotaExceededError\): a reload will not bring it back/);

  await page.reload();
  await page.waitForFunction(() => Number(document.getElementById("result").dataset.runs) > 0);
  assert.equal(await page.inputValue("#filename"), "demo.c", "the demo, not the older small.c");
  assert.deepEqual(await notices(page), ["Your last source (huge.c) was too large to be kept in this browser, so the page starts with the demo."]);
  // The notice goes with the first edit.
  await page.click("#source .cm-content");
  await page.keyboard.type("// mine\n");
  await page.waitForFunction(() => document.getElementById("notices").hidden);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a source too large for the link but kept in storage says so, and a reload brings it back", async () => {
  const page = await open();
  const letters = randomletters(2_900_000);
  await openfile(page, "huge.c", letters);
  const said = await notices(page);
  assert.equal(said.length, 1, `one notice: ${said}`);
  assert.match(said[0], /^This source is too large for a link: .* It is kept in this browser's storage instead\.$/);
  await page.reload();
  await page.waitForFunction(() => Number(document.getElementById("result").dataset.runs) > 0);
  assert.equal(await page.inputValue("#filename"), "huge.c");
  assert.equal((await notices(page)).length, 1);
  await page.context().close();
});

test("the share box follows the edits, and a damaged link's notice goes with the first edit", async () => {
  const page = await open("#name=x.c&z=not*base64");
  assert.match((await notices(page))[0], /^This link is damaged/);
  await page.click("#share");
  await page.waitForFunction(() => document.getElementById("sharenote").textContent !== "");
  const since = await runs(page);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type("// later");
  await waitfortranslation(page, since);
  assert.ok(await page.locator("#notices").isHidden(), "the damaged link's notice is gone");
  await page.waitForFunction(() => document.getElementById("sharelink").value.includes(location.hash.slice(1)));
  const link = new URL(await page.inputValue("#sharelink"));
  const bytes = zlib.inflateRawSync(Buffer.from(new URLSearchParams(link.hash.slice(1)).get("z"), "base64url"));
  assert.ok(bytes.toString("utf8").endsWith("// later"), "the link holds the edit");
  assert.match(await page.locator("#sharenote").textContent(), /follows your edits/);
  await page.context().close();
});

test("a pasted whole program is a new document: its own name, no greyed script of the one before", async () => {
  const page = await open();
  assert.equal(await page.inputValue("#filename"), "demo.c");
  const since = await runs(page);
  await paste(page, "void main()\n{\n}\n}\n");
  await waitfortranslation(page, since);
  assert.equal(await page.inputValue("#filename"), "prog.c");
  assert.equal(await page.inputValue("#example"), "");
  assert.match(await page.locator("#status").textContent(), /^parse failure/);
  assert.ok(await page.locator("#stalenote").isHidden(), "the demo's script is not shown for it");
  assert.doesNotMatch(await lines(page, "script"), /begin/);
  // A paste inside the program is an edit of it: the name stays.
  await page.fill("#filename", "mine.c");
  const again = await runs(page);
  await paste(page, "// a comment\n", false);
  await waitfortranslation(page, again);
  assert.equal(await page.inputValue("#filename"), "mine.c");
  // A name typed in stays over a whole paste too.
  await paste(page, "void main()\n{\n}\n");
  await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("success"));
  assert.equal(await page.inputValue("#filename"), "mine.c");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
