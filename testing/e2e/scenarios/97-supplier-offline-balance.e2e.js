'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// Offline, the supplier directory shows the balance of its last answer: a
// payment of 300 made online leaves 500, and the payment dialog opened offline
// proposes 500, not the 800 owed before; a payment queued offline lies over it.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const row = (page, name) => t(page, 'suppliers-table').locator('[role="row"]', { has: page.locator('[data-testid="supplier-name"]', { hasText: name }) });
const balances = (s) => s.shop.control('GET', 'balances');

module.exports = [
  {
    name: 'supplier offline balance: after paying 300 of 800 online, offline the row and the payment dialog show 500.00',
    timeoutMs: 120_000,
    async run(s) {
      const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
      const { access } = await login.json();
      const supplier = await (await fetch(s.url('/api/suppliers/'), {
        method: 'POST', headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' }, body: JSON.stringify({ supplier_name: 'مورد الثمانمئة', opening_balance: '800.00' }),
      })).json();
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 860 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/suppliers'));
      await row(page, 'مورد الثمانمئة').locator('[data-testid="supplier-balance"]', { hasText: '800.00' }).waitFor();
      await row(page, 'مورد الثمانمئة').locator('[data-testid="supplier-pay"]').click();
      await t(page, 'quick-pay-amount').fill('300');
      await t(page, 'quick-pay-submit').click();
      await t(page, 'quick-pay').waitFor({ state: 'detached' });
      await waitUntil('the voucher at the server', async () => (await balances(s)).suppliers[String(supplier.id)] === '500.00');
      await row(page, 'مورد الثمانمئة').locator('[data-testid="supplier-balance"]', { hasText: '500.00' }).waitFor();

      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await page.evaluate(() => { history.pushState(null, '', '/suppliers?status=all'); dispatchEvent(new PopStateEvent('popstate')); });
      await t(page, 'suppliers-workspace').waitFor();
      const balance = row(page, 'مورد الثمانمئة').locator('[data-testid="supplier-balance"]');
      await balance.waitFor();
      await waitUntil('the offline directory', async () => /500\.00/.test(await balance.textContent()));
      await row(page, 'مورد الثمانمئة').locator('[data-testid="supplier-pay"]').click();
      await t(page, 'quick-pay').waitFor();
      assert.match(await t(page, 'quick-pay-balance').textContent(), /500\.00/);
      await s.screenshot(page, 'supplier paid offline proposes the last balance');
      // A payment queued offline lies over it.
      await t(page, 'quick-pay-amount').fill('100');
      await t(page, 'quick-pay-submit').click();
      await t(page, 'quick-pay').waitFor({ state: 'detached' });
      await waitUntil('the pending payment laid over', async () => /400\.00/.test(await balance.textContent()));
      assert.equal((await balances(s)).suppliers[String(supplier.id)], '500.00', 'nothing reached the server yet');
    },
  },
];
