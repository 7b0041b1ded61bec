// Keeps the page's files so that it works offline once loaded. The page's own address, whatever
// its query (?tod, ?pace, ?demo), is answered with the kept page; the other kept files as they
// are; anything else from the network: a demo's URL, or another address of the site, whose 404
// stays a 404. A new build has a new version: its worker takes over at once and drops the old
// build's files, so the next load shows it.
//
// Each file is taken first from the browser's HTTP cache, where the page's own load has just put
// it, so that a first visit fetches each file once; the build's digest of each file says whether
// the cached copy is this build's (the HTTP cache may hold an old build's files, even under
// later dates than the new ones), and one that is not is fetched afresh, past the cache, and
// kept as the server gives it.
'use strict';

const CACHE = 'tangleburr-@VERSION@';
// Each kept file and the SHA-256 of its contents; index.html is the page at the worker's scope.
const DIGESTS = {@DIGESTS@};

const hex = (buffer) => [...new Uint8Array(buffer)]
  .map((byte) => byte.toString(16).padStart(2, '0')).join('');
const keep = async (cache, file) => {
  const address = file === 'index.html' ? './' : file;
  const cached = await fetch(new Request(address, { cache: 'force-cache' }));
  if (cached.ok && hex(await crypto.subtle.digest('SHA-256',
    await cached.clone().arrayBuffer())) === DIGESTS[file]) {
    await cache.put(file, cached);
    return;
  }
  const response = await fetch(new Request(address, { cache: 'reload' }));
  if (!response.ok) {
    throw new Error(`${file}: ${response.status}`);
  }
  await cache.put(file, response);
};

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(Object.keys(DIGESTS).map((file) => keep(cache, file))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('tangleburr-') &&
      name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) {
    return;
  }
  const scope = new URL(self.registration.scope).pathname;
  const thePage = url.pathname === scope || url.pathname === `${scope}index.html`;
  if (request.mode === 'navigate' && !thePage) {
    return;  // another address: the network's answer
  }
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(thePage ? 'index.html' : request, { ignoreSearch: thePage }))
    .then((cached) => cached || fetch(request)));
});
