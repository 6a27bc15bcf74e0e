'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { scan } = require('../harness/scanner');

// A cashier's day at the demo shop, one step after another as the shop lives
// it. Each area adds its own steps here: selling (barcode, search, mixed
// payment, online and offline) first.

const total = (page) => page.locator('[data-testid="till-total"]').textContent();
const pill = (page) => page.locator('[data-testid="last-sale-number"]');

module.exports = [
  {
    name: 'cashier day: selling by barcode and by search, a mixed payment, then a sale while the server is away',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/'));
      await page.locator('[data-testid="product-card"]').first().waitFor();

      // Morning: a barcode, and a name typed into the search box with Enter.
      await scan(page, '6251001');
      const box = page.locator('#mainProductSearchInput');
      await box.fill('أرز بسمتي');
      await page.locator('[data-testid="catalog-grid"][data-query="أرز بسمتي"]').waitFor();
      await box.press('Enter');
      await waitUntil('two lines', async () => (await total(page)) === '30.50');
      await page.locator('[data-testid="pay-mixed"]').click();
      await page.locator('[data-testid="mixed-cash"]').fill('20');
      await page.locator('[data-testid="mixed-transfer"]').fill('');
      await page.locator('[data-testid="mixed-card"]').fill('10.50');
      await page.locator('[data-testid="mixed-confirm"]').click();
      await pill(page).filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      await s.screenshot(page, 'first sale of the day');

      // Noon: the connection drops; the sale stays on the device and goes up once it is back.
      await s.shop.setOffline('api');
      await scan(page, '6251002');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await page.locator('[data-testid="last-sale-offline"]').waitFor();
      await s.shop.setOffline(false);
      await pill(page).filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor({ timeout: 45_000 });

      const sales = await s.shop.control('GET', 'documents?collection=sales');
      assert.deepEqual(sales.map((x) => [x.amount, x.payment_type]), [['30.50', 'mixed'], ['6.00', 'cash']]);
      assert.deepEqual(sales[0].payments.map((p) => [p.method, p.amount]), [['cash', '20.00'], ['card', '10.50']]);
    },
  },
];
