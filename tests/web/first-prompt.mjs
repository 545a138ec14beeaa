// Measures how soon each program's first prompt shows in headless Chromium:
// from the start of the navigation, and after the page's load event, for
// first visits (a fresh profile each) and repeat visits. Not part of the
// suite; run it with WEB_SITE naming a built site:
//   WEB_SITE=build-web/site node tests/web/first-prompt.mjs
import * as web from './support.mjs';

web.skipUnlessReady();
const kRuns = 15;
const server = await web.serve();
const browser = await web.launch();

// Notes the moment the first row of the screen gets text.
function notePrompt() {
  new MutationObserver((changes, observer) => {
    const row = document.querySelector('.console-row');
    if (row && row.textContent !== '') {
      window.promptAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function visit(page, program) {
  await page.goto(server.url + `${program}.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.promptAt !== undefined, { timeout: 10000 });
  return page.evaluate(() => ({
    prompt: window.promptAt,
    load: performance.getEntriesByType('navigation')[0].loadEventStart,
  }));
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
for (const program of ['timesdrill', 'quadsolve']) {
  for (const kind of ['first visit', 'repeat visit']) {
    const prompts = [], afterLoad = [];
    let context = await browser.createBrowserContext();
    let page = await context.newPage();
    await page.evaluateOnNewDocument(notePrompt);
    if (kind === 'repeat visit') await visit(page, program);
    for (let i = 0; i < kRuns; ++i) {
      if (kind === 'first visit') {
        await context.close();
        context = await browser.createBrowserContext();
        page = await context.newPage();
        await page.evaluateOnNewDocument(notePrompt);
      }
      const { prompt, load } = await visit(page, program);
      prompts.push(prompt);
      afterLoad.push(prompt - load);
    }
    await context.close();
    console.log(`${program}, ${kind}: first prompt ${median(prompts).toFixed(1)} ms after the navigation's start, ` +
                `${median(afterLoad).toFixed(1)} ms after the load event (median of ${kRuns})`);
  }
}
await browser.close();
await server.close();
