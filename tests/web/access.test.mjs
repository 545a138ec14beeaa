// The pages for a screen reader and the keyboard alone: axe-core finds no
// WCAG 2 A or AA violation at the prompt, at the verdict and with the error
// box up; each new line of the dialogue reaches the live region; the
// dialogue and Close work from the keyboard.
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

const spoken = (page) => page.$$eval('[aria-live] p', (lines) => lines.map((line) => line.textContent));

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

test('each prompt, each answer and the verdict are told to the live region once', async () => {
  const page = await browser.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.typeLines(page, ['1', '-3', '2']);
  await web.waitForText(page, 'roots');
  await page.waitForFunction(() => document.querySelectorAll('[aria-live] p').length >= 7, { timeout: 10000 });
  assert.deepEqual(await spoken(page), [
    web.kFirstPrompt, '1',
    'Please enter the x term of the quadratic equation', '-3',
    'Please enter the constant term of the quadratic equation', '2',
    'The roots of this equation are   2.0000000000E+00   1.0000000000E+00',
  ]);
  assert.equal(await page.$eval('[aria-live]', (region) => region.getAttribute('aria-live')), 'polite');
  // The screen's text is in the accessibility tree as the page shows it.
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const texts = [];
  (function walk(node) { if (node.name) texts.push(node.name); (node.children || []).forEach(walk); })(tree);
  assert.ok(texts.some((text) => text.includes('The roots of this equation are')));
  assert.ok(texts.some((text) => text.includes('quadratic equation  -3')));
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
