// The site's offline copy: installed on the first visit, it keeps the page, the game's files, the
// manifest and the icons (web/pack.mjs fills in the list and a version made from it), so the game
// starts with no network after that. The page is asked of the network first (a new build shows at
// once) and taken from the copy when there is none; the files named by a hash of their bytes never
// change, so the copy answers them first. A new build's worker keeps its own set and drops the old.
const VERSION = '';
const KEPT = [];
const CACHE = `stopgo-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(KEPT)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('stopgo-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // The same page whatever the address's options (?seed=3): kept under the site's own address.
    event.respondWith(fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(CACHE).then((cache) => cache.put('./', copy)));
        }
        return response;
      })
      .catch(() => caches.open(CACHE).then((cache) => cache.match('./')).then((kept) => kept || Response.error())));
    return;
  }
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(request))
    .then((kept) => kept || fetch(request)));
});
