'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// The product list sorted by a clicked column, the grouped view with a
// variant group's stock, the spreadsheet export; the form's extra barcodes.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const names = (page) => t(page, 'products-table').locator('[data-testid="product-name"]').allTextContents();
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

module.exports = [
  {
    name: 'product list: a column sorts up, down and off, the grouped view holds a group\'s stock, the export downloads; the form adds, refuses and promotes extra barcodes',
    timeoutMs: 120_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/products?q=قميص'));
      await t(page, 'products-table').locator('[data-testid="product-name"]', { hasText: 'قميص قطني L' }).waitFor();

      await t(page, 'sort-stock').click();
      await waitUntil('ascending by stock', async () => (await names(page)).join('|') === 'قميص قطني|قميص قطني S|قميص قطني M|قميص قطني L');
      assert.equal(await t(page, 'products-table').locator('[role="columnheader"][aria-sort="ascending"]').textContent().then((x) => x.trim()), 'الرصيد ▲');
      await t(page, 'sort-stock').click();
      await waitUntil('descending by stock', async () => (await names(page)).join('|') === 'قميص قطني L|قميص قطني M|قميص قطني S|قميص قطني');
      await t(page, 'sort-stock').click();
      await waitUntil('the sort is off', async () => (await t(page, 'products-table').locator('[aria-sort]').count()) === 0);

      await t(page, 'products-grouped').check();
      await t(page, 'product-group').waitFor();
      await waitUntil('variants under their parent', async () => (await names(page)).join('|') === 'قميص قطني|قميص قطني S|قميص قطني M|قميص قطني L');
      const parent = t(page, 'products-table').locator('[role="row"]', { has: page.locator('[data-testid="product-group"]') });
      assert.equal(await parent.locator('[data-testid="product-stock"]').textContent(), '18');
      await s.screenshot(page, 'grouped view');
      // The view is remembered on the device.
      await page.reload();
      await t(page, 'product-group').waitFor();

      const [download] = await Promise.all([page.waitForEvent('download'), t(page, 'product-export').click()]);
      assert.match(download.suggestedFilename(), /^products_catalog_\d{4}-\d{2}-\d{2}\.xlsx$/);
      const bytes = fs.readFileSync(await download.path());
      assert.equal(bytes.subarray(0, 2).toString(), 'PK');

      await page.goto(s.url('/products/new'));
      await t(page, 'product-name-input').fill('ماء معدني مستورد');
      await t(page, 'product-barcode').fill('6299990000101');
      await t(page, 'extra-input').fill('6299990000101');
      await t(page, 'extra-add').click();
      await page.getByText('هذا هو الباركود الأساسي للصنف نفسه.').waitFor();
      // A code of another product (a variant's).
      await t(page, 'extra-input').fill('6290000009310');
      await t(page, 'extra-add').click();
      await page.getByText('الباركود مستخدم بالفعل لصنف آخر «قميص قطني S» (45.00)').waitFor();
      await t(page, 'extra-input').fill('6299990000118');
      await t(page, 'extra-add').click();
      await t(page, 'extra-barcode').filter({ hasText: '6299990000118' }).waitFor();
      await t(page, 'extra-input').fill('6299990000118');
      await t(page, 'extra-add').click();
      await page.getByText('الباركود مضاف من قبل.').waitFor();
      await t(page, 'extra-primary').click();
      await waitUntil('the extra made primary', async () => (await t(page, 'product-barcode').inputValue()) === '6299990000118');
      await t(page, 'extra-barcode').filter({ hasText: '6299990000101' }).waitFor();
      await t(page, 'product-purchase').fill('1.00');
      await t(page, 'product-sale').fill('2.00');
      await s.screenshot(page, 'extra barcodes');
      await t(page, 'product-save').click();
      await notice(page, 'تم إضافة الصنف الجديد "ماء معدني مستورد" بنجاح');
      await waitUntil('the product sent', async () => (await s.shop.requests('/api/products/', 'POST')).length === 1);
      const [posted] = await s.shop.requests('/api/products/', 'POST');
      assert.deepEqual([posted.body.barcode, posted.body.additional_barcodes], ['6299990000118', ['6299990000101']]);
    },
  },
  {
    name: 'product form: a sale price in JOD follows a markup through the rate, keeps its three decimals and is judged against the cost in the base currency',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/products/new'));
      await t(page, 'product-price-currency').locator('option[value="JOD"]').waitFor({ state: 'attached' });
      await t(page, 'product-name-input').fill('عطر مستورد');
      await t(page, 'product-price-currency').selectOption('JOD');
      await t(page, 'product-purchase').fill('51.50');
      await t(page, 'markup-10').click();
      // 51.50 × 1.10 = 56.65 in the base currency, 11.000 at 5.15 a dinar.
      await waitUntil('the converted price', async () => (await t(page, 'product-sale').inputValue()) === '11.000');
      await page.getByText('يعادل 56.65 ILS — هامش الربح على التكلفة 10.0%').waitFor();
      await t(page, 'product-sale').fill('10.125');
      await page.getByText('يعادل 52.14 ILS').waitFor();
      // A dozen follows in dinars at three decimals, its cost in the base currency.
      await t(page, 'unit-preset-6').click();
      await waitUntil('the dozen\'s prices', async () => (await t(page, 'unit-sale').inputValue()) === '60.750' && (await t(page, 'unit-purchase').inputValue()) === '309.00');
      await t(page, 'unit-hint').filter({ hasText: 'الحبة بـ10.125 — هامش 1.2%' }).waitFor();
      await t(page, 'unit-sale').fill('55.000');
      await t(page, 'unit-warning').filter({ hasText: 'سعر البيع أقل من التكلفة — بيعٌ بخسارة' }).waitFor();
      await s.screenshot(page, 'a sale price in JOD');
      await t(page, 'product-save').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'راجع أسعار الوحدات' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إضافة الصنف الجديد "عطر مستورد" بنجاح');
      await waitUntil('the product sent', async () => (await s.shop.requests('/api/products/', 'POST')).length === 1);
      const [posted] = await s.shop.requests('/api/products/', 'POST');
      assert.deepEqual([posted.body.price_currency, posted.body.sale_price, posted.body.purchase_price], ['JOD', '10.125', '51.50']);
      const [dozen] = posted.body.units_data;
      assert.deepEqual([dozen.sale_price, dozen.purchase_price, dozen.price_currency], ['55.000', '309.00', 'JOD']);
    },
  },
];
