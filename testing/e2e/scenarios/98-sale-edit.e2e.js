'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');

// Editing a sale: the checks before anything is sent (a rounding past its
// limit, a date in the future of the shop's clock) and an edit refused as
// stale because another screen saved the sale first.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const edits = async (s) => (await s.shop.requests('/api/sales/*/edit_sale/', 'POST')).filter((r) => r.status !== null);

async function openEdit(s, page, id) {
  await page.goto(s.url(`/sales/${id}/edit`));
  await t(page, 'sensitive-secret').fill('1111');
  await t(page, 'sensitive-confirm').click();
  await t(page, 'edit-line-0').waitFor();
}

module.exports = [
  {
    name: 'sale edit: a rounding past 10 % and a future date are refused before sending; a stale edit gets the conflict text',
    async run(s) {
      const page = await managerTill(s);
      await scan(page, '6251001');
      await scan(page, '6251001');
      await page.keyboard.press('F10');
      await t(page, 'cash-confirm').click();
      await page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      const [sale] = (await s.shop.control('GET', 'documents?collection=sales')).filter((d) => !d.seeded_preview);

      await openEdit(s, page, sale.id);
      const loadedDate = await t(page, 'edit-date').inputValue();
      await t(page, 'edit-rounding').fill('5');
      await t(page, 'edit-rounding').press('Tab');
      await t(page, 'edit-save').click();
      await t(page, 'edit-error').filter({ hasText: 'فرق التقريب (5.00) يتجاوز الحد المسموح (2.50) — أزله ثم أعد الحفظ.' }).waitFor();
      await t(page, 'edit-rounding').fill('0');
      await t(page, 'edit-rounding').press('Tab');
      const nextYear = `${Number(loadedDate.slice(0, 4)) + 1}${loadedDate.slice(4)}`;
      await t(page, 'edit-date').fill(nextYear);
      await t(page, 'edit-save').click();
      await t(page, 'edit-error').filter({ hasText: 'تاريخ البيع لا يمكن أن يكون في المستقبل' }).waitFor();
      await t(page, 'edit-date').fill(loadedDate);
      assert.equal((await edits(s)).length, 0, 'nothing sent by a refused edit');
      await s.screenshot(page, 'sale edit refused');

      // Another screen saves the sale first.
      const other = await s.newPage();
      await other.setViewportSize({ width: 1366, height: 900 });
      await openEdit(s, other, sale.id);
      await t(other, 'edit-qty-0').fill('3');
      await t(other, 'edit-qty-0').press('Tab');
      await t(other, 'edit-net').filter({ hasText: /^37\.50$/ }).waitFor();
      await t(other, 'edit-save').click();
      await other.waitForURL((u) => u.pathname === '/reports/daily-sales');

      await t(page, 'edit-qty-0').fill('1');
      await t(page, 'edit-qty-0').press('Tab');
      await t(page, 'edit-save').click();
      await t(page, 'edit-error').filter({ hasText: 'تعارض في النسخة' }).waitFor();
      const [first, second] = await edits(s);
      assert.equal(first.status, 200);
      assert.equal(second.status, 409);
      assert.equal(first.body.items[0].conversion_factor, sale.items[0].conversion_factor ?? 1, 'the factor goes back as loaded');
      const [now] = (await s.shop.control('GET', 'documents?collection=sales')).filter((d) => d.id === sale.id);
      assert.equal(now.items[0].quantity, '3');
      await s.screenshot(page, 'stale sale edit');
    },
  },
];
