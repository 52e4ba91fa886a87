// axe-core (the npm package, pinned by web/package-lock.json) finds no
// violation on the page, light and dark, wide (1400 px) and phone-narrow
// (390 px): with a warning's marker and linked lines lit, and then with the
// source failing, the last good script greyed, a notice and the share box,
// the settings open and the other colours chosen in them, the records
// panel open with -Wall on, and the completion list open.
//
//   node axe.test.mjs --page INDEX.HTML [--chromium PATH]
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { test } from "node:test";

import { fragment, open, runs, waitfortranslation } from "./page.mjs";

const axe = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
// A warning, then a failure: messages, the dimmed script and its label. The
// lit line holds a comment and a string, the palest of the syntax colours.
const warned = "int a;\nvoid main()\n{\n  int a; /* shadows */\n  a = 1; // \"one\"\n}\n";

// The contrast of each control's border against the page (WCAG's 3:1 for
// the edges of what takes input), which axe-core does not check.
async function bordercontrasts(page) {
  return page.evaluate(() => {
    const rgb = (colour) => colour.match(/[\d.]+/g).slice(0, 3).map(Number);
    const luminance = (colour) => {
      const [r, g, b] = rgb(colour).map((c) => c / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const page = luminance(getComputedStyle(document.body).backgroundColor);
    return [...document.querySelectorAll("header button, header input:not([type=file]), header select")].map((control) => {
      const edge = luminance(getComputedStyle(control).borderTopColor);
      return { id: control.id, ratio: (Math.max(edge, page) + 0.05) / (Math.min(edge, page) + 0.05) };
    });
  });
}

// The contrast of every coloured piece of text on the lit lines of both
// editors against the line's own background (axe-core looks at what is
// drawn, and a lit line may hold no comment when it runs).
async function litcontrasts(page) {
  return page.evaluate(() => {
    const rgb = (colour) => colour.match(/[\d.]+/g).slice(0, 4).map(Number);
    const luminance = (colour) => {
      const [r, g, b] = rgb(colour).slice(0, 3).map((c) => c / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ground = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const colour = getComputedStyle(at).backgroundColor;
        if (rgb(colour)[3] !== 0) return colour;
      }
      return getComputedStyle(document.body).backgroundColor;
    };
    return [...document.querySelectorAll(".cm-line.cm-linked")].flatMap((line) =>
      [line, ...line.querySelectorAll("span")].filter((piece) => piece.textContent.trim() !== "").map((piece) => {
        const [text, back] = [luminance(getComputedStyle(piece).color), luminance(ground(piece))];
        return { text: piece.textContent, kind: piece.className, ratio: (Math.max(text, back) + 0.05) / (Math.min(text, back) + 0.05) };
      }));
  });
}

async function violations(page) {
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

for (const [scheme, width] of [["light", 1400], ["dark", 1400], ["light", 390], ["dark", 390]]) {
  test(`axe-core finds no violation and the controls keep 3:1, ${scheme}, ${width} px`, async () => {
    const page = await open(`#${fragment("warned.c", warned)}`, {
      viewport: { width, height: 900 },
      colorScheme: scheme,
    });
    await page.addScriptTag({ path: axe });
    // A translation with a warning: the caret on the marked line lights its
    // linked lines and shows its message under the editor.
    await page.click("#source .cm-content");
    await page.keyboard.press("Control+Home");
    for (let n = 1; n < 4; n += 1) await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.querySelector("#script .cm-linked") !== null);
    assert.deepEqual(await violations(page), [], "with a warning and linked lines");
    const lit = await litcontrasts(page);
    assert.ok(lit.some(({ kind }) => kind === "tok-comment"), "a comment on a lit line");
    for (const { text, kind, ratio } of lit) assert.ok(ratio >= 4.5, `${kind || "text"} "${text}" on a lit line: ${ratio.toFixed(2)}:1`);
    for (const { id, ratio } of await bordercontrasts(page)) assert.ok(ratio >= 3, `#${id}'s border ${ratio.toFixed(2)}:1`);
    // Then a failure: the greyed last good script, a notice and the share box.
    const since = await runs(page);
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
    assert.deepEqual(await violations(page), [], "failing, with a notice and the share box");
    // The settings open, and the other colours chosen in them.
    await page.click("#settings summary");
    assert.deepEqual(await violations(page), [], "with the settings open");
    await page.selectOption("#theme", scheme === "light" ? "dark" : "light");
    assert.deepEqual(await violations(page), [], "with the other colours chosen");
    for (const { id, ratio } of await bordercontrasts(page)) assert.ok(ratio >= 3, `#${id}'s border ${ratio.toFixed(2)}:1, the other colours`);
    // The records panel open, with -Wall on.
    await page.click("#panel summary");
    await page.check("#wall");
    await page.waitForFunction(() => document.getElementById("status").getAttribute("aria-busy") === "false");
    assert.deepEqual(await violations(page), [], "with the records panel open and -Wall on");
    // The completion list open, a choice made in it.
    await page.click("#source .cm-content");
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Control+Space");
    await page.keyboard.press("ArrowDown");
    await page.waitForSelector("#completions [aria-selected=true]");
    assert.deepEqual(await violations(page), [], "with the completion list open");
    await page.context().close();
  });
}
