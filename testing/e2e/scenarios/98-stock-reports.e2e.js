'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { framedPdf, keepPdf } = require('../harness/pdf');

// The stock tab's filters and its printed reports; a stocktake's team
// presence, its feed of counts and a count imported from a file.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const names = (page) => t(page, 'stock-table').locator('[data-testid="stock-name"]').allTextContents();

async function open(s, page, route, user = 'admin') {
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, user);
  await page.goto(s.url(route));
  await t(page, 'inventory-workspace').waitFor();
}

module.exports = [
  {
    name: 'stock tab: filters by text, state, range and a supplier\'s purchases; prints the balances, a count sheet, a blind one and the low stock',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'seed-purchases');
      const page = await s.newPage();
      await open(s, page, '/inventory?tab=stock');
      await t(page, 'stock-name').first().waitFor();
      const all = Number((await t(page, 'stock-count').textContent()).match(/\d+/)[0]);

      await t(page, 'stock-search').fill('6251002');
      await waitUntil('a barcode', async () => (await names(page)).join('|') === 'سكر أبيض ١ كغ');
      await t(page, 'stock-search').fill('');
      // A range typed the wrong way round is read both ways.
      await t(page, 'stock-more').locator('summary').click();
      await t(page, 'range-quantity-from').fill('20');
      await t(page, 'range-quantity-from').press('Tab');
      await t(page, 'range-quantity-to').fill('10');
      await t(page, 'range-quantity-to').press('Tab');
      await waitUntil('quantities 10 to 20', async () => {
        const q = (await t(page, 'stock-quantity').allTextContents()).map(Number);
        return q.length > 0 && q.length < all && q.every((x) => x >= 10 && x <= 20);
      });
      await t(page, 'range-quantity-from').fill('');
      await t(page, 'range-quantity-from').press('Tab');
      await t(page, 'range-quantity-to').fill('');
      await t(page, 'range-quantity-to').press('Tab');

      // What one supplier delivered, most valuable first.
      await t(page, 'activity-supplier').selectOption({ label: 'مطاحن الأقصى' });
      await t(page, 'stock-sort').selectOption('value_desc');
      await waitUntil('the supplier\'s products', async () => (await names(page)).join('|') === 'أرز بسمتي|زيت زيتون ١ لتر');
      await s.screenshot(page, 'stock filtered');

      let frames = 0;
      const printed = async (report, name) => {
        await t(page, 'stock-report').selectOption(report);
        await t(page, 'stock-print').click();
        const pdf = keepPdf(s.dir, name, await framedPdf(page, frames));
        frames += 1;
        return pdf.text;
      };
      const balances = await printed('stock', 'stock-report');
      for (const word of ['تقرير أرصدة المخزون', 'أرز بسمتي', 'زيت زيتون']) assert.ok(balances.includes(word), word);
      const sheet = await printed('count', 'count-sheet');
      assert.ok(sheet.includes('ورقة الجرد') && sheet.includes('رصيد النظام'));
      const blind = await printed('blind', 'blind-sheet');
      assert.ok(blind.includes('ورقة الجرد العمياء') && !blind.includes('رصيد النظام'));

      // Nothing the supplier delivered is short: the low-stock report says so.
      await t(page, 'stock-report').selectOption('low');
      await t(page, 'stock-print').click();
      await notice(page, 'لا أصناف ناقصة في القائمة.');
      await t(page, 'activity-supplier').selectOption('');
      await t(page, 'stock-zero').check();
      await t(page, 'stock-state').selectOption('zero');
      await waitUntil('zero rows only', async () => {
        const q = await t(page, 'stock-quantity').allTextContents();
        return q.length > 0 && q.every((x) => x === '0');
      });
      const low = await printed('low', 'low-stock');
      assert.ok(low.includes('تقرير النواقص') && low.includes('حد التنبيه'));
      await s.screenshot(page, 'zero stock');
    },
  },
  {
    name: 'stocktake team: a second counter shows as present with the product at hand, the feed lists the counts, a count file is matched then applied',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.patchUser('clerk', { permissions_list: ['inventory.view', 'products.view', 'inventory.stocktake'], perm_version: 2 });
      const page = await s.newPage();
      await open(s, page, '/inventory?tab=stocktakes');
      await t(page, 'stocktake-warehouse').selectOption('1');
      await t(page, 'stocktake-name').fill('جرد الفريق');
      await t(page, 'stocktake-start').click();
      await t(page, 'stocktake-panel').waitFor();

      const other = await s.browser.newContext();
      const second = await other.newPage();
      await open(s, second, '/inventory?tab=stocktakes', 'clerk');
      await t(second, 'stocktake-warehouse').selectOption('1');
      await t(second, 'stocktake-start').click();
      await t(second, 'confirm-dialog').filter({ hasText: 'توجد جلسة جرد مفتوحة' }).waitFor();
      await t(second, 'confirm-accept').click();
      await t(second, 'confirm-dialog').waitFor({ state: 'detached' });
      await t(second, 'stocktake-location').fill('رف ٢');
      await t(second, 'stocktake-location').press('Tab');
      await t(second, 'stocktake-search').fill('أرز بسمتي');
      await t(second, 'sheet-row').filter({ hasText: 'أرز بسمتي' }).click();
      await t(second, 'count-unit-1').fill('4');
      await t(second, 'count-add').click();
      await t(second, 'sheet-row').filter({ hasText: 'أرز بسمتي' }).locator('[data-testid="sheet-counted"]', { hasText: /^4$/ }).waitFor();

      // The first device learns on its next pulse.
      await t(page, 'presence-user').filter({ hasText: 'منى أمينة المخزن — رف ٢: أرز بسمتي' }).waitFor({ timeout: 20_000 });
      await t(page, 'stocktake-activity').locator('summary').click();
      await t(page, 'activity-row').filter({ hasText: 'منى أمينة المخزن: أضاف «أرز بسمتي» 4 — رف ٢' }).waitFor();

      // A count file: matched first, nothing counted yet; then set as my count at its location.
      await t(page, 'stocktake-import-open').click();
      await t(page, 'import-file').setInputFiles({ name: 'count.csv', mimeType: 'text/csv', buffer: Buffer.from('الباركود,الكمية\n6251001,7\n0004567,2\n999999,1\n') });
      await t(page, 'import-location').fill('مستودع');
      await t(page, 'import-match').click();
      await t(page, 'import-summary').filter({ hasText: 'مطابق 2 — لم يُطابق 1' }).waitFor();
      assert.deepEqual(await t(page, 'import-row').locator('td:nth-child(5)').allTextContents(), ['مطابق', 'مطابق', 'غير موجود في الورقة']);
      await s.screenshot(page, 'count file matched');
      const sheetRow = (name) => t(page, 'sheet-row').filter({ has: page.locator('[data-testid="sheet-name"]', { hasText: new RegExp(`^${name}`) }) });
      await t(page, 'stocktake-search').fill('شاي أخضر');
      assert.equal(await sheetRow('شاي أخضر').locator('[data-testid="sheet-counted"]').textContent(), '—');
      await t(page, 'import-apply').click();
      await notice(page, 'استُورد عدّ 2 صنف');
      await sheetRow('شاي أخضر').locator('[data-testid="sheet-counted"]', { hasText: /^7$/ }).waitFor();
      await t(page, 'activity-row').filter({ hasText: 'سامر الإداري: عيّن «شاي أخضر» 7 — مستودع' }).waitFor({ timeout: 20_000 });
      await s.screenshot(page, 'presence and feed');
      await other.close();
    },
  },
];
