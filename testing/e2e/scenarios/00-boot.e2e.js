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
