// The error box: a modal dialogue of the page with the error's message as
// the Linux build gives it, OK focused, the key that submitted the line no
// answer to it, and the run's status the error's number.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
const native = process.env.QUADSOLVE_BIN;
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

const kCases = [
  { answers: ['1', 'abc'], status: 106 },   // a number that is no number
  { answers: ['0', '0', '0'], status: 200 },  // the division by a zero x square term
];

for (const { answers, status } of kCases) {
  test(`error ${status}: the box, its answer and the status`, async () => {
    const page = await browser.newPage();
    await page.goto(server.url + 'quadsolve.html');
    await web.typeLines(page, answers);
    await page.waitForSelector('dialog[open]', { timeout: 10000 });
    const box = await page.$eval('dialog[open]', (dialog) => ({
      role: dialog.getAttribute('role'),
      modal: dialog.matches(':modal'),
      text: dialog.querySelector('p').textContent,
      buttons: [...dialog.querySelectorAll('button')].map((button) => button.textContent),
      focused: document.activeElement.textContent,
      stopSign: !!dialog.querySelector('[role=img][aria-label=Stop]'),
    }));
    assert.equal(box.role, 'alertdialog');
    assert.ok(box.modal);
    assert.match(box.text, new RegExp(`^Runtime error ${status} at [0-9A-F]{4}:[0-9A-F]{4}\\.$`));
    if (native) assert.equal(box.text, web.nativeTranscript(native, answers).errors);
    assert.deepEqual(box.buttons, ['OK']);
    assert.equal(box.focused, 'OK');
    assert.ok(box.stopSign);

    // The console behind the box takes nothing; a fresh Enter answers it.
    await page.keyboard.type('5');
    assert.ok(!(await web.screenRows(page)).join('').includes('5'));
    await page.keyboard.press('Enter');
    assert.equal(await web.waitForEnd(page), status);
    await page.close();
  });
}

test('the box opened by Enter stays until a key pressed afresh answers it', async () => {
  const page = await browser.newPage();
  await page.goto(server.url + 'quadsolve.html');
  await web.typeLines(page, ['1']);
  await page.keyboard.type('x');
  // Enter goes down and the box opens; it is still held when the box is up.
  await page.keyboard.down('Enter');
  await page.waitForSelector('dialog[open]', { timeout: 10000 });
  await page.keyboard.down('Enter');
  await page.keyboard.up('Enter');
  assert.equal(await page.$eval('dialog', (dialog) => dialog.open), true);
  await page.keyboard.press('Space');
  assert.equal(await web.waitForEnd(page), 106);
  await page.close();
});
