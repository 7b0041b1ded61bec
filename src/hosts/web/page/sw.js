// Keeps the page's files so that it works offline once loaded. The page's own address, whatever
// its query (?tod, ?pace, ?demo), is answered with the kept page; the other kept files as they
// are; anything else from the network: a demo's URL, or another address of the site, whose 404
// stays a 404. A new build has a new version: its worker fetches every file afresh, past the
// browser's HTTP cache (which may still hold the old build's files, even under later dates than
// the new ones), takes over at once and drops the old build's files, so the next load shows it.
'use strict';

const CACHE = 'tangleburr-@VERSION@';
const FILES = ['./', 'index.html', 'page.js', 'run_link.js', 'tangleburr.js',
  'tangleburr.wasm', 'manifest.webmanifest', 'icon.svg', 'icon-256.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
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
