'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');

// The warehouses a transfer or a stocktake is recorded in are the ones their
// selects show.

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
];
