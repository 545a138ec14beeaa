// Loading a program's page wherever it is put: a server that types
// WebAssembly as plain bytes, the pages opened from disk, a page of no
// origin of its own; and a load that fails says why, in the console's
// place.
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser?.close(); });

// quadsolve answered 1, 2 and 1 to its end; the status of the run.
async function solveOnce(page) {
  await web.typeLines(page, ['1', '2', '1']);
  await page.waitForFunction(() => document.title.startsWith('(Inactive '), { timeout: 10000 });
  await page.click('.console-close');
  return web.waitForEnd(page);
}

// What the page shows once a load has failed.
async function failure(page) {
  await page.waitForSelector('#ended:not([hidden])', { timeout: 10000 });
  return page.evaluate(() => {
    const status = document.getElementById('status');
    const box = status.getBoundingClientRect();
    return {
      text: status.textContent,
      role: status.getAttribute('role'),
      console: document.getElementById('console').childElementCount,
      inView: box.top >= 0 && box.bottom <= innerHeight,
      again: !document.getElementById('again').hidden,
    };
  });
}

test('a server that types the WebAssembly as plain bytes', async () => {
  const server = await web.serve(web.site, { types: { '.wasm': 'application/octet-stream' } });
  const page = await browser.newPage();
  const errors = web.pageErrors(page);
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForText(page, web.kFirstPrompt);
  assert.equal(await solveOnce(page), 0);
  assert.ok(!server.requests.includes('/quadsolve.wasm.js'), 'the copy for the disk is not fetched');
  assert.deepEqual(errors, []);
  await page.close();
  await server.close();
});

test('a server whose policy forbids the page\'s own scripts: the program runs all the same', async () => {
  const server = await web.serve(web.site, { headers: { 'Content-Security-Policy': "script-src 'self' 'wasm-unsafe-eval'" } });
  const page = await browser.newPage();
  try {
    // The refusal is a console message in Chromium, a page error in Firefox.
    const isRefusal = (text) => /Content.Security.Policy/i.test(text);
    const errors = web.pageErrors(page);
    const messages = [];
    page.on('console', (message) => messages.push(message.text()));
    await page.goto(server.url + 'quadsolve.html');
    await web.waitForText(page, web.kFirstPrompt);
    assert.equal(await solveOnce(page), 0);
    assert.ok([...messages, ...errors].some(isRefusal), 'the script in the head was refused, so the test shows the fallback');
    assert.deepEqual(errors.filter((text) => !isRefusal(text)), []);
  } finally {
    await page.close();
    await server.close();
  }
});

test('the pages opened from disk: both programs run, titled with the address', async () => {
  const page = await browser.newPage();
  const errors = web.pageErrors(page);
  const index = pathToFileURL(join(web.site, 'index.html')).href;
  await page.goto(index);
  for (const program of ['quadsolve', 'timesdrill']) {
    await page.goto(index);
    await Promise.all([page.waitForNavigation(), page.click(`a[href="${program}.html"]`)]);
    await web.waitForRead(page);
    const address = pathToFileURL(join(web.site, `${program}.html`)).href;
    assert.equal(page.url(), address);
    assert.equal(await page.title(), web.runningTitle(address));
    if (program === 'quadsolve') assert.equal(await solveOnce(page), 0);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a page of no origin of its own runs, titled with its address', async () => {
  // A sandboxed page: its origin is opaque, its files are fetched across
  // origins and it has no service worker.
  const server = await web.serve(web.site, {
    headers: { 'Content-Security-Policy': 'sandbox allow-scripts', 'Access-Control-Allow-Origin': '*' },
  });
  const page = await browser.newPage();
  const errors = web.pageErrors(page);
  await page.goto(server.url + 'quadsolve.html?from=test#top');
  await web.waitForRead(page);
  assert.equal(await page.title(), web.runningTitle(server.url + 'quadsolve.html'));
  assert.deepEqual(errors, []);
  await page.close();
  await server.close();
});

// A load that fails names its cause and stands where the console was.
const kFailures = [
  {
    name: 'no network on a first visit',
    how: async (page, server) => {
      await page.setRequestInterception(true);
      page.on('request', (request) => (request.url().endsWith('.wasm')
        ? request.abort('internetdisconnected') : request.continue()));
      await page.goto(server.url + 'quadsolve.html');
    },
    message: /^The program could not be loaded: the server could not be reached\. The network is needed once, for the first visit/,
  },
  {
    name: 'a server that refuses the program',
    how: async (page, server) => {
      await page.setRequestInterception(true);
      page.on('request', (request) => (request.url().endsWith('.wasm')
        ? request.respond({ status: 403, body: 'no' }) : request.continue()));
      await page.goto(server.url + 'quadsolve.html');
    },
    message: /^The program could not be loaded: the server refused quadsolve\.wasm \(403/,
  },
  {
    name: 'a browser that reads no file of a page opened from disk',
    how: async (page, server, folder) => {
      // The site on disk without its copy of the program.
      cpSync(web.site, folder, { recursive: true });
      rmSync(join(folder, 'quadsolve.wasm.js'));
      await page.goto(pathToFileURL(join(folder, 'quadsolve.html')).href);
    },
    message: /^The program could not be loaded: this browser did not read quadsolve\.wasm\.js from the disk: it refuses the files of a page opened from disk/,
  },
];

const folders = mkdtempSync(join(tmpdir(), 'web-loading-'));
after(() => rmSync(folders, { recursive: true, force: true }));

for (const { name, how, message } of kFailures) {
  test(`the failure's message: ${name}`, async () => {
    const server = await web.serve();
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const folder = join(folders, name.replace(/\W+/g, '-'));
    mkdirSync(folder);
    await how(page, server, folder);
    const shown = await failure(page);
    assert.match(shown.text, message);
    assert.equal(shown.role, 'alert');
    assert.equal(shown.console, 0, 'no empty console above the message');
    assert.ok(shown.inView, 'the message is in view');
    assert.equal(shown.again, false);
    await context.close();
    await server.close();
  });
}
