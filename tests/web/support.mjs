// What the page tests share: the browser (Chromium, or Firefox where
// BROWSER=firefox) found and started off the network, a static server of
// the tests' own for the built site, and the console's screen read back
// from the page.
import { spawnSync } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

// Exit status that CTest counts as a skipped test.
export const kSkipped = 77;

// quadsolve's first prompt as its row shows it, and the row once an answer
// is typed after the prompt's two blanks.
export const kFirstPrompt = 'Please enter the x square term of the quadratic equation';
export function firstPromptWith(answer) { return `${kFirstPrompt}  ${answer}`; }

// A running program's title: its address, of which a title holds at most
// the first 79 characters.
export function runningTitle(address) { return address.slice(0, 79); }

// The built site: WEB_SITE, as the test command builds it.
export const site = resolve(process.env.WEB_SITE || 'site');

// The browser the tests drive: BROWSER=firefox for Firefox, else Chromium.
export const isFirefox = process.env.BROWSER === 'firefox';
export const browserName = isFirefox ? 'Firefox' : 'Chromium';

// A test's skip option for what only Chromium's own protocol can do.
export function chromiumOnly(what) {
  return isFirefox && `Chromium only: ${what}`;
}

// The program the variable names, else the first of the names on PATH.
function findProgram(variable, names) {
  if (process.env[variable]) return existsSync(process.env[variable]) ? process.env[variable] : null;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      const candidate = join(folder, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// Chromium: CHROMIUM names it, else the first of its names on PATH.
export function findChromium() { return findProgram('CHROMIUM', ['chromium', 'chromium-browser']); }
// Firefox: FIREFOX names it, else the first of its names on PATH.
export function findFirefox() { return findProgram('FIREFOX', ['firefox-esr', 'firefox']); }
export function findBrowser() { return isFirefox ? findFirefox() : findChromium(); }

// Ends the test as skipped when what it needs is not there.
export function skipUnlessReady() {
  if (!findBrowser()) {
    console.log(`SKIPPED: ${browserName} is not installed`);
    process.exit(kSkipped);
  }
  if (!existsSync(join(site, 'quadsolve.html'))) {
    console.log(`SKIPPED: no built site in ${site}`);
    process.exit(kSkipped);
  }
}

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the site on 127.0.0.1 at a free port.
// The paths it was asked for are kept in order, in requests. types gives
// other types by file name extension, headers more headers for every file.
export async function serve(folder = site, { types = {}, headers = {} } = {}) {
  const requests = [];
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    requests.push(path);
    if (path.endsWith('/')) path += 'index.html';
    const file = join(folder, path);
    if (!file.startsWith(folder) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const type = types[extname(file)] || kTypes[extname(file)] || 'application/octet-stream';
    response.writeHead(200, { ...headers, 'Content-Type': type });
    createReadStream(file).pipe(response);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

// The headless browser, asking nothing of the network on its own.
export function launch(options = {}) {
  return isFirefox ? launchFirefox(options) : launchChromium(options);
}

// Firefox over WebDriver BiDi, in a profile of its own in a folder of its
// own, removed when the browser is closed.
const kFirefoxPrefs = {
  'app.update.enabled': false, 'app.normandy.enabled': false, 'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
  'extensions.getAddons.cache.enabled': false, 'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false, 'browser.newtabpage.enabled': false,
};
async function launchFirefox(options) {
  const profile = mkdtempSync(join(tmpdir(), 'firefox-profile-'));
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath: findFirefox(), headless: true,
      userDataDir: profile, extraPrefsFirefox: kFirefoxPrefs, ...options,
    });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// Chromium. The sandbox needs an unprivileged user: as root it is left out.
function launchChromium(options) {
  const args = [
    '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-default-apps', '--disable-sync',
    '--disable-domain-reliability', '--disable-client-side-phishing-detection',
    '--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider',
    '--metrics-recording-only', '--password-store=basic', '--use-mock-keychain',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findChromium(), headless: true, args, ...options });
}

// The page's uncaught errors, collected from now on.
export function pageErrors(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return errors;
}

// The console's 25 rows as the page shows them.
export function screenRows(page) {
  return page.$$eval('.console-row', (rows) => rows.map((row) => row.textContent));
}

// Waits until a row of the screen holds text (at most 10 s).
export async function waitForText(page, text) {
  await page.waitForFunction(
    (wanted) => [...document.querySelectorAll('.console-row')].some((row) => row.textContent.includes(wanted)),
    { timeout: 10000, polling: 'mutation' }, text);
}

// Waits until the read is waiting for a key: the input cursor is shown.
export async function waitForRead(page) {
  await page.waitForSelector('.console-cursor:not([hidden])', { timeout: 10000 });
}

// Waits for the end of the run and gives its status.
export async function waitForEnd(page) {
  await page.waitForSelector('#ended:not([hidden])', { timeout: 10000 });
  const text = await page.$eval('#status', (status) => status.textContent);
  return Number(/^Exit status (\d+)$/.exec(text)[1]);
}

// Where the cursor stands: its line on the screen.
const cursorLine = (page) => page.$eval('.console-frame', (frame) => frame.dataset.cursorLine);

// Types lines with real key events: each line's characters, then Enter,
// once the read that takes it waits; then waits until the cursor left the
// line, the error box is up or the run has ended.
export async function typeLines(page, lines) {
  for (const line of lines) {
    await waitForRead(page);
    const before = await cursorLine(page);
    await page.keyboard.type(line);
    await page.keyboard.press('Enter');
    await page.waitForFunction((was) => {
      const frame = document.querySelector('.console-frame');
      return (frame && frame.dataset.cursorLine !== was) ||
        document.querySelector('dialog[open]') || !document.querySelector('#ended').hidden;
    }, { timeout: 10000 }, before);
  }
}

// The screen's rows up to the last one with text.
export function transcript(rows) {
  const last = rows.findLastIndex((row) => row.trim() !== '');
  return rows.slice(0, last + 1);
}

// The same program built for Linux, run with the answers piped in: its
// output as the 80-column screen shows it, each line in rows of 80
// characters. env adds to the environment.
export function nativeTranscript(binary, answers, env = {}) {
  const run = spawnSync(binary, [], {
    input: answers.map((answer) => answer + '\n').join(''),
    env: { ...process.env, ...env }, encoding: 'latin1', timeout: 10000,
  });
  const lines = run.stdout.replace(/\r\n?/g, '\n').split('\n');
  while (lines.length > 0 && lines[lines.length - 1].trim() === '') lines.pop();
  const rows = [];
  for (const line of lines) {
    // A line that fills the last column has wrapped already: its line end
    // leaves a blank row.
    for (let start = 0; start < line.length || start === 0; start += 80) rows.push(line.slice(start, start + 80));
    if (line.length > 0 && line.length % 80 === 0) rows.push('');
  }
  return { status: run.status, lines: rows.map((row) => row.trimEnd()), errors: run.stderr.trim() };
}

// Replaces the page's clock by a fixed local time of day, before any of
// its scripts run. Only the tests do this, from outside the page.
export function fixClock(page, hour, minute, second, milliseconds) {
  return page.evaluateOnNewDocument((h, m, s, ms) => {
    const RealDate = Date;
    globalThis.Date = class extends RealDate {
      constructor(...args) {
        if (args.length > 0) super(...args);
        else super(2024, 0, 15, h, m, s, ms);
      }
    };
  }, hour, minute, second, milliseconds);
}
