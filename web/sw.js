// The page's service worker: after one visit the game loads and plays with
// the network off. The cache is named by the content of the files it holds
// (the build writes the name in), so a new build installs a new cache and
// the old one goes once the new build has taken over.
const cacheName = 'zorvane-@ZV_CONTENT@';
const files = [@ZV_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('zorvane-') && n !== cacheName)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's own files come from the cache, whatever the address asks of the
// page (?trace, ?script=...); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  const name = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (name === null || !(name === '' || files.includes(name))) return;
  event.respondWith(caches.open(cacheName).then((cache) =>
    cache.match(name === '' ? 'index.html' : name).then((kept) => kept || fetch(request))));
});
