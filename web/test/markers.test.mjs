// Where the messages are and what the script lines came from, in the page:
// markers on the lines brelt's records name, by severity, with the message
// and the manual's explanation; linked lines from brelt's line map, both
// ways, by pointer and by caret.
//
//   node markers.test.mjs --page INDEX.HTML --brelt BRELT --manual BRELT.1 [--chromium PATH]
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";

import { diagnosticentries } from "../manual.mjs";
import { fragment, lineswith, nativerecords, open, options, runs, waitfortranslation } from "./page.mjs";

const entries = diagnosticentries(fs.readFileSync(options.manual, "utf8"));
const explanation = (message) => entries.find((e) => e.patterns.some((p) => new RegExp(p).test(message)))?.text;

// Two warnings on lines 4 and 5; then an error on line 2.
const warned = "int a;\nvoid main()\n{\n  int a;\n  a = 1 @;\n  if (a == 1) {\n    a = 2;\n  }\n}\n";
const failing = "void main()\n{ if (a) int y;\n}\n";

// The marked lines a page should show for native records: each line's
// highest severity.
function expectedmarks(records) {
  const marks = new Map();
  for (const r of records.filter((r) => r.severity !== "note")) {
    if (marks.get(r.line) !== "error") marks.set(r.line, r.severity);
  }
  return marks;
}

async function gutterlines(page) {
  // Each gutter mark sits beside the line it marks.
  return page.evaluate(() => {
    const lines = [...document.querySelectorAll("#source .cm-line")].map((l) => l.getBoundingClientRect());
    return [...document.querySelectorAll("#source .cm-severity")].map((mark) => {
      const box = mark.getBoundingClientRect();
      const middle = box.top + box.height / 2;
      return {
        line: lines.findIndex((l) => l.top <= middle && middle <= l.bottom) + 1,
        severity: mark.classList.contains("cm-severity-error") ? "error" : "warning",
        title: mark.title,
      };
    });
  });
}

test("markers sit on the lines brelt names, by severity, with the message and the manual's explanation", async () => {
  const page = await open(`#${fragment("m.c", warned)}`);
  for (const source of [warned, failing]) {
    if (source !== warned) {
      const since = await runs(page);
      await page.click("#source .cm-content");
      await page.keyboard.press("Control+A");
      await page.keyboard.insertText(source);
      await waitfortranslation(page, since);
    }
    const { records } = nativerecords("m.c", source);
    const want = expectedmarks(records);
    assert.ok(want.size > 0);
    const marks = await gutterlines(page);
    assert.deepEqual(new Map(marks.map((m) => [m.line, m.severity])), want, "gutter marks");
    for (const severity of ["error", "warning"]) {
      const lines = [...want].filter(([, s]) => s === severity).map(([line]) => line);
      assert.deepEqual(await lineswith(page, "source", `cm-marked-${severity}`), lines, `${severity} lines`);
      assert.equal(await page.locator(`#source .cm-underline-${severity}`).count(), lines.length, `${severity} underlines`);
    }
    // On hover: every message of the line, with the manual's words for it.
    for (const record of records.filter((r) => r.severity !== "note")) {
      const mark = marks.find((m) => m.line === record.line);
      assert.ok(mark.title.includes(`${record.severity}: ${record.message}`), mark.title);
      const why = explanation(record.message);
      assert.ok(why, `the manual explains ${record.message}`);
      assert.ok(mark.title.includes(why), `${mark.title} explains`);
      const underline = await page.locator(`#source .cm-line:nth-child(${record.line}) [class^="cm-underline"]`).getAttribute("title");
      assert.equal(underline, mark.title);
    }
  }
  // The keyboard: the caret on a marked line shows its messages beside the editor.
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  assert.match(await page.locator("#caretmessages").textContent(), /^Line 2: error: variable declaration pointless!/);
  await page.keyboard.press("ArrowUp");
  assert.equal(await page.locator("#caretmessages").textContent(), "");
  // The count of the messages (a live region) says what the records hold.
  const errors = nativerecords("m.c", failing).records.filter((r) => r.severity === "error").length;
  assert.equal(await page.locator("#count").textContent(), `${errors} errors`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("linked lines: a source line and its script lines light up together, both ways, by pointer and by caret", async () => {
  const page = await open(`#${fragment("m.c", warned)}`);
  const { lines } = nativerecords("m.c", warned);
  const scriptof = (source) => lines.flatMap((s, index) => (s === source ? [index + 1] : []));

  // Every script line wears its source line's band.
  const bands = (pane) =>
    page.evaluate((pane) => [...document.querySelectorAll(`#${pane} .cm-line`)].map((l) => /cm-band(\d)/.exec(l.className)?.[1] ?? null), pane);
  const sourcebands = await bands("source");
  const scriptbands = await bands("script");
  lines.forEach((source, index) => assert.equal(scriptbands[index], sourcebands[source - 1], `script line ${index + 1}`));
  assert.ok(new Set(scriptbands).size > 1, "more than one colour");

  // The caret, line by line down the source.
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+Home");
  for (let line = 1; line <= 9; line += 1) {
    if (line > 1) await page.keyboard.press("ArrowDown");
    await page.waitForFunction((n) => document.querySelectorAll("#source .cm-line")[n - 1].classList.contains("cm-linked"), line);
    assert.deepEqual(await lineswith(page, "script", "cm-linked"), scriptof(line), `source line ${line}`);
  }
  // The caret in the script: its source line.
  await page.click("#script .cm-content");
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");  // script line 2, "var a_ integer", from source line 4
  await page.waitForFunction(() => document.querySelectorAll("#source .cm-line")[3].classList.contains("cm-linked"));
  assert.deepEqual(await lineswith(page, "source", "cm-linked"), [lines[1]]);
  assert.deepEqual(await lineswith(page, "script", "cm-linked"), scriptof(lines[1]));

  // The pointer over a script line, then over a source line.
  await page.locator("#script .cm-line").nth(5).hover();  // "    a := 2", line 7
  await page.waitForFunction(() => document.querySelectorAll("#source .cm-line")[6].classList.contains("cm-linked"));
  assert.deepEqual(await lineswith(page, "source", "cm-linked"), [7]);
  await page.locator("#source .cm-line").nth(5).hover();  // "  if (a == 1) {"
  await page.waitForFunction(() => document.querySelectorAll("#script .cm-line")[4].classList.contains("cm-linked"));
  assert.deepEqual(await lineswith(page, "script", "cm-linked"), scriptof(6));

  // A source that fails has no map: nothing is linked to the old script.
  const since = await runs(page);
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type("}");
  await waitfortranslation(page, since);
  assert.deepEqual(await lineswith(page, "script", "cm-band"), []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("an underline lies under the columns its messages give, counted in bytes", async () => {
  // "é" is two bytes: the columns after it are one more than its characters.
  const source = "int a;\nvoid main()\n{\n  /* é */ int a;\n  a = 1;\n}\n";
  const { records } = nativerecords("cols.c", source);
  const record = records.find((r) => r.line === 4 && r.column > 0);
  assert.ok(record, "brelt gives the warning a column");
  const line = Buffer.from(source.split("\n")[3]);
  const want = line.subarray(record.column - 1, record.endColumn - 1).toString("utf8");
  const page = await open(`#${fragment("cols.c", source)}`);
  assert.equal(await page.locator("#source .cm-line:nth-child(4) [class^='cm-underline']").textContent(), want);
  await page.context().close();
});
