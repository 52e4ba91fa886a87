// Installable and offline: the page served over http has a web manifest
// chromium finds installable, and after one visit it reloads and
// translates with the server gone; opened as a file it works as before.
//
//   node offline.test.mjs --page INDEX.HTML [--chromium PATH]
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";

import { fragment, open, options } from "./page.mjs";

const folder = path.dirname(path.resolve(options.page));
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".webmanifest": "application/manifest+json" };

// The page's folder over http on a free port of the loopback.
function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://here").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(folder, name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream", "cache-control": "no-cache" });
    response.end(fs.readFileSync(file));
  });
  server.keepAliveTimeout = 1;
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const translated = () => document.getElementById("status").textContent.startsWith("success");

test("over http the page installs, and with the network cut after one visit it reloads and translates", async () => {
  const server = await serve();
  const address = `http://127.0.0.1:${server.address().port}/`;
  const page = await open("", {}, null, () => true);
  await page.goto(`${address}#${fragment("away.c", "int far;\nvoid main()\n{\n  far = 1;\n}\n")}`);
  await page.waitForFunction(translated);
  await page.evaluate(() => navigator.serviceWorker.ready);

  const cdp = await page.context().newCDPSession(page);
  const manifest = await cdp.send("Page.getAppManifest");
  assert.deepEqual(manifest.errors, [], "the manifest parses");
  // (A test's browser context is a private one, where nothing installs.)
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  assert.deepEqual(installabilityErrors.filter((error) => error.errorId !== "in-incognito"), [], "chromium can install the page");

  // The network cut: the server is gone.
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  await page.reload();
  await page.waitForFunction(translated);
  assert.equal(await page.inputValue("#filename"), "away.c");
  assert.match(await page.locator("#script .cm-content").textContent(), /var far integer/);
  // An edit is translated too.
  await page.click("#source .cm-content");
  await page.keyboard.press("Control+Home");
  await page.keyboard.type("int near;\n");
  await page.waitForFunction(() => document.querySelector("#script .cm-content").textContent.includes("var near integer"));
  assert.deepEqual(page.errors.filter((error) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(error.message)), []);
  await page.context().close();
});

test("opened as a file the page asks for no manifest and no worker, and says nothing of them", async () => {
  const page = await open();
  assert.equal(await page.evaluate(() => document.querySelector("link[rel=manifest]")), null);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
