// An update on a plain school server: the site's files are a month old and
// the server sends only their dates (Last-Modified, no Cache-Control), so
// the browser's own cache counts old copies fresh for days. After a new
// version replaces the site, the visit after the one that found it runs the
// new version, and no visit ever runs files of two versions together.
import assert from 'node:assert/strict';
import { cpSync, createReadStream, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync,
  utimesSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
const kDay = 24 * 60 * 60 * 1000;
const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

const folder = mkdtempSync(join(tmpdir(), 'web-update-'));
// The site's version 1 and 2, each of its files marked with the version
// it belongs to, so that a page tells which version each file came from;
// in version 2 the verdict reads differently and the worker's cache has a
// name of its own.
let newVersion;
function prepare(mark, age) {
  const out = join(folder, `v${mark}`);
  cpSync(web.site, out, { recursive: true });
  const edit = (name, change) => writeFileSync(join(out, name), change(readFileSync(join(out, name))));
  edit('timesdrill.html', (text) => String(text).replace('<head>', `<head>\n<meta name="site-mark" content="${mark}">`));
  edit('timesdrill.js', (text) => `${text}\nglobalThis.siteMarkProgram = ${mark};\n`);
  edit('program.js', (text) => `${text}\nglobalThis.siteMarkPage = ${mark};\n`);
  edit('style.css', (text) => `${text}\n:root { --site-mark: ${mark}; }\n`);
  if (mark === 2) {
    edit('timesdrill.wasm', (bytes) => {
      const at = bytes.indexOf('The correct answer should be');
      assert.ok(at >= 0, 'the verdict is in the WebAssembly');
      bytes.write('The correct answer SHOULD be', at);
      return bytes;
    });
    edit('sw.js', (text) => String(text).replace(/([0-9a-f]{16})';/, (all, version) => {
      newVersion = [...version].reverse().join('');
      return `${newVersion}';`;
    }));
    assert.ok(newVersion, 'the worker names its version');
  }
  const date = new Date(Date.now() - age);
  for (const name of readdirSync(out)) utimesSync(join(out, name), date, date);
  return out;
}

// A static server as simple as a school's: each file with its type and its
// date, nothing about caching. What it serves is the folder in root.
let root;
const server = createServer((request, response) => {
  let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  if (path.endsWith('/')) path += 'index.html';
  const file = join(root, path);
  if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
    'Last-Modified': statSync(file).mtime.toUTCString(),
  });
  createReadStream(file).pipe(response);
});
let url, browser;
before(async () => {
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  url = `http://127.0.0.1:${server.address().port}/`;
  browser = await web.launch();
});
after(async () => {
  await browser?.close();
  await new Promise((done) => { server.closeAllConnections(); server.close(done); });
  rmSync(folder, { recursive: true, force: true });
});

// What the open page runs: the version of its document, style sheet, page
// script, program script and, from the verdict, its WebAssembly.
async function versionsOf(page) {
  return page.evaluate(() => ({
    page: Number(document.querySelector('meta[name="site-mark"]').content),
    style: Number(getComputedStyle(document.documentElement).getPropertyValue('--site-mark')),
    pageScript: globalThis.siteMarkPage,
    programScript: globalThis.siteMarkProgram,
  }));
}
async function verdictVersion(page) {
  await web.typeLines(page, ['5']);
  await web.waitForText(page, 'The correct answer');
  const rows = (await web.screenRows(page)).join('\n');
  return rows.includes('The correct answer SHOULD be') ? 2 : 1;
}
// The version of the files the open page fetches now.
function versionOfFetches(page) {
  return page.evaluate(async () => {
    const script = await (await fetch('timesdrill.js')).text();
    const program = new TextDecoder('latin1').decode(await (await fetch('timesdrill.wasm')).arrayBuffer());
    return {
      programScript: Number(/siteMarkProgram = (\d)/.exec(script)[1]),
      program: program.includes('The correct answer SHOULD be') ? 2 : 1,
    };
  });
}

// One visit: the program's page opened in a fresh tab and run to its
// verdict; every file of it is of one version, which is given.
async function visit(context, whileOpen) {
  const page = await context.newPage();
  await web.fixClock(page, 9, 30, 0, 0);
  await page.goto(url + 'timesdrill.html');
  await web.waitForRead(page);
  const loaded = await versionsOf(page);
  const version = loaded.page;
  assert.deepEqual(loaded, { page: version, style: version, pageScript: version, programScript: version });
  if (whileOpen) await whileOpen(page);
  assert.equal(await verdictVersion(page), version, 'the WebAssembly is of the page\'s version');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.close();
  return version;
}

// Waits until the worker of version 2 has its cache and controls the site.
function waitForNewWorker(page) {
  return page.waitForFunction(async (version) => {
    const registration = await navigator.serviceWorker.getRegistration();
    const names = await caches.keys();
    return registration && !registration.installing && !registration.waiting &&
      registration.active?.state === 'activated' && names.some((name) => name.endsWith(version));
  }, { timeout: 20000, polling: 100 }, newVersion);
}

test('the visit after the one that found a new version runs it, each visit one version whole', async () => {
  const first = prepare(1, 31 * kDay);
  const second = prepare(2, 30 * kDay);
  const context = await browser.createBrowserContext();
  root = first;
  assert.equal(await visit(context), 1);
  assert.equal(await visit(context), 1);

  // The site is replaced. The visit that finds the new version keeps to the
  // version it opened with, also for what it fetches once the new worker
  // has taken over.
  root = second;
  await visit(context, async (page) => {
    await waitForNewWorker(page);
    const version = (await versionsOf(page)).page;
    assert.deepEqual(await versionOfFetches(page), { programScript: version, program: version });
  });

  assert.equal(await visit(context), 2, 'the visit after the one that found the new version');
  assert.equal(await visit(context), 2);
  // No page of version 1 is open: its cache is gone.
  const page = await context.newPage();
  await page.goto(url + 'index.html');
  await page.waitForFunction(async () => (await caches.keys()).length === 2, { timeout: 10000, polling: 100 });
  await context.close();
});
