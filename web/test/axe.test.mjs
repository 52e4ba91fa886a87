// axe-core (the npm package, pinned by web/package-lock.json) finds no
// violation on the page, light and dark, wide (1400 px) and phone-narrow
// (390 px), with messages shown, the last good script dimmed, a notice and
// the share box open.
//
//   node axe.test.mjs --page INDEX.HTML [--chromium PATH]
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { test } from "node:test";

import { fragment, open, runs, waitfortranslation } from "./page.mjs";

const axe = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
// A warning, then a failure: messages, the dimmed script and its label.
const warned = "int a;\nvoid main()\n{\n  int a;\n  a = 1;\n}\n";

for (const [scheme, width] of [["light", 1400], ["dark", 1400], ["light", 390], ["dark", 390]]) {
  test(`axe-core finds no violation, ${scheme}, ${width} px`, async () => {
    const page = await open(`#${fragment("warned.c", warned)}`, {
      viewport: { width, height: 900 },
      colorScheme: scheme,
    });
    const since = await runs(page);
    await page.click("#source .cm-content");
    await page.keyboard.press("Control+End");
    await page.keyboard.type("}");
    await waitfortranslation(page, since);
    await page.click("#share");
    await page.waitForFunction(() => document.getElementById("sharenote").textContent !== "");
    await page.evaluate(() => {
      // a notice as a damaged link gives one
      const box = document.getElementById("notices");
      box.append(Object.assign(document.createElement("p"), { textContent: "This link is damaged." }));
      box.hidden = false;
    });
    await page.addScriptTag({ path: axe });
    const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
    const found = result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
    assert.deepEqual(found, []);
    await page.context().close();
  });
}
