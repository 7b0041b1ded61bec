// Keeps the page's files so that it works offline once loaded: answered from the cache first,
// from the network for anything else (a demo's URL, for one). A new build has a new version and
// replaces the cache.
'use strict';

const CACHE = 'tangleburr-@VERSION@';
const FILES = ['./', 'index.html', 'page.js', 'tangleburr.js', 'tangleburr.wasm',
  'manifest.webmanifest', 'icon.svg', 'icon-256.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES))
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
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) {
    return;
  }
  // The page itself whatever its query (?tod, ?pace, ?demo); the other files as they are.
  const navigation = request.mode === 'navigate';
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(navigation ? 'index.html' : request, { ignoreSearch: navigation }))
    .then((cached) => cached || fetch(request)));
});
