'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');

// The warehouses a transfer or a stocktake is recorded in are the ones their
// selects show; a transfer made offline that the server refuses is told, its
// products named.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const docs = (s, collection) => s.shop.control('GET', `documents?collection=${collection}`);
/** The option a select shows: its value and its text. */
const shown = (select) => select.evaluate((el) => [el.value, el.selectedOptions[0]?.textContent?.trim() ?? null]);

async function open(s, route) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, 'admin');
  await page.goto(s.url(route));
  await t(page, 'inventory-workspace').waitFor();
  return page;
}

module.exports = [
  {
    name: 'inventory figures: a transfer saved untouched goes between the two warehouses its selects show, a stocktake counts the one its select shows',
    async run(s) {
      const page = await open(s, '/inventory?tab=transfers');
      const form = t(page, 'transfer-form');
      await form.waitFor();
      await t(page, 'transfer-to').locator('option').nth(1).waitFor({ state: 'attached' });
      const [fromValue, fromName] = await shown(t(page, 'transfer-from'));
      const [toValue, toName] = await shown(t(page, 'transfer-to'));
      assert.notEqual(fromName, toName, 'the two first active warehouses are preselected, each shown');
      await form.locator('[data-testid="pick-search"]').fill('سكر أبيض');
      await form.locator('[data-testid="pick-hit"]', { hasText: 'سكر أبيض' }).first().click();
      await s.screenshot(page, 'transfer form preselected');
      await t(page, 'transfer-save').click();
      await notice(page, /نُفّذت المناقلة/);
      const [transfer] = await docs(s, 'stock_transfers');
      assert.deepEqual([String(transfer.from_warehouse), String(transfer.to_warehouse)], [fromValue, toValue]);
      await t(page, 'transfer-row').first().filter({ hasText: fromName }).filter({ hasText: toName }).waitFor();

      // Choosing the source shown as the target is refused as the same warehouse.
      await t(page, 'transfer-to').selectOption(fromValue);
      assert.deepEqual(await shown(t(page, 'transfer-to')), [fromValue, fromName]);
      await form.locator('[data-testid="pick-search"]').fill('سكر أبيض');
      await form.locator('[data-testid="pick-hit"]', { hasText: 'سكر أبيض' }).first().click();
      await t(page, 'transfer-save').click();
      await t(page, 'transfer-error').filter({ hasText: 'لا يمكن النقل من وإلى نفس المستودع' }).waitFor();

      await page.goto(s.url('/inventory?tab=stocktakes'));
      await t(page, 'stocktake-warehouse').locator('option').nth(1).waitFor({ state: 'attached' });
      const [warehouse, name] = await shown(t(page, 'stocktake-warehouse'));
      assert.equal(name, 'المعرض الرئيسي', 'the default warehouse is shown, not «اختر المخزن»');
      await t(page, 'stocktake-start').click();
      await t(page, 'stocktake-panel').waitFor();
      const [session] = await docs(s, 'stocktakes');
      assert.equal(String(session.warehouse), warehouse);
    },
  },
  {
    name: 'inventory figures: an offline transfer of 50 out of a warehouse without them is listed with its product\'s name, then told refused once the server refuses it',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/inventory?tab=transfers');
      const form = t(page, 'transfer-form');
      await form.waitFor();
      await t(page, 'transfer-to').locator('option').nth(1).waitFor({ state: 'attached' });
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'transfer-from').selectOption('3');
      await t(page, 'transfer-to').selectOption('1');
      await form.locator('[data-testid="pick-search"]').fill('سكر أبيض');
      await form.locator('[data-testid="pick-hit"]', { hasText: 'سكر أبيض' }).first().click();
      await t(page, 'transfer-quantity').fill('50');
      await t(page, 'transfer-save').click();
      await notice(page, /حُفظت المناقلة على الجهاز/);
      const pending = t(page, 'transfer-row').filter({ has: page.locator('[data-testid="transfer-pending"]') });
      await pending.filter({ hasText: 'سكر أبيض ١ كغ × 50' }).waitFor();

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the transfer refused at sync', async () => (await outbox(page)).some((j) => j.type === 'stock_transfer' && j.status === 'failed'), { timeoutMs: 40_000 });
      await page.reload();
      await t(page, 'transfer-refused').first().waitFor();
      assert.match(await t(page, 'transfer-refused').first().textContent(), /^رفضه الخادم: .+/);
      await s.screenshot(page, 'refused transfer told');
      assert.equal((await docs(s, 'stock_transfers')).length, 0, 'nothing recorded at the server');
    },
  },
  {
    name: 'inventory figures: the adjustment dialog tells the balance after in the warehouse chosen, not the total of all',
    async run(s) {
      const page = await open(s, '/inventory?tab=stock');
      await t(page, 'stock-search').fill('شاي أخضر');
      const tea = t(page, 'stock-table').locator('[role="row"]', { has: page.locator('[data-testid="stock-name"]', { hasText: 'شاي أخضر' }) });
      await tea.locator('[data-testid="stock-quantity"]', { hasText: '40' }).waitFor();
      await tea.locator('[data-testid="stock-adjust"]').click();
      await t(page, 'adjust-quantity').fill('5');
      await t(page, 'adjust-warehouse').selectOption('1');
      await t(page, 'adjust-result').filter({ hasText: /: 45$/ }).waitFor();
      // The back store holds no tea: 5 there leaves 5, not 45.
      await t(page, 'adjust-warehouse').selectOption('3');
      await t(page, 'adjust-result').filter({ hasText: /: 5$/ }).waitFor();
      await t(page, 'adjust-save').click();
      await notice(page, /تمت تسوية الرصيد بنجاح/);
      const [movement] = (await docs(s, 'stock_movements')).filter((m) => m.movement_type === 'adjustment');
      assert.deepEqual([String(movement.warehouse), String(movement.quantity_delta)], ['3', '5']);
    },
  },
];
