// Any number of runs in one page: "Run again" a thousand times, each run
// answered and closed, and a finished run leaves nothing behind: the
// JavaScript heap and the WebAssembly memories after the thousandth run are
// within twice what they are after the tenth. The browser may keep an
// element of a finished console (the text box in its undo history, the
// button last clicked, a screen reader's tree): the test keeps each run's
// text box and Close button, and the run must not be reachable from them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

web.skipUnlessReady();
let server, browser;
before(async () => { server = await web.serve(); browser = await web.launch(); });
after(async () => { await browser?.close(); await server?.close(); });

// Keeps a weak reference to every WebAssembly memory the page's instances
// export, before any of its scripts run; only the test looks at them.
function trackMemories(page) {
  return page.evaluateOnNewDocument(() => {
    const memories = [];
    Object.defineProperty(globalThis, 'testMemories', { value: memories });
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = async function (...args) {
      const result = await instantiate.apply(this, args);
      const instance = result instanceof WebAssembly.Instance ? result : result.instance;
      for (const value of Object.values(instance.exports)) {
        if (value instanceof WebAssembly.Memory) memories.push(new WeakRef(value));
      }
      return result;
    };
  });
}

// Runs timesdrill count times in the page, from the prompt of a run to the
// prompt of the run after the last: the answer typed, Enter, Close on the
// inactive console, "Run again". Gives the first status that was not 0.
function runAgain(page, count) {
  return page.evaluate(async (count) => {
    const until = (what, check) => new Promise((done, fail) => {
      const start = performance.now();
      const poll = () => {
        if (check()) done();
        else if (performance.now() - start > 10000) fail(new Error(`no ${what} in 10 s`));
        else setTimeout(poll, 0);
      };
      poll();
    });
    const status = document.getElementById('status');
    const kept = globalThis.testKept || (globalThis.testKept = []);
    const ended = document.getElementById('ended');
    // The next run's prompt, or the reason there is none.
    const prompt = async (run) => {
      await until('prompt', () => document.querySelector('.console-cursor:not([hidden])') || !ended.hidden);
      return ended.hidden ? null : `run ${run}: ${status.textContent}`;
    };
    for (let run = 0; run < count; ++run) {
      const failed = await prompt(run + 1);
      if (failed) return failed;
      const input = document.querySelector('.console-input');
      input.focus();
      document.execCommand('insertText', false, '5');
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true }));
      await until('inactive console', () => document.title.startsWith('(Inactive '));
      const close = document.querySelector('.console-close');
      kept.push(input, close);
      close.click();
      await until('end', () => !ended.hidden);
      if (status.textContent !== 'Exit status 0') return `run ${run + 1}: ${status.textContent}`;
      document.getElementById('again').click();
    }
    return prompt(count + 1);
  }, count);
}

// The page's memory once garbage is collected: the JavaScript heap in use
// and the bytes of the WebAssembly memories still alive.
async function memory(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  const wasm = await page.evaluate(() => testMemories.map((memory) => memory.deref())
    .reduce((total, memory) => total + (memory ? memory.buffer.byteLength : 0), 0));
  return { heap: usedSize, wasm };
}

test('a thousand runs in one page, and nothing left of the finished ones', async () => {
  const page = await browser.newPage();
  const errors = web.pageErrors(page);
  await trackMemories(page);
  await page.goto(server.url + 'timesdrill.html');
  const cdp = await page.createCDPSession();
  const start = Date.now();
  assert.equal(await runAgain(page, 10), null);
  const afterTen = await memory(page, cdp);
  assert.equal(await runAgain(page, 990), null);
  const afterThousand = await memory(page, cdp);
  console.log(`1,000 runs in ${Date.now() - start} ms; after 10:`, afterTen, 'after 1,000:', afterThousand);
  assert.ok(afterTen.wasm > 0, 'the run at its prompt has its memory');
  assert.ok(afterThousand.heap <= 2 * afterTen.heap, 'JavaScript heap');
  assert.ok(afterThousand.wasm <= 2 * afterTen.wasm, 'WebAssembly memories');
  assert.deepEqual(errors, []);
  await page.close();
});
