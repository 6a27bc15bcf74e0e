'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// The till's own readiness badge: connection and readiness beside the client,
// and its details leading to the sync screen.

module.exports = [
  {
    name: 'till readiness: the badge shows the connection and readiness, and opens the sync screen',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/'));
      const badge = page.locator('[data-testid="till"] [data-testid="readiness-badge"]');
      await badge.waitFor();
      await waitUntil('the badge says online', async () => (await badge.textContent()).includes('متصل'));
      assert.match(await badge.getAttribute('title'), /^متصل — .+ \(\d+%\) · انقر للتفاصيل$/);
      await badge.click();
      await page.locator('[data-testid="readiness-details"]').waitFor();
      await s.screenshot(page, 'till readiness details');
      await page.getByRole('button', { name: 'فتح مركز المزامنة والطابور' }).click();
      await page.waitForURL((url) => url.pathname === '/sync');
      assert.equal(await page.locator('[data-testid="readiness-details"]').count(), 0);
    },
  },
];
