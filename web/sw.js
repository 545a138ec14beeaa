// Keeps the whole site in a cache of this version's own name, so that after
// the first visit the pages work with the network gone. A new version of the
// site is taken by the visit after the one that found it.
//
// One page, one version: a page and every file it loads come from the same
// version's cache. A page opened through the worker is served from the
// newest complete cache, and the worker notes which cache that was; the
// files the page asks for later come from that cache, even once a newer
// version has taken over while the page stays open. A version's cache is
// deleted only when no open page uses it. A page that did not come through
// the worker (the first visit) takes all its files from the network, as it
// would without one: the worker takes no page it did not serve.
'use strict';
const prefix = 'console-arithmetic-';
const cacheName = prefix + '@VERSION@';
// Which version's cache each open page came from, kept where it outlives
// the worker's stops and its replacement by a newer version.
const pagesName = prefix + 'pages';
const files = [@FILES@];

// The new version's files come from the server itself: the browser's own
// cache may still count an old copy fresh (a server that sends only the
// files' dates gives 30-day-old files days of freshness). It takes over
// once no page is halfway loaded: a page that the old worker has served but
// that is not running yet would not be handed to the new one, and would
// take the rest of its files from the network, of the new version.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => pagesLoaded())
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(dropUnused());
});

const pageKey = (id) => new Request('open-page/' + encodeURIComponent(id));

async function notePage(id, name) {
  const pages = await caches.open(pagesName);
  await pages.put(pageKey(id), new Response(`${name} ${Date.now()}`));
}

async function versionOfPage(id) {
  if (!id) return null;
  const pages = await caches.open(pagesName);
  const noted = await pages.match(pageKey(id));
  return noted ? (await noted.text()).split(' ')[0] : null;
}

// Whether the page of a note is still there. A page that is still loading
// is not among the open pages yet; asked for by its id, it is given once it
// runs, and nothing once it is gone. A page that takes longer than
// kAnswer to say counts as there.
const kAnswer = 10 * 1000;
async function stillThere(id, open) {
  if (open.has(id)) return true;
  const loading = new Promise((resolve) => setTimeout(() => resolve(true), kAnswer));
  return Boolean(await Promise.race([self.clients.get(id), loading]));
}

// Waits until every page served in the last kLoading is running, or that
// long has passed: a page that has been served is among the clients once
// it runs, and one that has not come by then is gone (or takes so long
// that it is left to the network).
const kLoading = 5 * 1000;
async function pagesLoaded() {
  const pages = await caches.open(pagesName);
  const arriving = new Map();
  for (const key of await pages.keys()) {
    const noted = await pages.match(key);
    if (!noted) continue;
    const time = Number((await noted.text()).split(' ')[1]);
    if (Date.now() - time < kLoading) arriving.set(decodeURIComponent(new URL(key.url).pathname.split('/').pop()), time);
  }
  while (arriving.size > 0) {
    for (const client of await self.clients.matchAll({ includeUncontrolled: true })) arriving.delete(client.id);
    for (const [id, time] of arriving) if (Date.now() - time >= kLoading) arriving.delete(id);
    if (arriving.size > 0) await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Deletes the caches of older versions that no page uses any longer, and
// what is noted of pages that are gone. A page of this version just served
// may not be known by its id yet either: such a note younger than a minute
// stays. A cache made after this version's own is a newer version's, which
// is none of this worker's business, even while it is being filled.
const kArriving = 60 * 1000;
async function dropUnused() {
  const open = new Set((await self.clients.matchAll({ includeUncontrolled: true })).map((client) => client.id));
  const pages = await caches.open(pagesName);
  const used = new Set([cacheName]);
  for (const key of await pages.keys()) {
    const id = decodeURIComponent(new URL(key.url).pathname.split('/').pop());
    const noted = await pages.match(key);
    if (!noted) continue;
    const [name, time] = (await noted.text()).split(' ');
    if (name === cacheName && Date.now() - Number(time) < kArriving) continue;
    if (await stillThere(id, open)) used.add(name);
    else await pages.delete(key);
  }
  // The names in the order the caches were made: the older versions' come
  // before this one's.
  const names = await caches.keys();
  const older = names.slice(0, Math.max(0, names.indexOf(cacheName)));
  await Promise.all(older.filter((name) => name.startsWith(prefix) && name !== pagesName && !used.has(name))
    .map((name) => caches.delete(name)));
}

// A browser may keep a page's style sheet in memory and give it to a later
// page of the same address without asking the worker, even once a newer
// version has taken over. The page served names its style sheets with the
// version it is of (the files come from the cache all the same).
async function versioned(page) {
  const text = (await page.text()).replace(/(<link rel="stylesheet" href=")([^"?#:]+)"/g,
    (all, start, file) => `${start}${file}?${encodeURIComponent(cacheName)}"`);
  return new Response(text, { status: page.status, statusText: page.statusText, headers: page.headers });
}

// The page is noted before its cache is looked at: a newer worker that
// takes over meanwhile then finds the note, and keeps the cache the page
// comes from. Where this version's cache is gone already, the page and its
// files come from the network, all of one version again.
async function servePage(event) {
  if (event.resultingClientId) await notePage(event.resultingClientId, cacheName);
  const cached = await caches.match(event.request, { cacheName, ignoreSearch: true });
  if (!cached) return fetch(event.request);
  event.waitUntil(dropUnused());
  return versioned(cached);
}

async function serveFile(event) {
  // A page noted by no worker (one that an older worker without notes
  // served) keeps to the oldest version kept, which is the one it came from.
  const name = await versionOfPage(event.clientId);
  const cached = name ? await caches.match(event.request, { cacheName: name, ignoreSearch: true })
    : await caches.match(event.request, { ignoreSearch: true });
  return cached || fetch(event.request);
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(event.request.mode === 'navigate' ? servePage(event) : serveFile(event));
});
