// Narrow screens: on a phone held upright and at 320 CSS pixels (a page
// zoomed to 400 %), the console's text stays 12 pixels or more, nothing
// scrolls sideways and every character of every row is on screen, the rows
// wrapping at the edge; the cursor stands where the next character goes and
// its line stays in sight when a touch keyboard takes the lower part of the
// screen. Where 80 columns fit, each row stays on one line.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import * as web from './support.mjs';

web.skipUnlessReady();
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

const kVerdict = 'The roots of this equation are   2.0000000000E+00   1.0000000000E+00';
const kScreens = [
  ['320 CSS pixels', { width: 320, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
  ['360 CSS pixels', { width: 360, height: 740, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ['Pixel 5', KnownDevices['Pixel 5'].viewport],
  ['iPhone 13', KnownDevices['iPhone 13'].viewport],
];

// What the page shows that a reader could miss: sideways scroll, small
// text, and characters of rows outside the window.
function layout(page) {
  return page.evaluate(() => {
    const frame = document.querySelector('.console-frame');
    const width = document.documentElement.clientWidth;
    const outside = [];
    for (const [line, row] of [...document.querySelectorAll('.console-row')].entries()) {
      if (!row.firstChild) continue;
      const range = document.createRange();
      range.selectNodeContents(row);
      for (const rect of range.getClientRects()) {
        if (rect.width > 0 && (rect.left < 0 || rect.right > width + 0.5)) outside.push(`${line}: ${rect.left}..${rect.right}`);
      }
    }
    return {
      pageScrolls: document.documentElement.scrollWidth > width,
      frameScrolls: frame.scrollWidth > frame.clientWidth,
      fontSize: parseFloat(getComputedStyle(frame).fontSize),
      outside,
    };
  });
}

// The cursor's distance from the right edge of the last character typed.
function cursorOffset(page, line) {
  return page.evaluate((line) => {
    const row = document.querySelectorAll('.console-row')[line];
    const range = document.createRange();
    range.setStart(row.firstChild, row.textContent.trimEnd().length - 1);
    range.setEnd(row.firstChild, row.textContent.trimEnd().length);
    const last = [...range.getClientRects()].pop();
    const cursor = document.querySelector('.console-cursor').getBoundingClientRect();
    return { x: cursor.left - last.right, y: cursor.bottom - last.bottom };
  }, line);
}

for (const [name, viewport] of kScreens) {
  test(`${name}: every row on screen, legible, nothing sideways`, async () => {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(server.url + 'quadsolve.html');
    await web.waitForRead(page);
    assert.deepEqual(await layout(page), { pageScrolls: false, frameScrolls: false, fontSize: 12, outside: [] });

    // The prompt's row is wider than the screen: the cursor after the
    // answer stands on a later line of it, just after the answer.
    await page.keyboard.type('1');
    await page.waitForFunction(() => {
      const column = document.querySelector('.console-frame').dataset.cursorColumn;
      return Number(column) === document.querySelector('.console-row').textContent.trimEnd().length &&
        document.querySelector('.console-row').textContent.endsWith('1');
    }, { timeout: 10000, polling: 'mutation' });
    // The cursor is placed in the frame after the move: waited for.
    const besideAnswer = (offset) => Math.abs(offset.x) < 1 && Math.abs(offset.y) < 3;
    let offset = await cursorOffset(page, 0);
    for (const deadline = Date.now() + 10000; !besideAnswer(offset) && Date.now() < deadline;) {
      await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(drawn)));
      offset = await cursorOffset(page, 0);
    }
    assert.ok(besideAnswer(offset), JSON.stringify(offset));
    await page.keyboard.press('Enter');
    await web.typeLines(page, ['-3', '2']);
    await web.waitForText(page, kVerdict);
    const atVerdict = await layout(page);
    assert.equal(atVerdict.pageScrolls || atVerdict.frameScrolls, false);
    assert.deepEqual(atVerdict.outside, []);
    await page.close();
  });
}

// The cursor's input field lies within the visible part of the window.
const cursorInSight = () => {
  const rect = document.querySelector('.console-input').getBoundingClientRect();
  return rect.top >= 0 && rect.bottom <= visualViewport.height;
};

test('the cursor\'s line stays above a touch keyboard', async () => {
  const page = await browser.newPage();
  const phone = { width: 360, height: 740, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  await page.setViewport(phone);
  await page.goto(server.url + 'quadsolve.html');
  await web.typeLines(page, ['1']);
  // The keyboard comes up: the window shows the top 150 pixels.
  await page.setViewport({ ...phone, height: 150 });
  await page.waitForFunction(cursorInSight, { timeout: 10000, polling: 100 });
  // The next prompt, further down, is brought into sight too.
  await web.typeLines(page, ['-3']);
  await web.waitForRead(page);
  await page.waitForFunction(cursorInSight, { timeout: 10000, polling: 100 });
  await page.close();
});

test('where 80 columns fit, each row is one line and the text is larger', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForRead(page);
  await web.typeLines(page, ['1', '-3', '2']);
  await web.waitForText(page, kVerdict);
  const { lineHeights, fontSize } = await page.evaluate(() => ({
    lineHeights: [...new Set([...document.querySelectorAll('.console-row')].map((row) => row.getBoundingClientRect().height))],
    fontSize: parseFloat(getComputedStyle(document.querySelector('.console-frame')).fontSize),
  }));
  assert.equal(lineHeights.length, 1, String(lineHeights));
  assert.ok(Math.abs(lineHeights[0] - fontSize * 1.25) < 0.5, `${lineHeights[0]} for ${fontSize}px`);
  assert.ok(fontSize > 12);
  await page.close();
});
