// Takes the README's pictures of the two pages in headless Chromium:
//   WEB_SITE=build-web/site node tests/web/screenshots.mjs docs
import { resolve } from 'node:path';
import * as web from './support.mjs';

web.skipUnlessReady();
const folder = resolve(process.argv[2] || 'docs');
const server = await web.serve();
const browser = await web.launch();
const page = await browser.newPage();
await page.setViewport({ width: 1000, height: 640 });

await web.fixClock(page, 9, 30, 0, 0);
await page.goto(server.url + 'timesdrill.html');
await web.waitForRead(page);
await page.keyboard.type('1152');
await page.screenshot({ path: `${folder}/timesdrill-page.png`, fullPage: true });

await page.goto(server.url + 'quadsolve.html');
await web.typeLines(page, ['1', '-3', '2']);
await web.waitForText(page, 'roots');
await page.screenshot({ path: `${folder}/quadsolve-page.png`, fullPage: true });

await browser.close();
await server.close();
