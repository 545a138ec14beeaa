// Offline and installable: after the first visit the service worker has
// the whole site, and a reload with the server gone and the network off
// runs both programs; the manifest names the app and its icons.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

test('a reload with the network gone runs the programs from the cache', async () => {
  const page = await browser.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForRead(page);
  // The worker has installed (the whole site cached) and controls the page.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
  await server.close();
  server = null;
  await page.setOfflineMode(true);

  await page.reload();
  await web.typeLines(page, ['1', '-3', '2']);
  await web.waitForText(page, 'The roots of this equation are   2.0000000000E+00   1.0000000000E+00');

  await page.click('nav a');
  await page.waitForSelector('a[href="timesdrill.html"]', { timeout: 10000 });
  await page.click('a[href="timesdrill.html"]');
  await web.waitForText(page, '_________');
  await web.typeLines(page, ['1']);
  await web.waitForText(page, 'The correct answer should be');
  await page.close();
});

test('the manifest makes the site an app with the programs\' icons',
     { skip: web.chromiumOnly('the manifest and installability are read through its protocol') }, async () => {
  const page = await browser.newPage();
  if (!server) server = await web.serve();
  await page.goto(server.url + 'timesdrill.html');
  const session = await page.createCDPSession();
  const { errors, data } = await session.send('Page.getAppManifest');
  assert.deepEqual(errors, []);
  const manifest = JSON.parse(data);
  assert.equal(manifest.display, 'standalone');
  assert.ok(manifest.icons.some((icon) => icon.src === 'timesdrill-256.png'));
  await page.evaluate(() => navigator.serviceWorker.ready);
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors.map((error) => error.errorId), []);
  for (const icon of manifest.icons) {
    const response = await page.goto(server.url + icon.src);
    assert.equal(response.status(), 200, icon.src);
  }
  await page.close();
});
