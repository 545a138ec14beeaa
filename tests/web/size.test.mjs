// Small: everything a program's page has the browser fetch, the service
// worker's copy of the site included, is at most 100 KiB once gzipped; the
// copy of a program that its page opened from disk reads counts apart, at
// most 100 KiB gzipped too.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { gzipSync } from 'node:zlib';
import * as web from './support.mjs';

web.skipUnlessReady();
const kLimit = 100 * 1024;
let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser?.close(); });

for (const program of ['timesdrill', 'quadsolve']) {
  test(`${program}: all the page loads is at most 100 KiB gzip`, async () => {
    const server = await web.serve();
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(server.url + `${program}.html`);
    await web.waitForRead(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const files = [...new Set(server.requests)].map((path) => (path.endsWith('/') ? path + 'index.html' : path));
    assert.ok(files.includes(`/${program}.wasm`) && files.includes('/sw.js'), files.join(' '));
    assert.ok(!files.includes(`/${program}.wasm.js`), 'the copy for the page opened from disk is not fetched');
    let total = 0;
    for (const file of files) total += gzipSync(readFileSync(join(web.site, file)), { level: 9 }).length;
    console.log(`${program}: ${files.length} files, ${total} bytes gzip`);
    assert.ok(total <= kLimit, `${total} bytes gzip`);
    await context.close();
    await server.close();
  });
}

for (const program of ['timesdrill', 'quadsolve']) {
  test(`${program}: the copy for the page opened from disk is at most 100 KiB gzip`, () => {
    const size = gzipSync(readFileSync(join(web.site, `${program}.wasm.js`)), { level: 9 }).length;
    console.log(`${program}.wasm.js: ${size} bytes gzip`);
    assert.ok(size <= kLimit, `${size} bytes gzip`);
  });
}
