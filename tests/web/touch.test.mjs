// A phone: the page at a phone's width with touch, the answers typed as a
// touch keyboard types them (text input events, no key codes), an input
// method's composed text, an autocorrection, a long paste, and Close tapped.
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

// An autocorrection replaces what it corrects: as the text field's own edit
// of its selected text, and as a replacement the page is told of after it.
const kReplacements = [
  ['inserted over the selection', async (page) => {
    await page.$eval('textarea', (input) => input.setSelectionRange(0, input.value.length));
    const session = await page.createCDPSession();
    await session.send('Input.insertText', { text: '124' });
    await session.detach();
  }],
  ['told by an input event', (page) => page.$eval('textarea', (input) => {
    input.value = '124';
    input.dispatchEvent(new InputEvent('input', { inputType: 'insertReplacementText', data: '124' }));
  })],
];

for (const [name, replace] of kReplacements) {
  test(`an autocorrection replaces the answer: ${name}`, async () => {
    const page = await openOnPhone();
    await touchType(page, '123');
    await web.waitForText(page, 'equation  123');
    await replace(page);
    await web.waitForText(page, 'equation  124');
    await touchType(page, '\n');
    await web.waitForText(page, 'Please enter the x term');
    assert.equal((await web.screenRows(page))[0], web.firstPromptWith('124'));
    await page.tap('.console-close');
    assert.equal(await web.waitForEnd(page), 255);
    await page.close();
  });
}

// A paste longer than a line keeps the line's first 126 characters, the
// echo as the screen's rows wrap it, however long the paste.
for (const length of [200, 100000, 1000000]) {
  test(`a paste of ${length} characters keeps its first 126`, async () => {
    const page = await openOnPhone();
    const errors = web.pageErrors(page);
    const text = '1234567890'.repeat(length / 10);
    const session = await page.createCDPSession();
    await session.send('Input.insertText', { text });
    await session.detach();
    const wanted = web.firstPromptWith(text.slice(0, 126));
    await page.waitForFunction((count) => [...document.querySelectorAll('.console-row')]
      .map((row) => row.textContent).join('').length >= count, { timeout: 10000 }, wanted.length);
    assert.equal(web.transcript(await web.screenRows(page)).join(''), wanted);
    assert.equal(await page.$eval('textarea', (input) => input.value), text.slice(0, 126));
    assert.deepEqual(errors, []);
    await page.tap('.console-close');
    assert.equal(await web.waitForEnd(page), 255);
    await page.close();
  });
}
