// Measures how soon each program's first prompt shows, against how soon a
// one-line static page shows its line, in the same browser and run:
// headless Chromium, or Firefox where BROWSER=firefox. Each is timed from
// the start of the navigation to the first frame drawn once the text is in
// the page, as the median of kRuns first visits (a fresh browser context
// each, with its own cache and no service worker) and, for the programs,
// of repeat visits too. Both are served as ./run.sh web serves the site,
// by scripts/serve-web.py (compressed where the browser accepts it), each
// from a process of its own and a copy in a folder of the benchmark's own.
// Prints one line per measurement and the ratio of each first prompt to
// the static page. Not part of the suite; run it with WEB_SITE naming a
// built site:
//   WEB_SITE=build-web/site node tests/web/first-prompt.mjs
import { spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as web from './support.mjs';

web.skipUnlessReady();
const kRuns = 31;
const kStaticLine = 'A page of one line.';

// What was started is ended however the benchmark ends.
const started = [];
process.on('exit', () => started.forEach((child) => child.kill()));

// Serves folder with the site's server, in a process of its own, until
// close() is awaited.
const kServer = join(dirname(fileURLToPath(import.meta.url)), '../../scripts/serve-web.py');
async function serveWithSiteServer(folder) {
  const server = spawn('python3', [kServer, '--compress', '--bind', '127.0.0.1', '--port', '0', folder],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const url = await new Promise((resolve, reject) => {
    let output = '';
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const serving = / on (http:\S+)$/m.exec(output);
      if (serving) resolve(serving[1]);
    });
    server.on('exit', (code) => reject(new Error(`the site's server ended with ${code}`)));
  });
  const ended = new Promise((resolve) => server.on('exit', resolve));
  started.push(server);
  return { url, close: () => { server.kill(); return ended; } };
}

// The static page, as plain as a page can be, and the site, each from a
// server of its own.
const folder = mkdtempSync(join(tmpdir(), 'first-prompt-'));
const staticFolder = join(folder, 'static');
mkdirSync(staticFolder);
writeFileSync(join(staticFolder, 'index.html'),
  `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>One line</title></head><body><p>${kStaticLine}</p></body></html>\n`);
cpSync(web.site, join(folder, 'site'), { recursive: true });
const staticServer = await serveWithSiteServer(staticFolder);
const server = await serveWithSiteServer(join(folder, 'site'));
// The browser does not report the page's requests to the benchmark: a
// user's browser has no one watching its network, and in Firefox each
// request reported costs its main process a few milliseconds.
const browser = await web.launch({ networkEnabled: false });

// Notes, in window.shownAt, the first frame after some element of the page
// has the text wanted: the first row of the console for a program.
function noteShown(wanted) {
  const has = () => [...document.querySelectorAll(wanted.selector)].some((node) => node.textContent.includes(wanted.text));
  const check = (changes, observer) => {
    if (!document.documentElement || !has()) return;
    observer?.disconnect();
    requestAnimationFrame(() => { window.shownAt = performance.now(); });
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { subtree: true, childList: true, characterData: true });
}

async function visit(page, address) {
  await page.goto(address, { waitUntil: 'load' });
  await page.waitForFunction(() => window.shownAt !== undefined, { timeout: 10000, polling: 50 });
  return page.evaluate(() => window.shownAt);
}

async function freshPage(wanted) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(noteShown, wanted);
  return { context, page };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Median ms to the text on first visits of address, each in a fresh context.
async function firstVisits(address, wanted) {
  const times = [];
  for (let i = 0; i < kRuns; ++i) {
    const { context, page } = await freshPage(wanted);
    times.push(await visit(page, address));
    await context.close();
  }
  return median(times);
}

// Median ms to the text on repeat visits, after one first visit whose
// service worker has taken over.
async function repeatVisits(address, wanted) {
  const { context, page } = await freshPage(wanted);
  await visit(page, address);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const times = [];
  for (let i = 0; i < kRuns; ++i) times.push(await visit(page, address));
  await context.close();
  return median(times);
}

const kPrompts = { timesdrill: 'X', quadsolve: web.kFirstPrompt };
try {
  const wantedStatic = { selector: 'p', text: kStaticLine };
  await firstVisits(staticServer.url, wantedStatic);  // the browser's own start-up out of the way
  const staticShown = await firstVisits(staticServer.url, wantedStatic);
  console.log(`${web.browserName}: the one-line static page shows ${staticShown.toFixed(1)} ms after the navigation's start (median of ${kRuns} first visits)`);
  for (const [program, text] of Object.entries(kPrompts)) {
    const wanted = { selector: '.console-row', text };
    const first = await firstVisits(server.url + `${program}.html`, wanted);
    const repeat = await repeatVisits(server.url + `${program}.html`, wanted);
    console.log(`${program}: first prompt ${first.toFixed(1)} ms on a first visit (${(first / staticShown).toFixed(2)}x the static page), ` +
                `${repeat.toFixed(1)} ms on a repeat visit (${(repeat / staticShown).toFixed(2)}x)`);
  }
} finally {
  await browser.close();
  await server.close();
  await staticServer.close();
  rmSync(folder, { recursive: true, force: true });
}
