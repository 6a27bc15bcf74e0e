// A worker that caches nothing: it replaces any older caching worker of this
// origin, drops that worker's caches, removes itself and reloads the pages it
// took over so that they run without a worker. Each step ignores its own failure.
self.addEventListener('install', (event) => {
  event.waitUntil(self.skipWaiting().catch(() => undefined));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    try { await self.clients.claim(); } catch (e) {}
    try {
      const names = await caches.keys();
      await Promise.all(names.filter((n) => n.startsWith('ngsw:')).map((n) => caches.delete(n)));
    } catch (e) {}
    try { await self.registration.unregister(); } catch (e) {}
    try {
      const windows = await self.clients.matchAll({ type: 'window' });
      await Promise.all(windows.map((w) => w.navigate(w.url).catch(() => undefined)));
    } catch (e) {}
  })());
});
