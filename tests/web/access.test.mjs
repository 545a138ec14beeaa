// The pages for a screen reader and the keyboard alone: axe-core finds no
// WCAG 2 A or AA violation at the prompt, at the verdict and with the error
// box up; the accessibility tree holds the dialogue once, in the screen's
// rows, and the live region tells each new line; the text box holds the
// answer being typed; the dialogue and Close work from the keyboard.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

async function violations(page) {
  if (!(await page.evaluate(() => typeof axe !== 'undefined'))) await page.evaluate(axeSource);
  const results = await page.evaluate(() => axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
  }));
  return results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('no violations at the prompt, at the verdict and with the box up', async () => {
  const page = await browser.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForRead(page);
  assert.deepEqual(await violations(page), [], 'at the prompt');
  await web.typeLines(page, ['1', '-3', '2']);
  await web.waitForText(page, 'roots');
  assert.deepEqual(await violations(page), [], 'at the verdict');

  await page.goto(server.url + 'quadsolve.html');
  await web.typeLines(page, ['0', '0', '0']);
  await page.waitForSelector('dialog[open]', { timeout: 10000 });
  assert.deepEqual(await violations(page), [], 'with the box up');
  await page.close();
});

test('the index page has no violations', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  assert.deepEqual(await violations(page), []);
  await page.close();
});

// The page's accessibility tree as a screen reader gets it: its texts in
// reading order, each marked if it stands in the live region or in a text
// box, and the text boxes by name with their values.
async function readTree(page) {
  const session = await page.createCDPSession();
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const texts = [];
  const boxes = {};
  (function walk(node, inLive, inBox) {
    if (!node) return;
    const role = node.role?.value;
    const live = (node.properties || []).some((p) => p.name === 'live' && p.value.value !== 'off');
    if (role === 'textbox') boxes[node.name?.value] = node.value?.value ?? '';
    if (role === 'StaticText' && !node.ignored) {
      texts.push({ text: node.name.value, live: inLive || live, box: inBox });
    }
    for (const id of node.childIds || []) walk(byId.get(id), inLive || live, inBox || role === 'textbox');
  })(nodes[0], false, false);
  return { texts, boxes };
}

// Records each line added to the live region, from the page's start.
function recordTold(page) {
  return page.evaluateOnNewDocument(() => {
    window.told = [];
    new MutationObserver((records) => {
      for (const record of records) {
        if (!record.target.closest || !record.target.closest('[aria-live]')) continue;
        for (const node of record.addedNodes) window.told.push(node.textContent);
      }
    }).observe(document, { childList: true, subtree: true });
  });
}

test('the dialogue is read once, in the rows; the live region tells each line and keeps the newest', async () => {
  const page = await browser.newPage();
  await recordTold(page);
  await page.goto(server.url + 'quadsolve.html');
  await web.typeLines(page, ['1', '-3', '2']);
  await web.waitForText(page, 'roots');
  await page.waitForFunction(() => window.told.length >= 7, { timeout: 10000 });
  const verdict = 'The roots of this equation are   2.0000000000E+00   1.0000000000E+00';
  assert.deepEqual(await page.evaluate(() => window.told), [
    web.kFirstPrompt, '1',
    'Please enter the x term of the quadratic equation', '-3',
    'Please enter the constant term of the quadratic equation', '2',
    verdict,
  ]);
  assert.equal(await page.$eval('[aria-live]', (region) => region.getAttribute('aria-live')), 'polite');

  const rows = web.transcript(await web.screenRows(page)).filter((row) => row !== '');
  const { texts } = await readTree(page);
  const read = texts.filter((t) => !t.live && !t.box).map((t) => t.text);
  // Each row once, in the screen's order, and nothing else of the dialogue.
  assert.deepEqual(read.filter((text) => /quadratic equation|roots/.test(text)), rows);
  // The live region's text has its blanks collapsed, as any paragraph's.
  assert.deepEqual(texts.filter((t) => t.live).map((t) => t.text), [verdict.replace(/ +/g, ' ')]);
  await page.close();
});

test('the text box holds the answer being typed until Enter', async () => {
  const page = await browser.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForRead(page);
  const answer = async () => (await readTree(page)).boxes['Your answer'];
  await page.keyboard.type('12');
  await web.waitForText(page, 'equation  12');
  assert.equal(await answer(), '12');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('5');
  await web.waitForText(page, 'equation  15');
  assert.equal(await answer(), '15');
  await page.keyboard.press('Enter');
  await web.waitForText(page, 'Please enter the x term');
  assert.equal(await answer(), '');
  assert.equal((await web.screenRows(page))[0], web.firstPromptWith('15'));
  await page.close();
});

test('the tab order is the link, the console, Close; typing on Close does nothing', async () => {
  const page = await browser.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.waitForRead(page);
  const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ||
                                            document.activeElement.textContent);
  await page.focus('nav a');
  const order = [await focused()];
  for (let i = 0; i < 2; ++i) {
    await page.keyboard.press('Tab');
    order.push(await focused());
  }
  assert.deepEqual(order, ['Both programs', 'Your answer', 'Close']);
  await page.keyboard.type('7');
  // Back to the console, the typing goes on: the 7 never reached it.
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(), 'Your answer');
  await page.keyboard.type('8');
  await page.waitForFunction(() => document.querySelector('.console-row').textContent.endsWith('8'),
                             { timeout: 10000 });
  assert.equal((await web.screenRows(page))[0], web.firstPromptWith('8'));
  await page.close();
});

test('the keyboard alone runs the dialogue, answers the box and reaches Close', async () => {
  const page = await browser.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.typeLines(page, ['0', '0', '0']);
  await page.waitForSelector('dialog[open]', { timeout: 10000 });
  await page.keyboard.press('Enter');
  assert.equal(await web.waitForEnd(page), 200);
  // Run again is focused: Enter starts the program, Tab then Shift+Tab
  // find Close.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
  await page.keyboard.press('Enter');
  await web.waitForRead(page);
  let name = '';
  for (let i = 0; i < 10 && name !== 'Close'; ++i) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    name = await page.evaluate(() => document.activeElement.textContent);
  }
  assert.equal(name, 'Close');
  await page.keyboard.press('Enter');
  assert.equal(await web.waitForEnd(page), 255);
  await page.close();
});
