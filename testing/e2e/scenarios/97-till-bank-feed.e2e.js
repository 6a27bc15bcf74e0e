'use strict';

const assert = require('node:assert/strict');
const { jump, storage } = require('../harness/screens');
const { managerTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// The till's bank-notification strip: the new notifications, one arriving
// through the live channel with its banner, the history, and one used as
// the reference of a bank transfer.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

module.exports = [
  {
    name: 'till bank feed: the strip lists the new notifications, a live one is announced, the history searches, and one becomes the transfer reference',
    async run(s) {
      const page = await managerTill(s);
      await t(page, 'bank-feed-count').filter({ hasText: /^1$/ }).waitFor();
      await t(page, 'bank-feed-toggle').click();
      const strip = t(page, 'bank-feed-strip');
      await strip.filter({ hasText: '1 / 1' }).filter({ hasText: 'بنك فلسطين' }).filter({ hasText: 'من: أحمد الخطيب' }).filter({ hasText: '250.00 ILS' }).waitFor();

      // A phone posts a new one: the live channel makes the till read at once and announce it.
      const token = await storage(page, 'access_token');
      const source = await (await fetch(s.url('/api/banking/sources/'), {
        method: 'POST', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: JSON.stringify({ label: 'هاتف المحل' }),
      })).json();
      await waitUntil('the live channel up', async () => (await s.shop.feedSockets()) > 0, { timeoutMs: 15_000 });
      const posted = await fetch(source.ingest_url_once, {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ title: 'جوال باي', app_label: 'جوال باي', text: 'حوالة واردة بقيمة 75.00 شيكل' }),
      });
      assert.equal(posted.status, 201);
      await t(page, 'bank-feed-alert').filter({ hasText: 'جوال باي' }).filter({ hasText: '75.00' }).waitFor();
      await s.screenshot(page, 'bank feed alert');
      await strip.filter({ hasText: '1 / 2' }).filter({ hasText: 'جوال باي' }).waitFor();
      await t(page, 'bank-feed-alert').waitFor({ state: 'detached', timeout: 10_000 });
      await t(page, 'bank-feed-next').click();
      await strip.filter({ hasText: '2 / 2' }).filter({ hasText: 'بنك فلسطين' }).waitFor();

      // The history: all of them, then a search.
      await t(page, 'bank-feed-history-open').click();
      const history = t(page, 'bank-history-row');
      await waitUntil('the history', async () => (await history.count()) >= 3);
      await t(page, 'bank-history-search').fill('أحمد');
      await waitUntil('one match', async () => (await history.count()) === 1);
      await t(page, 'bank-feed-history').locator('[aria-label="إغلاق"]').click();

      // Used as the reference: without one, its amount goes to the transfer, which starts with the cart's lines.
      await t(page, 'product-card').filter({ hasText: 'شاي أخضر' }).first().click();
      await t(page, 'bank-feed-prev').click();
      await strip.filter({ hasText: '1 / 2' }).waitFor();
      await t(page, 'bank-feed-use').click();
      await page.getByText('تم تعيين مرجع التحويل: 75.00').waitFor();
      await t(page, 'bank-reference').waitFor();
      await hasValue(t(page, 'bank-reference'), '75.00');
    },
  },
  {
    name: 'till bank feed: on the page\'s clock it reads every 30 s, every 120 s while the live channel is up, and never while the page is hidden',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      // Noon UTC on 28 December; the page's clock stands there and moves by the jumps alone.
      const NOON = '2026-12-28T12:00:00Z';
      await s.shop.clock({ now: NOON });
      await page.clock.install({ time: new Date(NOON) });
      await managerTill(s, { page });
      await t(page, 'bank-feed-count').filter({ hasText: /^1$/ }).waitFor();
      await waitUntil('the live channel up', async () => (await s.shop.feedSockets()) > 0, { timeoutMs: 15_000 });
      const reads = async () => (await s.shop.requests('/api/banking/notifications/', 'GET')).filter((r) => r.query.status === 'new').length;
      // Each jump of 30 s is one tick of the feed's timer.
      const readsOver = async (ticks) => {
        const before = await reads();
        for (let i = 0; i < ticks; i++) await jump(page, 30_000);
        return (await reads()) - before;
      };
      assert.equal(await readsOver(8), 2, 'with the live channel: one tick in four reads');

      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      assert.equal(await readsOver(8), 0, 'hidden: none');
      // Visible again, the page opens the live channel anew: the server must hold the new one before it is closed.
      const opened = async () => (await s.shop.requests('/ws/sync/')).filter((e) => e.websocket).length;
      const openedBefore = await opened();
      await page.evaluate(() => {
        delete document.visibilityState;
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await waitUntil('the live channel opened again', async () => (await opened()) > openedBefore && (await s.shop.feedSockets()) > 0, { timeoutMs: 15_000 });

      // The channel closed for good: every tick reads (the first jump lets the page see it closed).
      await s.shop.feedClose(4404, 'Unknown shop');
      await waitUntil('the live channel down', async () => (await s.shop.feedSockets()) === 0);
      await jump(page, 30_000);
      assert.equal(await readsOver(3), 3, 'without the live channel: every 30 s');
    },
  },
];
