// The playground's service worker: it keeps the page's files, so that the
// page opens and translates with no network after one visit. Each answer
// comes from the network when there is one (and is kept), else from what
// was kept. The build puts the page's files and a name for this version of
// them in place of the two markers below.
const CACHE = "brelt-playground-VERSION";
const FILES = ["./", ...FILESLIST];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

// Versions before this one go.
self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith("brelt-playground-") && name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      .catch(async () => {
        const cache = await caches.open(CACHE);
        // The page itself under any address (a fragment or a query of its own).
        return (await cache.match(request, { ignoreSearch: true })) ??
          (request.mode === "navigate" ? await cache.match("./") : undefined) ??
          Response.error();
      }),
  );
});
