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
// files' dates gives 30-day-old files days of freshness).
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' }))))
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

// Deletes the caches of older versions that no open page uses, and what is
// noted of pages that are gone. A page just served, always of this
// version, may not be among the open ones yet: such a note younger than a
// minute stays.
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
    if (open.has(id)) used.add(name);
    else if (name === cacheName && Date.now() - Number(time) < kArriving) continue;
    else await pages.delete(key);
  }
  const names = await caches.keys();
  await Promise.all(names.filter((name) => name.startsWith(prefix) && name !== pagesName && !used.has(name))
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

async function servePage(event) {
  const cached = await caches.match(event.request, { cacheName, ignoreSearch: true });
  if (!cached) return fetch(event.request);
  if (event.resultingClientId) await notePage(event.resultingClientId, cacheName);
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
