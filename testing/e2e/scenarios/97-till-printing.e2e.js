'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { signIn } = require('../harness/screens');
const { chooseTillClient } = require('../harness/till');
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
  {
    name: 'till printing: a cash receipt says what was received and the change; a credit receipt carries the client\'s balance before and after',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await page.addInitScript(() => localStorage.setItem('autoPrintReceipt', 'true'));
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/'));
      await t(page, 'product-card').first().waitFor();

      await scan(page, '6251001');
      await t(page, 'posCartQty-0').waitFor();
      await t(page, 'pay-cash').click();
      await t(page, 'cash-received').fill('20');
      await t(page, 'cash-confirm').click();
      const cash = keepPdf(s.dir, 'cash-receipt', await framedPdf(page, 0));
      const flat = (text) => text.replace(/\s+/g, ' ');
      assert.match(flat(cash.text), /المستلم/);
      assert.match(flat(cash.text), /الباقي للزبون/);
      assert.ok(cash.text.includes('20.00') && cash.text.includes('7.50'), `received and change on the receipt: ${cash.text}`);

      // Sara owes 150.00: her credit sale's receipt shows it, the sale, and 162.50 after.
      await chooseTillClient(page, 'سارة النابلسي', 'سارة');
      await scan(page, '6251001');
      await t(page, 'posCartQty-0').waitFor();
      const frames = await page.locator('iframe[src^="blob:"]').count();
      await t(page, 'pay-credit').click();
      await t(page, 'posCartQty-0').waitFor({ state: 'detached' });
      const credit = keepPdf(s.dir, 'credit-receipt', await framedPdf(page, frames));
      assert.match(flat(credit.text), /الرصيد السابق/);
      assert.ok(credit.text.includes('150.00') && credit.text.includes('162.50'), `the balance block on the receipt: ${credit.text}`);
    },
  },
  {
    name: 'till printing: after a printed sale and after the quick expense\'s receipt the search box has the focus, and the next scan goes into the cart',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await page.addInitScript(() => localStorage.setItem('autoPrintReceipt', 'true'));
      await signIn(s, page, 'admin');
      await page.goto(s.url('/'));
      await t(page, 'open-float').fill('100');
      await t(page, 'open-submit').click();
      await t(page, 'open-shift-dialog').waitFor({ state: 'detached' });
      const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
      const scannedIn = async (code, total) => {
        await scan(page, code);
        await waitUntil(`the scan of ${code} in the cart`, async () => (await t(page, 'till-total').textContent()) === total);
      };

      await sell(page);
      await framedPdf(page, 0);
      // The frame printed; the focus is back where the cashier scans, for as long as the frame stays.
      for (let i = 0; i < 4; i++) {
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(await focused(), 'mainProductSearchInput');
      }
      await scannedIn('6251002', '6.00');
      await t(page, 'pay-cash').click();
      await t(page, 'cash-confirm').click();
      await t(page, 'posCartQty-0').waitFor({ state: 'detached' });
      await framedPdf(page, 1);

      // The quick expense prints its receipt; the scan after it is not lost either.
      await t(page, 'till-tools').click();
      await t(page, 'tool-quick-expense').click();
      await t(page, 'expense-amount').fill('5');
      await t(page, 'expense-note').fill('ضيافة');
      const frames = await page.locator('iframe[src^="blob:"]').count();
      await t(page, 'expense-submit').click();
      await t(page, 'notice').filter({ hasText: /تم تسجيل مصروف .* بقيمة 5\.00/ }).waitFor();
      await framedPdf(page, frames);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await focused(), 'mainProductSearchInput');
      await scannedIn('6251001', '12.50');
      await s.screenshot(page, 'scan after the expense receipt');
    },
  },
];
