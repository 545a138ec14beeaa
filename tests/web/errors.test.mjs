// The error box: a modal dialogue of the page with the error's message as
// the Linux build gives it, OK focused, the key that submitted the line no
// answer to it, the stop sign seen also in forced colours, and the run's
// status the error's number.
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
    const errors = web.pageErrors(page);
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
    // The stop leaves the calls it came from behind without an error.
    assert.deepEqual(errors, []);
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
  await page.keyboard.press(' ');
  assert.equal(await web.waitForEnd(page), 106);
  await page.close();
});

// The stop sign as the screen shows it: its middle, against the box's
// colour at the corner of the sign's square, outside the octagon.
async function stopSignContrast(page) {
  const sign = await page.$('.console-stop-sign');
  const shot = await sign.screenshot({ encoding: 'base64' });
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + png;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const at = (x, y) => context.getImageData(x, y, 1, 1).data;
    const corner = at(0, 0);
    const middle = at(Math.floor(image.width / 2), Math.floor(image.height / 2));
    return Math.max(...[0, 1, 2].map((i) => Math.abs(corner[i] - middle[i])));
  }, shot);
}

for (const forced of ['none', 'active']) {
  test(`the stop sign stands out from the box with forced colours ${forced}`,
       { skip: web.chromiumOnly('forced colours are emulated through its protocol') }, async () => {
    const page = await browser.newPage();
    // Set through the protocol: puppeteer's own call does not know this feature.
    const session = await page.createCDPSession();
    await session.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: forced }] });
    await page.goto(server.url + 'quadsolve.html');
    assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), forced === 'active');
    await web.typeLines(page, ['0', '0', '0']);
    await page.waitForSelector('dialog[open]', { timeout: 10000 });
    const contrast = await stopSignContrast(page);
    assert.ok(contrast >= 96, `the sign's middle differs from the box by ${contrast} of 255`);
    await page.keyboard.press(' ');
    assert.equal(await web.waitForEnd(page), 200);
    await page.close();
  });
}
