'use strict';

const assert = require('node:assert/strict');
const { waitUntil } = require('../harness/wait');

module.exports = [
  {
    name: 'the page boots from the shop server, right to left, with every file found',
    async run(s) {
      const page = await s.newPage();
      await page.goto(s.url('/'));
      await page.locator('#kesto-boot').waitFor({ state: 'detached' });
      assert.equal(await page.getAttribute('html', 'dir'), 'rtl');
      assert.equal(await page.getAttribute('html', 'lang'), 'ar');
      assert.ok((await page.locator('app-root').innerText()).trim().length > 0, 'the root element shows a screen');
      await s.screenshot(page, 'first screen');
      const missing = (await s.shop.requests()).filter((e) => !e.path.startsWith('/api/') && e.status >= 400);
      assert.deepEqual(missing.map((e) => `${e.path} ${e.status}`), []);
    },
  },
  {
    name: 'the sign-in form is drawn before the start calls the server\'s health and heartbeat',
    async run(s) {
      const page = await s.newPage();
      // The moment the user name field first shows, on the page's own clock (resource timings use the same one).
      await page.addInitScript(() => {
        const seen = () => document.querySelector('[data-testid="login-username"]');
        const observer = new MutationObserver(() => {
          if (!seen()) return;
          observer.disconnect();
          window.__formShownAt = performance.now();
        });
        observer.observe(document, { subtree: true, childList: true });
      });
      await page.goto(s.url('/login'));
      await page.locator('[data-testid="login-username"]').waitFor();
      const calls = await waitUntil('the health probe and the heartbeat', async () => {
        const found = await page.evaluate(() => performance.getEntriesByType('resource')
          .filter((r) => /\/api\/(health|app-update\/heartbeat)\//.test(r.name)).map((r) => ({ name: new URL(r.name).pathname, at: r.startTime })));
        return found.some((c) => c.name === '/api/health/') && found.some((c) => c.name === '/api/app-update/heartbeat/') && found;
      });
      const shownAt = await page.evaluate(() => window.__formShownAt);
      assert.ok(typeof shownAt === 'number', 'the form was seen');
      for (const call of calls) assert.ok(call.at >= shownAt, `${call.name} at ${call.at} ms, before the form at ${shownAt} ms`);
    },
  },
  {
    name: 'a deep link is answered with the page, which routes it',
    async run(s) {
      const page = await s.newPage();
      const response = await page.goto(s.url('/settings?tab=print'));
      assert.equal(response.status(), 200);
      assert.match(response.headers()['content-type'], /text\/html/);
      await page.locator('#kesto-boot').waitFor({ state: 'detached' });
      // The routed screen draws once its route's code has loaded, which can come after the boot screen goes.
      await waitUntil('the routed screen drawn', async () => (await page.locator('app-root').innerText()).trim().length > 0);
    },
  },
];
