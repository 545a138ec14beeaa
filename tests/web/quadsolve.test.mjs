// quadsolve in the page: the whole dialogue typed with real key events, its
// transcript the Linux build's for the same answers, the title before and
// after the verdict, the ends by Close and by Ctrl+C, and a page left
// during the run and come back to.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
const native = process.env.QUADSOLVE_BIN;
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

// A page of its own, whose uncaught errors fail the test at its close.
async function open() {
  const page = await browser.newPage();
  const errors = web.pageErrors(page);
  const close = page.close.bind(page);
  page.close = async () => {
    assert.deepEqual(errors, [], 'uncaught errors in the page');
    await close();
  };
  await page.goto(server.url + 'quadsolve.html');
  return page;
}

// Coefficients as typed: the 16-bit wrap of a large one, a double root, no
// real root, and roots of both signs.
const kAnswers = [
  ['1', '-3', '2'],
  ['2', '4', '2'],
  ['1', '2', '3'],
  ['40000', '1', '1'],
  ['32768', '0', '-1'],
  ['1', '65535', '0'],
  ['3', '-7', '-6'],
  ['1', '-2000', '1'],
  ['100', '3', '-50000'],
  ['  -1', '0', '+4'],
];

test('each dialogue reads as the Linux build writes it', { skip: !native && 'QUADSOLVE_BIN is not set' }, async () => {
  const page = await open();
  for (const answers of kAnswers) {
    await page.goto(server.url + 'quadsolve.html');
    await web.typeLines(page, answers);
    await web.waitForText(page, 'root');
    const expected = web.nativeTranscript(native, answers);
    assert.equal(expected.status, 0);
    assert.deepEqual(web.transcript(await web.screenRows(page)), expected.lines, answers.join(' '));
  }
  await page.close();
});

test('the title is the address during the run and marks the console inactive after the verdict', async () => {
  const page = await open();
  const address = server.url + 'quadsolve.html';
  await web.waitForRead(page);
  assert.equal(await page.title(), web.runningTitle(address));
  await web.typeLines(page, ['1', '-3', '2']);
  await page.waitForFunction((wanted) => document.title === wanted, { timeout: 10000 },
                             `(Inactive ${web.runningTitle(address)})`);
  // The inactive console takes no typing: the screen stays as it is.
  const rows = await web.screenRows(page);
  await page.keyboard.type('9');
  assert.equal(await page.$eval('textarea', (input) => input.value), '', 'the answer text box');
  await page.keyboard.press('Enter');
  assert.deepEqual(await web.screenRows(page), rows);
  await page.click('.console-close');
  assert.equal(await web.waitForEnd(page), 0);
  await page.close();
});

test('Close during the run and Ctrl+C then Close end it with 255; a run again starts afresh', async () => {
  const page = await open();
  await web.typeLines(page, ['7']);
  await page.click('.console-close');
  assert.equal(await web.waitForEnd(page), 255);
  assert.equal(await page.$('.console-row'), null, 'the closed console is gone');

  await page.click('#again');
  await web.waitForText(page, 'x square term');
  const rows = web.transcript(await web.screenRows(page));
  assert.deepEqual(rows, [web.kFirstPrompt]);
  await web.waitForRead(page);
  await page.keyboard.type('12');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  // The break ends the run as its end does: the console stays, inactive,
  // until it is closed.
  await page.waitForFunction(() => document.title.startsWith('(Inactive '), { timeout: 10000 });
  assert.deepEqual(web.transcript(await web.screenRows(page)),
                   [web.firstPromptWith('12')]);
  await page.click('.console-close');
  assert.equal(await web.waitForEnd(page), 255);
  await page.close();
});

test('Ctrl+C with text selected copies it and goes on', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForRead(page);
  // Selects the first word of the prompt, as a double click does.
  await page.evaluate(() => {
    const text = document.querySelector('.console-row').firstChild;
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 6);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  // The copy is watched for before the key is pressed, so it cannot be missed.
  await page.evaluate(() => {
    document.addEventListener('copy', () => { window.copiedText = String(getSelection()); },
                              { once: true });
  });
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => window.copiedText !== undefined, { timeout: 10000 });
  assert.equal(await page.evaluate(() => window.copiedText), 'Please');
  // The run goes on: a click on the screen gives the typing back.
  await page.evaluate(() => getSelection().removeAllRanges());
  await page.click('.console-screen');
  await web.typeLines(page, ['1', '-3', '2']);
  await web.waitForText(page, 'The roots of this equation are');
  assert.equal(await page.$eval('#ended', (ended) => ended.hidden), true);
  await context.close();
});

test('Backspace takes back a typed character before Enter', async () => {
  const page = await open();
  await web.waitForRead(page);
  await page.keyboard.type('19');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  await web.typeLines(page, ['-3', '2']);
  await web.waitForText(page, 'root');
  const rows = await web.screenRows(page);
  assert.equal(rows[0], web.firstPromptWith('1'));
  assert.match(rows[3], /^The roots of this equation are {3}2\.0000000000E\+00 {3}1\.0000000000E\+00$/);
  await page.close();
});

test('Back to the page left during the run finds the same run going on', async () => {
  const page = await browser.newPage();
  const errors = web.pageErrors(page);
  await page.evaluateOnNewDocument(() => {
    addEventListener('pageshow', (event) => { window.cameBack = event.persisted; });
  });
  await page.goto(server.url + 'quadsolve.html');
  await web.typeLines(page, ['1']);
  await Promise.all([page.waitForNavigation(), page.click('nav a')]);
  if (web.isFirefox) {
    // puppeteer's goBack over BiDi waits for a load that a page kept by the
    // browser never has: the page is asked to go back itself.
    await page.evaluate(() => history.back());
    await page.waitForFunction(() => location.pathname.endsWith('/quadsolve.html'), { timeout: 10000 });
  } else {
    await page.goBack();
  }
  // The browser kept the page: it is the same document, shown again.
  assert.equal(await page.evaluate(() => window.cameBack), true);
  await web.typeLines(page, ['-3', '2']);
  await web.waitForText(page, 'The roots of this equation are   2.0000000000E+00   1.0000000000E+00');
  await page.click('.console-close');
  assert.equal(await web.waitForEnd(page), 0);
  assert.deepEqual(errors, []);
  await page.close();
});
