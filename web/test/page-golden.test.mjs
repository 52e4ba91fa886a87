// The golden cases through the page itself, not only its module: each source
// that needs no file system is opened as a file (the valid UTF-8 ones are
// also typed in), and the page must show the expected status and messages,
// name the expected output and download the expected script byte for byte,
// or offer no download when brelt writes none.
//
//   node page-golden.test.mjs --page INDEX.HTML --golden GOLDEN-DIR --core BRELT-CORE.WASM [--chromium PATH]
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { loadcore } from "../src/core.js";
import { goldencases } from "./golden-cases.mjs";
import { download, open, openfile, options, runs, samemessages, statustext, waitfortranslation } from "./page.mjs";

const strict = new TextDecoder("utf-8", { fatal: true });
const typable = (bytes) => {
  try {
    return !strict.decode(bytes).includes("\r");
  } catch {
    return false;
  }
};

async function check(page, run, how) {
  const label = `${run.name} (${how})`;
  assert.equal(await page.locator("#result").getAttribute("data-status"), String(run.status), `${label}: status`);
  assert.match(await statustext(page), new RegExp(`\\(status ${run.status}\\)$`), label);
  await samemessages(assert, page, run);
  if (run.script === null) {
    assert.ok(await page.locator("#download").isDisabled(), `${label}: nothing to download`);
    return;
  }
  await page.waitForFunction((want) => document.getElementById("outname").textContent.endsWith(` writes ${want}`), run.output);
  const saved = await download(page);
  assert.equal(saved.name, path.basename(run.output), `${label}: download name`);
  assert.deepEqual(saved.bytes, run.script, `${label}: script`);
}

async function rungolden(core) {
  const cases = goldencases(options.golden, (name) => core.outname(name)).filter((run) => !run.skip);
  // A few pages side by side, each taking every fourth case.
  const lanes = 4;
  await Promise.all(
    Array.from({ length: lanes }, async (_, lane) => {
      const page = await open();
      for (const run of cases.filter((_, index) => index % lanes === lane)) {
        await openfile(page, path.basename(run.source), run.bytes);
        if (path.basename(run.source) !== run.source) await page.fill("#filename", run.source);
        await check(page, run, "opened");
        // Typed in: only a source the keyboard can give, and one that is not
        // already there (replacing a source with itself changes nothing).
        if (!typable(run.bytes) || run.bytes.length === 0) continue;
        const since = await runs(page);
        await page.click("#source .cm-content");
        await page.keyboard.press("Control+A");
        await page.keyboard.press("Backspace");
        await page.keyboard.insertText(run.bytes.toString("utf8"));
        await waitfortranslation(page, since);
        await check(page, run, "typed");
      }
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }),
  );
  return cases.length;
}

test("every golden case that needs no file system, through the page", async () => {
  // The module under Node only picks the cases (it gives brelt's output names).
  const core = await loadcore(fs.readFileSync(path.resolve(options.core)));
  const count = await rungolden(core);
  assert.ok(count > 0, "no runnable case");
  console.log(`${count} golden cases through the page`);
});
