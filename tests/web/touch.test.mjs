// A phone: the page at a phone's width with touch, the answers typed as a
// touch keyboard types them (text input events, no key codes), an input
// method's composed text, and Close tapped.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import * as web from './support.mjs';

web.skipUnlessReady();
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

async function openOnPhone() {
  const page = await browser.newPage();
  await page.emulate(KnownDevices['Pixel 5']);
  await page.evaluateOnNewDocument(() => {
    window.keyEvents = 0;
    addEventListener('keydown', () => ++window.keyEvents, true);
  });
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForRead(page);
  return page;
}

// Text as a touch keyboard gives it: one insertion of text, no key events.
async function touchType(page, text) {
  await page.keyboard.sendCharacter(text);
  assert.equal(await page.evaluate(() => window.keyEvents), 0);
}

test('a touch keyboard types the answers and their line ends', async () => {
  const page = await openOnPhone();
  await touchType(page, '1');
  await touchType(page, '\n');
  await web.waitForRead(page);
  await touchType(page, '-3\n');
  await web.waitForRead(page);
  await touchType(page, '2\n');
  await web.waitForText(page, 'The roots of this equation are   2.0000000000E+00   1.0000000000E+00');
  // At a phone's width the screen keeps a legible size and its rows wrap:
  // neither its frame nor the page scrolls sideways.
  const layout = await page.evaluate(() => {
    const frame = document.querySelector('.console-frame');
    return {
      fontSize: parseFloat(getComputedStyle(frame).fontSize),
      frameScrolls: frame.scrollWidth > frame.clientWidth,
      pageWidth: document.documentElement.scrollWidth,
      viewport: innerWidth,
    };
  });
  assert.ok(layout.fontSize >= 12, `font size ${layout.fontSize}`);
  assert.ok(!layout.frameScrolls);
  assert.ok(layout.pageWidth <= layout.viewport, `page ${layout.pageWidth} in ${layout.viewport}`);
  await page.tap('.console-close');
  assert.equal(await web.waitForEnd(page), 0);
  await page.close();
});

test('composed text counts once it is committed', async () => {
  const page = await openOnPhone();
  const session = await page.createCDPSession();
  await session.send('Input.imeSetComposition', { text: '7', selectionStart: 1, selectionEnd: 1 });
  assert.equal((await web.screenRows(page))[0], web.kFirstPrompt);
  await session.send('Input.insertText', { text: '7' });
  await web.waitForText(page, 'quadratic equation  7');
  await page.keyboard.press('Enter');
  await web.waitForText(page, 'Please enter the x term');
  assert.equal((await web.screenRows(page))[0], web.firstPromptWith('7'));
  await page.tap('.console-close');
  assert.equal(await web.waitForEnd(page), 255);
  await page.close();
});
