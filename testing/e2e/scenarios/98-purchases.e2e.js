'use strict';

const assert = require('node:assert/strict');
const { booted, fillLogin, landedOn, shopChooser, signIn } = require('../harness/screens');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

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
      await hasValue(line(page, 0).locator('[data-testid="line-qty"]'), '1', '1 stays 1');
      await line(page, 0).locator('[data-testid="line-unit"]').selectOption('custom');
      await t(page, 'custom-unit').waitFor();
      await hasValue(t(page, 'custom-unit-purchase'), '96.00', '12 × 8.00');
      await t(page, 'custom-unit-name').fill('');
      await t(page, 'custom-unit-apply').click();
      await t(page, 'custom-unit-error').filter({ hasText: 'اكتب اسم العبوة' }).waitFor();
      await t(page, 'custom-unit-name').fill('كرتونة');
      await t(page, 'custom-unit-apply').click();
      await notice(page, /تم حفظ عبوة «كرتونة» على الصنف وتطبيقها على الفاتورة/);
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

      const before = await balances(s);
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
      assert.equal(Number(b.funds['1']), Number(before.funds['1']) - 40, `the cash part left the cash fund: ${JSON.stringify([before.funds, b.funds, stored.paid_cash_fund, stored.fund])}`);
      assert.equal(b.stock['1'], before.stock['1'] + 12, 'a carton of 12 teas received');
      // The history last: the server's first history read seeds its preview documents.
      await t(page, 'details-timeline').click();
      await t(page, 'invoice-timeline').waitFor();
      await t(page, 'timeline-loading').waitFor({ state: 'detached' });
      assert.equal(await t(page, 'timeline-error').count(), 0, 'the history reads');
    },
  },
  {
    name: 'purchases: a JOD invoice at three decimals with its base amount; hold, reload, resume and delete; a viewer sees no writes',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'seed-purchases');
      const page = await s.newPage();
      await openForm(s, page);
      await t(page, 'purchase-supplier').selectOption({ label: 'شركة الأمل للتوريد' });
      await t(page, 'purchase-currency').selectOption('JOD');
      await scan(page, '0123');
      await line(page, 0).locator('[data-testid="line-name"]', { hasText: 'حليب طازج' }).waitFor();
      await line(page, 0).locator('[data-testid="line-price"]').fill('1.005');
      await line(page, 0).locator('[data-testid="line-qty"]').fill('3');
      await line(page, 0).locator('[data-testid="line-total"]', { hasText: '3.015' }).waitFor();
      await t(page, 'purchase-rate').fill('');
      await t(page, 'purchase-save').click();
      await refused(page, 'أدخل سعر الصرف لعملة الفاتورة.');
      await t(page, 'purchase-rate').fill('5.1234567');
      await t(page, 'purchase-save').click();
      await refused(page, 'سعر الصرف غير صالح');
      await t(page, 'purchase-rate').fill('٠');
      await t(page, 'purchase-save').click();
      await refused(page, 'سعر الصرف يجب أن يكون أكبر من صفر.');
      await t(page, 'purchase-rate').fill('٥٫١٥');
      await t(page, 'base-amount').filter({ hasText: '15.53' }).waitFor();
      await t(page, 'purchase-note').fill('دفعة الحليب');
      await s.screenshot(page, 'a JOD invoice at three decimals');

      await t(page, 'purchase-hold').click();
      await notice(page, /تم تعليق فاتورة الشراء #\d+ بنجاح/);
      await t(page, 'purchases-workspace').waitFor();
      await page.reload();
      await t(page, 'held-open').click();
      await t(page, 'held-row').filter({ hasText: 'شركة الأمل للتوريد' }).waitFor();
      await s.screenshot(page, 'held purchases drawer');
      await t(page, 'held-resume').first().click();
      await t(page, 'purchase-form').waitFor();
      await line(page, 0).locator('[data-testid="line-total"]', { hasText: '3.015' }).waitFor();
      await hasValue(t(page, 'purchase-note'), 'دفعة الحليب');
      await t(page, 'purchase-save').click();
      const summary = await answer(page, 'تأكيد الحفظ');
      assert.match(summary, /3\.015/);
      await notice(page, /تم حفظ فاتورة الشراء رقم PUR-\d+ بنجاح/);
      const [post] = (await s.shop.requests('/api/purchases/', 'POST')).filter((r) => r.status === 201);
      const body = post.body ?? {};
      assert.deepEqual([body.amount, body.currency_code, body.exchange_rate, body.base_amount], ['3.015', 'JOD', '5.150000', '15.53']);
      assert.equal((await s.shop.requests('/api/purchases/drafts/*', 'DELETE')).length + (await s.shop.requests('/api/purchases/drafts/', 'POST')).length >= 1, true);
      await page.goto(s.url('/purchases'));
      await t(page, 'held-open').click();
      await t(page, 'held-count').filter({ hasText: /^0 فاتورة/ }).waitFor();

      // A held one deleted from the drawer.
      await page.goto(s.url('/purchases/new'));
      await t(page, 'purchase-hold').click();
      await notice(page, /أضف صنفاً واحداً أو اختر مورداً على الأقل قبل تعليق الفاتورة/);
      await t(page, 'purchase-supplier').selectOption({ label: 'مطاحن الأقصى' });
      await t(page, 'purchase-hold').click();
      await t(page, 'purchases-workspace').waitFor();
      await t(page, 'held-open').click();
      await t(page, 'held-delete').first().click();
      await answer(page, 'حذف');
      await notice(page, /تم حذف فاتورة الشراء المعلّقة/);
      await t(page, 'held-row').first().waitFor({ state: 'detached' });

      await s.shop.control('PATCH', 'users/clerk', { permissions_list: ['purchases.view'], perm_version: 5 });
      const viewer = await s.newPage();
      await signIn(s, viewer, 'clerk');
      await viewer.goto(s.url('/purchases'));
      await t(viewer, 'purchase-ref').filter({ hasText: 'PUR-D-0003' }).waitFor();
      for (const id of ['purchase-new', 'purchase-edit', 'purchase-cancel', 'return-new']) assert.equal(await t(viewer, id).count(), 0, `${id} hidden`);
      await s.screenshot(viewer, 'the list for a viewer');
    },
  },
  {
    name: 'purchases: settling in full on the purchase date converts the invoice, on another day records a payment (the fund fed); an edit moves the supplier, below the paid amount refused',
    timeoutMs: 150_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-purchases');
      const docs = await s.shop.control('GET', 'documents?collection=purchases');
      const credit = docs.find((p) => p.serial === 'PUR-D-0003');
      const dairy = docs.find((p) => p.serial === 'PUR-S-0002');
      const page = await s.newPage();
      await openForm(s, page);
      await page.goto(s.url(`/purchases/${credit.id}`));
      await t(page, 'details-status').filter({ hasText: 'آجل — غير مسددة' }).waitFor();
      await t(page, 'details-settle').click();
      await t(page, 'settle-amount').fill('400');
      await t(page, 'settle-submit').click();
      await t(page, 'settle-error').filter({ hasText: 'الرجاء إدخال مبلغ دفع صالح أقل من أو يساوي قيمة الفاتورة المتبقية' }).waitFor();
      await t(page, 'settle-amount').fill('365');
      await t(page, 'settle-date').fill(credit.purchase_date);
      await t(page, 'settle-submit').click();
      await answer(page, 'تأكيد');
      await notice(page, /تم تسديد الفاتورة بنجاح وتحويلها إلى مدفوعة/);
      await t(page, 'details-status').filter({ hasText: 'نقدي — مدفوعة' }).waitFor();
      const converted = (await s.shop.control('GET', 'documents?collection=purchases')).find((p) => p.id === credit.id);
      assert.deepEqual([converted.payment_type, converted.purchase_date], ['cash', credit.purchase_date], 'the receipt keeps its day');

      await page.goto(s.url(`/purchases/${dairy.id}`));
      await t(page, 'details-settle').click();
      await t(page, 'settle-submit').click();
      await answer(page, 'تأكيد');
      await answer(page, 'خيارات أخرى');
      await answer(page, 'تغذية والمتابعة');
      await notice(page, /تم تغذية الصندوق وتسجيل الدفعة بنجاح/);
      await t(page, 'details-status').filter({ hasText: 'آجل — مسددة بالكامل' }).waitFor();
      const still = (await s.shop.control('GET', 'documents?collection=purchases')).find((p) => p.id === dairy.id);
      assert.deepEqual([still.payment_type, still.purchase_date], ['credit', dairy.purchase_date], 'another day: the invoice stays, a payment is recorded');
      const pays = await s.shop.control('GET', 'documents?collection=supplier_payments');
      assert.equal(pays.filter((p) => String(p.purchase) === String(dairy.id)).length, 1);
      await s.screenshot(page, 'settled by a payment');

      // The split invoice has 50.00 paid: its edit keeps the net above that, and a supplier change unlinks.
      const split = docs.find((p) => p.serial === 'PUR-D-0004');
      await page.goto(s.url(`/purchases/${split.id}`));
      await t(page, 'details-settle').click();
      await t(page, 'settle-amount').fill('30');
      await t(page, 'settle-submit').click();
      await answer(page, 'تأكيد');
      // The cash fund was emptied by the payment above: fed again.
      await answer(page, 'خيارات أخرى');
      await answer(page, 'تغذية والمتابعة');
      await notice(page, /تم تغذية الصندوق وتسجيل الدفعة بنجاح/);
      await page.goto(s.url(`/purchases/${split.id}/edit`));
      await line(page, 0).waitFor();
      await t(page, 'split-locked').waitFor();
      await t(page, 'purchase-discount').fill('60');
      await t(page, 'purchase-save').click();
      await refused(page, 'سُدِّد على الفاتورة 80.00');
      await t(page, 'purchase-discount').fill('0');

      // Meanwhile another window saves the same invoice: this save meets the conflict and keeps its form.
      const other = await s.newPage();
      await signIn(s, other, 'admin');
      await other.goto(s.url(`/purchases/${split.id}/edit`));
      await line(other, 0).waitFor();
      await t(other, 'purchase-note').fill('من نافذة أخرى');
      await t(other, 'purchase-save').click();
      await answer(other, 'تأكيد الحفظ');
      await notice(other, /تم تعديل فاتورة الشراء/);
      await other.close();
      await t(page, 'purchase-note').fill('ملاحظتي');
      await t(page, 'purchase-save').click();
      await answer(page, 'تأكيد الحفظ');
      await t(page, 'purchase-error').filter({ hasText: 'تم تعديل هذا المستند من جهاز آخر.' }).waitFor();
      await hasValue(t(page, 'purchase-note'), 'ملاحظتي', 'the form is kept');
      await s.screenshot(page, 'an edit meets the conflict');

      await t(page, 'purchase-supplier').selectOption({ label: 'مكتبة الرازي' });
      await t(page, 'link-actions').waitFor();
      await t(page, 'payments-unlink').click();
      await s.screenshot(page, 'supplier change with linked payments');
      await t(page, 'purchase-save').click();
      await answer(page, 'تأكيد الحفظ');
      await notice(page, /تم تعديل فاتورة الشراء رقم PUR-D-0004 بنجاح/);
      const patch = (await s.shop.requests(`/api/purchases/${split.id}/`, 'PATCH')).filter((r) => r.status === 200).at(-1);
      assert.equal(patch.body.linked_payments_action, 'unlink');
      assert.equal(patch.body.paid_cash, undefined, 'locked parts are not sent');
      const payment = (await s.shop.control('GET', 'documents?collection=supplier_payments')).find((p) => p.amount === '30.00');
      assert.equal(payment.purchase, null, 'the payment stays on the old supplier');
      void seeded;
    },
  },
  {
    name: 'purchase returns: 2 cartons of 12 at 24.00 and at 25.00 go in base units with the totals the user saw; beyond stock refused; cancel leaves a reversal',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'seed-purchases');
      const page = await s.newPage();
      await page.setViewportSize({ width: 1440, height: 900 });
      await signIn(s, page, 'admin');

      const returnOf = async (price, expectRefusal = false) => {
        await page.goto(s.url('/purchases/returns/new'));
        await t(page, 'return-form').waitFor();
        await t(page, 'return-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
        await t(page, 'return-supplier').selectOption({ label: 'مطاحن الأقصى' });
        await t(page, 'return-search').fill('قهوة');
        await t(page, 'return-search').press('Enter');
        await t(page, 'return-line').first().waitFor();
        await t(page, 'return-unit').first().selectOption({ label: 'كرتونة (12)' });
        await t(page, 'return-qty').first().fill('2');
        await t(page, 'return-price').first().fill(price);
        await t(page, 'return-total').filter({ hasText: (Number(price) * 2).toFixed(2) }).waitFor();
        await t(page, 'return-save').click();
        if (expectRefusal) return t(page, 'return-error').filter({ hasText: 'تتجاوز المخزون' }).waitFor();
        await notice(page, /تم حفظ مرتجع الشراء رقم PRET-\d+ بنجاح/);
        await t(page, 'purchases-workspace').waitFor();
      };

      await page.goto(s.url('/purchases/returns/new'));
      await t(page, 'return-save').click();
      await t(page, 'return-error').filter({ hasText: 'الرجاء اختيار المورد' }).waitFor();
      await returnOf('24', true);
      await s.screenshot(page, 'a return refused beyond stock');

      // 4 cartons received (the carton's own barcode picks the unit), then both returns fit the stock.
      await page.goto(s.url('/purchases/new'));
      await t(page, 'purchase-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
      await t(page, 'purchase-supplier').selectOption({ label: 'مطاحن الأقصى' });
      await scan(page, '7004567');
      await line(page, 0).locator('[data-testid="line-unit"] option:checked', { hasText: 'كرتونة' }).waitFor({ state: 'attached' });
      await line(page, 0).locator('[data-testid="line-qty"]').fill('4');
      await line(page, 0).locator('[data-testid="line-price"]').fill('24');
      await t(page, 'purchase-save').click();
      await answer(page, 'تأكيد الحفظ');
      await notice(page, /تم حفظ فاتورة الشراء رقم/);

      await returnOf('24');
      await returnOf('25');
      const posts = (await s.shop.requests('/api/purchases/returns/', 'POST')).filter((r) => r.status === 201).map((r) => r.body);
      assert.deepEqual(posts.map((b) => [b.total_amount, b.items[0].quantity, b.items[0].price, b.items[0].total_price]), [
        ['48.00', 24, '2.00', '48.00'],
        ['50.00', 24, '2.08', '50.00'],
      ], 'base units; the total stays what the user saw');
      await t(page, 'return-ref').first().waitFor();
      await s.screenshot(page, 'returns tab with two new returns');

      const second = t(page, 'returns-table').locator('[role="row"]', { hasText: '50.00' }).first();
      await second.locator('[data-testid="return-cancel"]').click();
      const text = await answer(page, 'تأكيد الإلغاء');
      assert.match(text, /ستعود البضاعة إلى المخزن ويعود المبلغ إلى دين المورد "مطاحن الأقصى"/);
      await notice(page, /تم إلغاء مرتجع الشراء وعكس أثره على المخزون ودين المورد/);
      await t(page, 'returns-tab-reversal').click();
      await t(page, 'return-ref').filter({ hasText: /^إلغاء PRET-\d+-R$/ }).first().waitFor();
      await s.screenshot(page, 'the reversal entries');
    },
  },
  {
    name: 'purchase details: the invoice\'s vouchers (one printed, several to choose from), a quick edit, a product made from the picker, a share to the chat, the online-only notice',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'seed-purchases');
      const docs = await s.shop.control('GET', 'documents?collection=purchases');
      const split = docs.find((p) => p.serial === 'PUR-D-0004');
      const credit = docs.find((p) => p.serial === 'PUR-D-0003');
      const bank = docs.find((p) => p.serial === 'PUR-D-0002');
      for (const [serial, amount] of [['SP-D-71', '100.00'], ['SP-D-72', '65.00']]) {
        await s.shop.control('POST', 'documents', { collection: 'supplier_payments', fields: {
          supplier: credit.supplier, purchase: credit.id, amount, payment_method: 'cash', fund: 1, serial, payment_date: credit.purchase_date, notes: `دفعة ${serial}`,
        } });
      }
      const page = await s.newPage();
      await openForm(s, page);

      // The split invoice's cash part is its one voucher, printed at once.
      await page.goto(s.url(`/purchases/${split.id}`));
      await t(page, 'details-voucher').click();
      const one = keepPdf(s.dir, 'split-invoice-voucher', await framedPdf(page, 0));
      assert.ok(one.text.includes('50.00'), 'the cash part');
      // Two payments on the credit invoice: the user picks one.
      await page.goto(s.url(`/purchases/${credit.id}`));
      await t(page, 'details-voucher').click();
      await t(page, 'voucher-choice').getByText('2 دفعات — اختر السند').waitFor();
      await s.screenshot(page, 'choosing a voucher of the invoice');
      await t(page, 'voucher-option').filter({ hasText: 'SP-D-72' }).click();
      const chosen = keepPdf(s.dir, 'chosen-voucher', await framedPdf(page, 0));
      assert.ok(chosen.text.includes('SP-D-72') && chosen.text.includes('65.00'), 'the chosen payment');

      // A quick edit turns the bank invoice into a credit one with another paper number and amount.
      await page.goto(s.url(`/purchases/${bank.id}`));
      await t(page, 'details-quick-edit').click();
      await t(page, 'qe-amount').fill('0');
      await t(page, 'qe-submit').click();
      await t(page, 'qe-error').filter({ hasText: 'الرجاء إدخال قيمة فاتورة صالحة' }).waitFor();
      await t(page, 'qe-amount').fill('45');
      await t(page, 'qe-number').fill('DX-1');
      await t(page, 'qe-type').selectOption('credit');
      await s.screenshot(page, 'quick edit of an invoice');
      await t(page, 'qe-submit').click();
      await notice(page, /تم تعديل الفاتورة بنجاح/);
      await t(page, 'details-status').filter({ hasText: 'آجل — غير مسددة' }).waitFor();
      const patch = (await s.shop.requests(`/api/purchases/${bank.id}/`, 'PATCH')).at(-1);
      assert.deepEqual([patch.status, patch.body.amount, patch.body.invoice_number, patch.body.payment_type, patch.body.fund], [200, '45.00', 'DX-1', 'credit', '']);
      assert.equal(patch.body.items, undefined, 'the lines stay as they are');

      // An unknown code: the product is made from the picker and lands on the invoice.
      await page.goto(s.url('/purchases/new'));
      await t(page, 'purchase-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
      await scan(page, '6259999');
      await t(page, 'product-picker').getByText('لا يوجد صنف مطابق').waitFor();
      await t(page, 'picker-new-product').click();
      await hasValue(t(page, 'np-barcode'), '6259999');
      await t(page, 'np-submit').click();
      await t(page, 'np-error').filter({ hasText: 'الرجاء إدخال اسم الصنف' }).waitFor();
      await t(page, 'np-name').fill('عصير رمان');
      await t(page, 'np-purchase').fill('4');
      await t(page, 'np-sale').fill('6');
      await t(page, 'np-submit').click();
      await notice(page, /تم إنشاء الصنف «عصير رمان» وإضافته للفاتورة/);
      await line(page, 0).locator('[data-testid="line-name"]', { hasText: 'عصير رمان' }).waitFor();
      await line(page, 0).locator('[data-testid="line-total"]', { hasText: '4.00' }).waitFor();
      const made = (await s.shop.control('GET', 'documents?collection=products')).find((p) => p.barcode === '6259999');
      assert.deepEqual([made.product_name, made.purchase_price, made.sale_price, made.is_active], ['عصير رمان', '4.00', '6.00', true]);

      // A synced invoice goes to a channel of the internal chat as its card.
      await s.shop.control('POST', 'seed-chat', {});
      await page.goto(s.url('/purchases'));
      const row = page.locator('[data-testid="purchases-table"] [role="row"]').filter({ hasText: 'PUR-D-0001' });
      await row.locator('[data-testid="purchase-chat"]').click();
      const share = page.locator('[data-testid="chat-share"]');
      await share.locator('[data-testid="share-card"]', { hasText: 'فاتورة شراء PUR-D-0001' }).waitFor();
      await share.locator('[data-testid="share-recipient"][data-key="room:1"] input').check();
      await share.locator('[data-testid="share-send"]').click();
      await notice(page, /تمت المشاركة في المحادثات/);
      const [shared] = (await s.shop.requests('/api/chat/rooms/*/messages/', 'POST')).filter((r) => r.status === 201);
      assert.deepEqual([shared.body.entity_type, String(shared.body.entity_id)], ['purchase', String(docs.find((p) => p.serial === 'PUR-D-0001').id)]);

      // With purchases kept to a connection, the form says so while the server is away.
      await s.shop.patchSettings({ offline_policy: { preset: 'balanced', online_first_timeout_sec: 15, actions: { purchase: 'online_only' } } });
      await page.goto(s.url('/purchases/new'));
      await t(page, 'purchase-form').waitFor();
      assert.equal(await t(page, 'online-only-notice').count(), 0, 'online: no notice');
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'online-only-notice').filter({ hasText: 'اتصال إلزامي فقط' }).waitFor();
      await s.screenshot(page, 'purchase form, online only and offline');
      await s.shop.setOffline(false);
    },
  },
  {
    name: 'purchases offline: an invoice with its photo kept whole and sent once, the list and summary from the device, a return opened from the outbox',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'seed-purchases');
      const page = await s.newPage();
      await page.setViewportSize({ width: 1440, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/purchases'));
      await t(page, 'purchase-ref').filter({ hasText: 'PUR-D-0003' }).waitFor();
      await page.goto(s.url('/purchases/new'));
      await t(page, 'purchase-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
      await page.goto(s.url('/purchases/returns/new'));
      await t(page, 'return-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });

      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await page.goto(s.url('/purchases/new'));
      await t(page, 'purchase-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
      await t(page, 'purchase-supplier').selectOption({ label: 'مطاحن الأقصى' });
      await scan(page, '6251001');
      await line(page, 0).locator('[data-testid="line-qty"]').fill('5');
      await t(page, 'net-total').filter({ hasText: '40.00' }).waitFor();
      await t(page, 'purchase-photo').setInputFiles({ name: 'offline-paper.png', mimeType: 'image/png', buffer: PNG });
      await t(page, 'purchase-invoice-number').fill('OFF-77');
      await t(page, 'purchase-save').click();
      await answer(page, 'تأكيد الحفظ');
      await notice(page, /تم حفظ فاتورة الشراء رقم OFF-77 \(حُفظت محلياً وستُزامن تلقائياً\) بنجاح/);
      await t(page, 'saved-banner').filter({ hasText: 'محفوظة محلياً — ستتم مزامنتها تلقائياً' }).waitFor();
      assert.match(new URL(page.url()).pathname, /^\/purchases\/offline-p-/);
      const jobs = (await outbox(page)).filter((j) => j.type === 'purchase');
      assert.equal(jobs.length, 1, 'one job');
      assert.equal(jobs[0].payload.invoice_number, 'OFF-77');

      await page.goto(s.url('/purchases'));
      await t(page, 'purchases-offline').waitFor();
      await t(page, 'purchase-status').filter({ hasText: 'مزامنة' }).waitFor();
      await t(page, 'purchase-ref').filter({ hasText: 'PUR-D-0003' }).waitFor();
      await t(page, 'purchases-count').filter({ hasText: /فاتورة/ }).waitFor();
      await s.screenshot(page, 'the purchase list offline');

      await page.goto(s.url('/purchases/returns/new'));
      await t(page, 'return-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
      await t(page, 'return-supplier').selectOption({ label: 'مطاحن الأقصى' });
      await t(page, 'return-search').fill('6251002');
      await t(page, 'return-search').press('Enter');
      await t(page, 'return-line').first().waitFor();
      await t(page, 'return-save').click();
      await notice(page, /تم حفظ مرتجع الشراء رقم/);
      const returnJob = (await outbox(page)).find((j) => j.type === 'purchase_return');
      assert.ok(returnJob, 'the return waits in the outbox');
      await page.goto(s.url(`/purchases/returns/offline-pr-${returnJob.id}/edit`));
      await t(page, 'return-line').first().waitFor();
      assert.equal(await t(page, 'return-total').textContent().then((x) => x.includes('4.25')), true, 'the line from the outbox');
      await s.screenshot(page, 'a return opened from the outbox');
      await page.goto(s.url('/purchases'));
      await t(page, 'purchases-offline').waitFor();

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 60_000, intervalMs: 300 });
      const sent = (await s.shop.requests('/api/purchases/', 'POST')).filter((r) => r.status === 201);
      assert.equal(sent.length, 1, 'the invoice reaches the server once');
      const stored = (await s.shop.control('GET', 'documents?collection=purchases')).find((p) => p.invoice_number === 'OFF-77');
      assert.match(stored.invoice_image ?? '', /offline-paper\.png$/, 'its photo went with it');
      assert.equal((await s.shop.control('GET', 'documents?collection=purchase_returns')).filter((r) => r.total_amount === '4.25').length, 1);
    },
  },
  {
    name: 'purchases, desktop road: a purchase held offline at the demo shop is not in the branch shop\'s drawer',
    timeoutMs: 120_000,
    async run(s) {
      await s.context.addInitScript(() => {
        window.__KESTO_FORCE_DESKTOP__ = true;
      });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1440, height: 900 });
      const app = (path) => `http://app.localhost:${s.shop.port}${path}`;
      const enter = async (slug, password) => {
        await page.goto(app('/select-shop'));
        await booted(page);
        const chooser = shopChooser(page);
        await chooser.slug.fill(slug);
        await chooser.search.click();
        await chooser.confirm.click();
        await landedOn(page, '/login');
        await fillLogin(page, 'admin', password);
        await page.waitForURL((url) => url.pathname !== '/login');
      };
      await enter('demo', 'admin1234');
      await page.goto(app('/purchases/new'));
      await t(page, 'purchase-supplier').locator('option', { hasText: 'شركة الأمل للتوريد' }).waitFor({ state: 'attached' });
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'purchase-supplier').selectOption({ label: 'شركة الأمل للتوريد' });
      await t(page, 'purchase-note').fill('معلّقة في المحل الرئيسي');
      await t(page, 'purchase-hold').click();
      await notice(page, /تم تعليق فاتورة الشراء #1 بنجاح/);
      await t(page, 'held-open').click();
      await t(page, 'held-row').filter({ hasText: 'شركة الأمل للتوريد' }).waitFor();
      const keys = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('kessto_purchase_drafts_')));
      assert.equal(keys.length, 1);
      assert.match(keys[0], /::/, 'kept under the shop\'s own key');

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await enter('branch', 'branch1234');
      await page.goto(app('/purchases'));
      await t(page, 'held-open').click();
      await t(page, 'held-count').filter({ hasText: /^0 فاتورة/ }).waitFor();
      await s.screenshot(page, 'the branch shop sees none of the demo shop held purchases');
    },
  },
];
