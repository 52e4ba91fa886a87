// Never a stale script: a Download click or Ctrl+S at any moment after an
// edit, a paste or Open file saves the translation of the source on screen
// at the moment the file is saved, under its own name, or nothing (the
// button is disabled while the source translates; Ctrl+S waits for the
// result). Each save is caught in the page as it happens, with the source
// and the file name on screen then, and compared with the native brelt.
//
//   node download.test.mjs --page INDEX.HTML --brelt BRELT [--chromium PATH]
import assert from "node:assert/strict";
import crypto from "node:crypto";
import { test } from "node:test";

import { native, open, paste, runs, waitfortranslation } from "./page.mjs";

// In the page: every download it starts, with the file name and a digest of
// the editor's source at that moment, and a digest of the saved bytes.
function catchsaves(context) {
  return context.addInitScript(() => {
    const blobs = new Map();
    const made = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = made.call(URL, blob);
      blobs.set(url, blob);
      return url;
    };
    window.saves = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (this.download) {
        // The editor's own view, found from its content element.
        const view = document.querySelector("#source .cm-content").cmTile?.root?.view;
        if (!view) throw new Error("the test cannot find the source editor");
        const digest = async (bytes) => [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))].map((b) => b.toString(16).padStart(2, "0")).join("");
        const save = { name: this.download, filename: document.getElementById("filename").value };
        window.saves.push(save);
        save.source = digest(new TextEncoder().encode(view.state.doc.toString()));
        save.script = blobs.get(this.href).arrayBuffer().then(digest);
      }
      return click.call(this);
    };
  });
}

const takesaves = (page) =>
  page.evaluate(async () => {
    const saves = window.saves.splice(0);
    for (const save of saves) [save.source, save.script] = await Promise.all([save.source, save.script]);
    return saves;
  });

const digest = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// The sources a trial may find on screen (the one before its change and the
// one after), by digest, and the native brelt's script for each, once.
const known = new Map();
const translations = new Map();
function expected(filename, sourcedigest) {
  const source = known.get(sourcedigest);
  assert.ok(source !== undefined, "a save of a source the test never made");
  const key = `${filename}\n${sourcedigest}`;
  if (!translations.has(key)) {
    const run = native(filename, Buffer.from(source));
    translations.set(key, { name: filename.replace(/\.c$/, "") + ".qsc", script: run.script && digest(run.script) });
  }
  return translations.get(key);
}

function checksaves(saves, what) {
  for (const save of saves) {
    const want = expected(save.filename, save.source);
    assert.ok(want.script !== null, `${what}: a save of a source with no script`);
    assert.equal(save.name, want.name, `${what}: the saved name`);
    assert.equal(save.script, want.script, `${what}: the saved bytes are the script of the source on screen`);
  }
}

// The source on screen as the test made it.
let onscreen = "";
function made(source) {
  known.clear();
  known.set(digest(onscreen), onscreen);
  known.set(digest(source), source);
  onscreen = source;
}

const program = (name, filler = "") => `int ${name};\n${filler}void main()\n{\n  ${name} = 1;\n}\n`;
// About 10 MB of declarations, each its own name.
const filler = Array.from({ length: 820000 }, (_, n) => `int a${n};\n`).join("");

const settle = async (page, since) => {
  await waitfortranslation(page, since);
  await page.waitForFunction(() => !document.getElementById("download").disabled || document.getElementById("result").dataset.status !== "0");
};

// The changes a trial makes: each gives a source whose script differs from
// the one before.
const changes = {
  async edit(page, trial) {
    // A letter typed into the first declared name.
    const letter = String.fromCharCode(97 + (trial % 26));
    const at = onscreen.indexOf(";");
    made(onscreen.slice(0, at) + letter + onscreen.slice(at));
    await page.evaluate(() => document.querySelector("#source .cm-content").focus());
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("End");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type(letter);
  },
  async paste(page, trial, big) {
    const text = program(`p${trial}`, big ? filler : "");
    made(text);
    await paste(page, text);
  },
  async open(page, trial, big) {
    const name = `file${trial}.c`;
    const text = program(`o${trial}`, big ? filler : "");
    made(text);
    await page.setInputFiles("#openfile", { name, mimeType: "text/plain", buffer: Buffer.from(text) });
  },
};

async function trials(page, big, moments) {
  let trial = 0;
  for (const [kind, change] of Object.entries(changes)) {
    for (const how of ["click", "Ctrl+S"]) {
      for (const moment of moments) {
        trial += 1;
        const what = `${big ? "10 MB" : "small"} ${kind}, ${how} after ${moment} ms`;
        const since = await runs(page);
        await change(page, trial, big);
        if (moment > 0) await page.waitForTimeout(moment);
        if (how === "click") await page.evaluate(() => document.getElementById("download").click());
        else await page.keyboard.press("Control+s");
        await settle(page, since);
        const saves = await takesaves(page);
        checksaves(saves, what);
        if (how === "Ctrl+S") assert.equal(saves.length, 1, `${what}: Ctrl+S saves once the result is shown`);
        else assert.ok(saves.length <= 1, what);
        // Once shown, the button saves the same.
        await page.evaluate(() => document.getElementById("download").click());
        const after = await takesaves(page);
        assert.equal(after.length, 1, `${what}: the button saves once the result is shown`);
        checksaves(after, `${what}, then the button`);
      }
    }
  }
}

test("a save at any moment after an edit, a paste or Open file is the script of the source on screen", async () => {
  const page = await open("", {}, catchsaves);
  await changes.paste(page, 0, false);
  await settle(page, 0);
  await takesaves(page);
  await trials(page, false, [0, 10, 40, 80, 115, 125, 150, 300]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the same with 10 MB sources", async () => {
  const page = await open("", {}, catchsaves);
  await changes.paste(page, 0, true);
  await settle(page, 0);
  await takesaves(page);
  await trials(page, true, [0, 100, 400]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
