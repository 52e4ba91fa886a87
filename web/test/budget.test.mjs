// The page thread's budget, measured with the long-task observer: typing
// into a 1 MB source or a 1 MB line, and opening or pasting 20 MB. The
// figures are printed; the budgets (50 ms while typing, 200 ms to open or
// paste) are checked only with BRELT_BUDGET=check, as a shared machine's
// load moves them.
//
//   node budget.test.mjs --page INDEX.HTML [--chromium PATH]
import assert from "node:assert/strict";
import { test } from "node:test";

import { open, opening, paste, pasting, runs, waitfortranslation } from "./page.mjs";

const checked = process.env.BRELT_BUDGET === "check";

const body = (n) => `void step${n}(int k${n})\n{\n  while (k${n} > 0) {\n    k${n}--;\n  }\n}\n`;
function program(size) {
  let source = "int total;\n";
  for (let n = 0; source.length < size; n += 1) source += body(n);
  return `${source}void main()\n{\n  total = 1;\n}\n`;
}
// One line of 1 MB: a comment after a declaration.
const longline = `int total; // ${"x".repeat(1_000_000)}\nvoid main()\n{\n  total = 1;\n}\n`;

async function watch(page) {
  await page.evaluate(() => {
    window.longest = 0;
    window.watcher?.disconnect();
    window.watcher = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longest = Math.max(window.longest, entry.duration);
    });
    window.watcher.observe({ type: "longtask" });
  });
}
const longest = (page) => page.evaluate(() => window.longest);

const figures = [];
async function typing(page, what) {
  const found = [];
  for (const [text, delay] of [["// fast", 30], ["slow", 250]]) {
    await watch(page);
    const before = await runs(page);
    await page.keyboard.type(text, { delay });
    await waitfortranslation(page, before);
    await page.waitForTimeout(400);  // the address and storage after the last translation
    found.push(await longest(page));
  }
  const worst = Math.max(...found);
  figures.push(`typing into ${what}: longest task ${worst.toFixed(0)} ms (0: none reached 50 ms)`);
  return worst;
}

test("typing into a 1 MB source and into a 1 MB line", async () => {
  const page = await open();
  await paste(page, program(1_000_000));
  await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("success"));
  await page.keyboard.press("Control+End");
  const many = await typing(page, "a 1 MB source");

  await paste(page, longline);
  await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("success"));
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  const one = await typing(page, "a 1 MB line");
  console.log(figures.splice(0).join("; "));
  if (checked) {
    assert.ok(many <= 50, `a 1 MB source: ${many} ms`);
    assert.ok(one <= 50, `a 1 MB line: ${one} ms`);
  }
  await page.context().close();
});

test("opening and pasting 20 MB", async () => {
  const source = program(20_000_000);
  const page = await open();
  const open20 = await opening(page, "big.c", source);
  await watch(page);
  let before = await runs(page);
  await open20();
  await waitfortranslation(page, before);
  await page.waitForTimeout(400);
  const opened = await longest(page);

  await page.click("#source .cm-content");
  const paste20 = await pasting(page, source.replace("int total;", "int grand;"));
  await watch(page);
  before = await runs(page);
  await paste20();
  await waitfortranslation(page, before);
  await page.waitForTimeout(400);
  const pasted = await longest(page);
  console.log(`opening 20 MB: longest task ${opened.toFixed(0)} ms; pasting 20 MB: ${pasted.toFixed(0)} ms`);
  if (checked) {
    assert.ok(opened <= 200, `opening: ${opened} ms`);
    assert.ok(pasted <= 200, `pasting: ${pasted} ms`);
  }
  await page.context().close();
});
