'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const balances = (s) => s.shop.control('GET', 'balances');
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' + '1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082', 'hex');

async function openForm(s, page, path = '/purchases/new') {
  await page.setViewportSize({ width: 1440, height: 900 });
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  await t(page, 'purchase-form').waitFor();
  await t(page, 'purchase-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
}

const line = (page, n) => t(page, 'purchase-line').nth(n);

async function scan(page, code) {
  await t(page, 'purchase-scan').fill(code);
  await t(page, 'purchase-scan').press('Enter');
}

/** Answers the confirmation with the button of that label, returning the dialog's text. */
async function answer(page, label) {
  const button = page.locator('dialog.cf-layer button', { hasText: label });
  await button.waitFor();
  const text = await page.locator('dialog.cf-layer').textContent();
  await button.click();
  await button.waitFor({ state: 'detached' });
  return text;
}

/** A save refused with its text in the error dialog and under the form. */
async function refused(page, text) {
  await t(page, 'purchase-error').filter({ hasText: text }).waitFor();
  assert.match(await answer(page, 'حسناً'), new RegExp(text));
}

module.exports = [
  {
    name: 'purchases: a credit invoice from scans and the picker, a carton unit, split parts, the confirmation balances and a photo; the request and the server agree',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'seed-purchases');
      const page = await s.newPage();
      await openForm(s, page);
      await t(page, 'purchase-supplier').selectOption({ label: 'مطاحن الأقصى' });
      await scan(page, '6251001');
      await line(page, 0).locator('[data-testid="line-total"]', { hasText: '8.00' }).waitFor();
      await scan(page, '6251001');
      await t(page, 'line-occurrence').filter({ hasText: '2 من 2' }).waitFor();
      await line(page, 1).locator('[data-testid="line-remove"]').click();
      await t(page, 'purchase-line').nth(1).waitFor({ state: 'detached' });

      await line(page, 0).locator('[data-testid="line-minus"]').click();
      assert.equal(await line(page, 0).locator('[data-testid="line-qty"]').inputValue(), '1', '1 stays 1');
      await line(page, 0).locator('[data-testid="line-unit"]').selectOption('custom');
      await t(page, 'custom-unit').waitFor();
      assert.equal(await t(page, 'custom-unit-purchase').inputValue(), '96.00', '12 × 8.00');
      await t(page, 'custom-unit-name').fill('');
      await t(page, 'custom-unit-apply').click();
      await t(page, 'custom-unit-error').filter({ hasText: 'اكتب اسم العبوة' }).waitFor();
      await t(page, 'custom-unit-name').fill('كرتونة');
      await t(page, 'custom-unit-apply').click();
      await notice(page, /عبوة «كرتونة»/);
      await line(page, 0).locator('[data-testid="line-total"]', { hasText: '96.00' }).waitFor();

      await t(page, 'purchase-scan').fill('بسمتي');
      await t(page, 'picker-product').filter({ hasText: 'أرز بسمتي' }).click();
      await line(page, 1).locator('[data-testid="line-total"]', { hasText: '13.00' }).waitFor();
      await t(page, 'net-total').filter({ hasText: '109.00' }).waitFor();

      await t(page, 'mode-split').click();
      await t(page, 'split-cash').fill('-5');
      await t(page, 'split-cash').fill('120');
      await t(page, 'purchase-save').click();
      await refused(page, 'مجموع المدفوع نقداً وبنكياً أكبر من صافي الفاتورة');
      await t(page, 'split-cash').fill('40');
      await t(page, 'purchase-due').fill('2020-01-01');
      await t(page, 'purchase-save').click();
      await refused(page, 'تاريخ الاستحقاق لا يسبق تاريخ الفاتورة');
      await t(page, 'purchase-due').fill('');

      await t(page, 'purchase-photo').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
      await notice(page, /الملف ليس صورة/);
      await t(page, 'purchase-photo').setInputFiles({ name: 'paper.png', mimeType: 'image/png', buffer: PNG });
      await t(page, 'photo-ready').waitFor();
      await t(page, 'purchase-invoice-number').fill('AQ-9001');
      await s.screenshot(page, 'purchase form with a carton line and split parts');

      await t(page, 'purchase-save').click();
      const summary = await answer(page, 'تأكيد الحفظ');
      assert.match(summary, /رصيد المورد قبل\s*1,?165\.00/, 'aqsa owes 1200 − 400 + 365');
      assert.match(summary, /رصيد المورد بعد\s*1,?234\.00/, 'the credit part 109.00 − 40.00 added');
      await notice(page, /تم حفظ فاتورة الشراء رقم PUR-\d+ بنجاح/);
      await t(page, 'purchase-details').waitFor();
      await t(page, 'saved-banner').filter({ hasText: 'تم حفظ فاتورة المشتريات' }).waitFor();
      await t(page, 'details-status').filter({ hasText: 'آجل — مسددة جزئياً' }).waitFor();
      await s.screenshot(page, 'purchase details after saving');

      const posts = (await s.shop.requests('/api/purchases/', 'POST')).filter((r) => r.status === 201);
      assert.equal(posts.length, 1, 'one invoice however the buttons were pressed');
      const stored = (await s.shop.control('GET', 'documents?collection=purchases')).find((p) => p.invoice_number === 'AQ-9001');
      assert.match(stored.invoice_image, /paper\.png$/, 'the photo went with the invoice');
      assert.deepEqual([stored.amount, stored.payment_type, stored.paid_cash, stored.items[0].conversion_factor, stored.items[0].unit_name], ['109.00', 'credit', '40.00', 12, 'كرتونة']);
      const b = await balances(s);
      assert.equal(b.funds['1'], (870 - 40).toFixed(2), 'the cash part left the cash fund');
      assert.equal(b.stock['1'], 48 + 12, 'a carton of 12 teas received');
    },
  },
];
