'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { startStocktake } = require('../harness/stocktake');
const { waitUntil } = require('../harness/wait');

// The inventory's warehouses, expiry and retail balance tabs.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const warehouse = (page, name) => t(page, 'warehouse-row').filter({ hasText: name });

async function api(s, method, path, body) {
  const login = await fetch(`${s.shop.origin}/api/auth/login/`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  const res = await fetch(`${s.shop.origin}/api/${path}`, { method, headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${access}` }, body: body && JSON.stringify(body) });
  return res.status === 204 ? null : res.json();
}

module.exports = [
  {
    name: 'inventory tabs: a warehouse created, made default and refused deactivation; a lot near expiry; the retail balance of sales by amount, online only',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.patchSettings({ enable_warehouses: true });
      await s.shop.control('POST', 'seed-purchases');
      await api(s, 'POST', 'sales/', { amount: '30.00', payment_type: 'cash', fund: 1, items: [] });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');

      await page.goto(s.url('/inventory/warehouses/new'));
      await t(page, 'warehouse-form').waitFor();
      await t(page, 'warehouse-save').click();
      await t(page, 'warehouse-error').filter({ hasText: 'الرجاء إدخال اسم الموقع / المستودع.' }).waitFor();
      await t(page, 'warehouse-name').fill('مستودع الشمال');
      await t(page, 'warehouse-type').selectOption('warehouse');
      await t(page, 'warehouse-save').click();
      await notice(page, 'أُضيف «مستودع الشمال»');
      await warehouse(page, 'مستودع الشمال').waitFor();
      await warehouse(page, 'مستودع الشمال').locator('[data-testid="warehouse-make-default"]').click();
      await warehouse(page, 'مستودع الشمال').locator('[data-testid="warehouse-default"]').waitFor();
      assert.equal(await t(page, 'warehouse-default').count(), 1);
      assert.equal(await t(page, 'warehouse-row').first().textContent().then((x) => x.includes('مستودع الشمال')), true);
      await warehouse(page, 'مستودع الشمال').locator('[data-testid="warehouse-toggle"]').click();
      await notice(page, 'لا يمكن تعطيل المستودع الافتراضي.');
      await warehouse(page, 'مستودع الشمال').locator('[data-testid="warehouse-delete"]').click();
      await notice(page, 'لا يمكن حذف المستودع الافتراضي. غيّر الافتراضي أولاً.');
      await warehouse(page, 'معرض الفرع').locator('[data-testid="warehouse-toggle"]').click();
      await warehouse(page, 'معرض الفرع').locator('[data-testid="warehouse-state"]', { hasText: 'معطّل' }).waitFor();
      await s.screenshot(page, 'warehouses');
      await warehouse(page, 'المعرض الرئيسي').locator('[data-testid="warehouse-make-default"]').click();
      await warehouse(page, 'المعرض الرئيسي').locator('[data-testid="warehouse-default"]').waitFor();

      await t(page, 'tab-expiry').click();
      await t(page, 'expiry-row').filter({ hasText: 'زيت زيتون ١ لتر' }).locator('[data-testid="expiry-phrase"]', { hasText: 'تنتهي بعد 20 يوماً' }).waitFor();
      await t(page, 'expiry-search').fill('أرز');
      await waitUntil('no lot of rice', async () => (await t(page, 'expiry-row').count()) === 0);
      await t(page, 'expiry-search').fill('');
      await t(page, 'expiry-status').selectOption('expired');
      await waitUntil('nothing expired', async () => (await t(page, 'expiry-row').count()) === 0);
      assert.equal((await s.shop.requests('/api/purchases/expiry/', 'GET')).at(-1).query.status, 'expired');

      await t(page, 'tab-balance').click();
      await t(page, 'balance-retail_sales_total').filter({ hasText: '30.00' }).waitFor();
      assert.equal(await t(page, 'balance-unmatched-count').textContent(), '1');
      await t(page, 'balance-estimate').check();
      await notice(page, 'حُفظ الإعداد');
      await t(page, 'balance-estimated_cost').filter({ hasText: '21.00' }).waitFor();
      const put = (await s.shop.requests('/api/store-settings/', 'PUT')).at(-1);
      assert.equal(put.body.estimate_unitemized_cost, true);
      await s.screenshot(page, 'retail balance');
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'balance-error').filter({ hasText: 'تعذّر حساب الميزان — يحتاج اتصالاً بالخادم.' }).waitFor({ timeout: 30_000 });
    },
  },
  {
    name: 'stocktake team: the manager asks for a line to be counted again and withdraws it; work assigned to me filters the sheet',
    timeoutMs: 90_000,
    async run(s) {
      const page = await startStocktake(s, 'جرد الأرز');
      await t(page, 'stocktake-search').fill('أرز بسمتي');
      await t(page, 'sheet-row').filter({ hasText: 'أرز بسمتي' }).click();
      await t(page, 'recount-ask').click();
      await t(page, 'confirm-input').fill('راجع الرف الخلفي');
      await t(page, 'confirm-accept').click();
      await t(page, 'sheet-row').filter({ hasText: 'أرز بسمتي' }).locator('[data-testid="sheet-recount"]', { hasText: 'إعادة عدّ: راجع الرف الخلفي' }).waitFor();
      const [asked] = await s.shop.requests('/api/inventory/stocktakes/*/recount/', 'POST');
      assert.deepEqual(asked.body, { product: 3, note: 'راجع الرف الخلفي' });
      await t(page, 'stocktake-search').fill('');
      await t(page, 'stocktake-recount-only').check();
      await waitUntil('only the line to recount', async () => (await t(page, 'sheet-row').count()) === 1);
      await s.screenshot(page, 'a line to count again');
      await t(page, 'recount-cancel').click();
      await t(page, 'sheet-row').first().waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/inventory/stocktakes/*/recount/', 'POST')).at(-1).body.cancel, true);

      // Work assigned to me: the sheet filters to it.
      await t(page, 'stocktake-recount-only').uncheck();
      await t(page, 'sheet-row').filter({ hasText: 'أرز بسمتي' }).click();
      await t(page, 'team-member').locator('option', { hasText: 'سامر الإداري' }).waitFor({ state: 'attached' });
      await t(page, 'team-member').selectOption({ label: 'سامر الإداري' });
      await t(page, 'team-assign-product').click();
      await t(page, 'team-assignment').filter({ hasText: 'أرز بسمتي' }).waitFor();
      const [given] = await s.shop.requests('/api/inventory/stocktakes/*/assignments/', 'POST');
      assert.deepEqual([given.body.categories, given.body.products], [[], [3]]);
      await t(page, 'stocktake-mine-only').and(page.locator(':checked')).waitFor();
      await waitUntil('only my line', async () => (await t(page, 'sheet-row').count()) === 1);
      await s.screenshot(page, 'work assigned to me');
      await t(page, 'team-unassign').click();
      await t(page, 'team-assignment').waitFor({ state: 'detached' });
    },
  },
];
