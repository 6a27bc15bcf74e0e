'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { signIn } = require('../harness/screens');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');

// Printing after a sale at the till in web mode: a device that prints every
// sale hands each receipt, as a PDF of the thermal roll, to the print frame;
// a print that fails says so and never undoes the sale.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

async function sell(page) {
  await scan(page, '6251001');
  await t(page, 'posCartQty-0').waitFor();
  await t(page, 'pay-cash').click();
  await t(page, 'cash-confirm').click();
  await t(page, 'posCartQty-0').waitFor({ state: 'detached' });
  return (await t(page, 'last-sale-number').textContent()).trim();
}

module.exports = [
  {
    name: 'till printing: with automatic printing each sale\'s receipt reaches the print frame; a failed print is told and the sale stays saved',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await page.addInitScript(() => localStorage.setItem('autoPrintReceipt', 'true'));
      let refuse = true;
      await page.route('**/assets/fonts/tajawal.json', (route) => (refuse ? route.fulfill({ status: 404, body: 'missing' }) : route.continue()));
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/'));
      await t(page, 'product-card').first().waitFor();

      // The receipt's font cannot be had: the cashier is told, the sale is kept.
      const first = await sell(page);
      await page.locator('[data-testid="notice"]', { hasText: 'تعذّرت طباعة الإيصال — تحقّق من الطابعة' }).waitFor();
      assert.equal(await page.locator('iframe[src^="blob:"]').count(), 0, 'nothing half-printed');

      // The next sale prints: its number and total on an 80 mm roll.
      refuse = false;
      const second = await sell(page);
      assert.notEqual(second, first);
      const receipt = keepPdf(s.dir, 'till-receipt', await framedPdf(page, 0));
      assert.equal(receipt.width, 226);
      assert.ok(receipt.text.includes(second), `${second} on the receipt`);
      assert.ok(receipt.text.includes('12.50'));
      await waitUntil('both sales at the server', async () => (await s.shop.control('GET', 'documents?collection=sales')).length === 2);
      await s.screenshot(page, 'till after the printed sale');
    },
  },
];
