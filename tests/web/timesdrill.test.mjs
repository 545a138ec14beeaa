// timesdrill in the page: the problem comes from the browser's local time
// of day, and the dialogue at a fixed clock reads as the Linux build's at
// the same clock (frozen there by faketime).
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
const native = process.env.TIMESDRILL_BIN;
// The clock library that freezes the Linux build's time of day.
const kFaketime = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1';
if (!native || !existsSync(kFaketime)) {
  console.log('SKIPPED: faketime or TIMESDRILL_BIN is missing: no Linux transcript to compare with');
  process.exit(web.kSkipped);
}
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

const pad = (n) => String(n).padStart(2, '0');

// Clock readings (hours, minutes, seconds, milliseconds) with an answer
// each: hundredths of 0, 25, 50 and 75, whose binary fractions faketime
// gives exactly; the last answer is the product itself, read from the page.
const kCases = [
  [9, 30, 0, 0, '5'],
  [0, 0, 0, 0, '0'],
  [23, 59, 59, 750, '123'],
  [12, 34, 56, 250, 'right'],
  [7, 5, 3, 500, 'right'],
];

test('the dialogue at a fixed clock reads as the Linux build writes it', async () => {
  for (const [hour, minute, second, milliseconds, given] of kCases) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await web.fixClock(page, hour, minute, second, milliseconds);
    await page.goto(server.url + 'timesdrill.html');
    await web.waitForRead(page);
    let answer = given;
    if (answer === 'right') {
      // The two factors are the first numbers on the screen.
      const numbers = (await web.screenRows(page)).join(' ').match(/\d+/g).map(Number);
      answer = String(numbers[0] * numbers[1]);
    }
    await web.typeLines(page, [answer]);
    await page.waitForFunction(() => document.title.startsWith('(Inactive '), { timeout: 10000 });
    const clock = `2024-01-15 ${pad(hour)}:${pad(minute)}:${pad(second)}` +
      (milliseconds ? `.${pad(milliseconds / 10)}` : '');
    const expected = web.nativeTranscript(native, [answer], { LD_PRELOAD: kFaketime, FAKETIME: clock, TZ: 'UTC' });
    assert.equal(expected.status, 0);
    assert.deepEqual(web.transcript(await web.screenRows(page)), expected.lines, clock);
    if (given === 'right') assert.ok(!expected.lines.some((line) => line.includes('wrong')), 'the right product is right');
    await context.close();
  }
});
