'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const row = (page, name) => t(page, 'suppliers-table').locator('[role="row"]', { has: page.locator('[data-testid="supplier-name"]', { hasText: name }) });
const balances = (s) => s.shop.control('GET', 'balances');
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

async function openSuppliers(s, page, query = '') {
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, 'admin');
  await page.goto(s.url(`/suppliers${query}`));
  await t(page, 'suppliers-workspace').waitFor();
}

module.exports = [
  {
    name: 'suppliers: a bank account, a quick payment on an invoice, 120 on a balance of 100 asks the excess question',
    timeoutMs: 120_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [aqsa] = seeded.suppliers;
      const page = await s.newPage();
      await openSuppliers(s, page);
      await row(page, 'مطاحن الأقصى').waitFor();
      await s.screenshot(page, 'supplier directory');

      await row(page, 'ألبان الجنيدي').locator('[data-testid="supplier-banks"]').click();
      await t(page, 'bank-save').click();
      await page.locator('[data-testid="dialog-error"]', { hasText: 'يرجى كتابة رقم الآيبان أو رقم الحساب على الأقل' }).waitFor();
      await t(page, 'bank-iban').fill('PS92PALS000000000400999888777');
      await t(page, 'bank-save').click();
      await notice(page, /تم إضافة الحساب للمورد بنجاح/);
      await row(page, 'ألبان الجنيدي').locator('[role="cell"]', { hasText: /^\s*1\s*$/ }).waitFor();

      await row(page, 'مطاحن الأقصى').locator('[data-testid="supplier-pay"]').click();
      await t(page, 'quick-pay').waitFor();
      const invoice = await t(page, 'quick-pay-invoice').locator('option').nth(1).getAttribute('value');
      await t(page, 'quick-pay-invoice').selectOption(invoice);
      // The invoice's remaining becomes the amount.
      await waitUntil('the remaining as the amount', async () => (await t(page, 'quick-pay-amount').inputValue()) === '800.00');
      await t(page, 'quick-pay-amount').fill('800.01');
      await t(page, 'quick-pay-submit').click();
      await page.locator('[data-testid="dialog-error"]', { hasText: 'المبلغ يتجاوز المتبقي على الفاتورة' }).waitFor();
      await t(page, 'quick-pay-amount').fill('300');
      await s.screenshot(page, 'quick pay on an invoice');
      await t(page, 'quick-pay-submit').dblclick();
      await notice(page, /تم تسجيل سند صرف بقيمة 300\.00.* بنجاح ✅/);
      await waitUntil('the voucher at the server', async () => (await balances(s)).suppliers[String(aqsa)] === '500.00');
      const posts = await s.shop.requests('/api/payments/supplier-payments/', 'POST');
      assert.equal(posts.length, 1, 'one voucher however often clicked');
      assert.equal(String(posts[0].body.purchase), invoice);

      await t(page, 'supplier-add').click();
      await t(page, 'supplier-supplier_name').fill('مورد المئة');
      await t(page, 'supplier-opening').fill('100');
      await t(page, 'supplier-save').click();
      await row(page, 'مورد المئة').waitFor();
      await row(page, 'مورد المئة').locator('[data-testid="supplier-pay"]').click();
      await t(page, 'quick-pay-amount').fill('120');
      await t(page, 'quick-pay-submit').click();
      await page.locator('[data-testid="excess-question"]', { hasText: 'الفرق 20.00' }).waitFor();
      await s.screenshot(page, 'excess question');
      await t(page, 'excess-continue').click();
      await t(page, 'quick-pay').waitFor({ state: 'detached' });
      await row(page, 'مورد المئة').locator('[data-testid="supplier-balance"]', { hasText: '-20.00' }).waitFor();
    },
  },
  {
    name: 'suppliers: settlement at 50% of the liquidity, aging, import staging 1218, a combined statement and an offset with the linked client',
    timeoutMs: 120_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [, dairy, both] = seeded.suppliers;
      const page = await s.newPage();
      await openSuppliers(s, page, '?tab=settlement');
      await waitUntil('three creditors', async () => (await t(page, 'settlement-row').count()) === 3);
      await t(page, 'distribute-50').click();
      const proposals = () => t(page, 'settlement-proposal').evaluateAll((els) => els.map((e) => e.value).join(' '));
      // Half of 1000 over 800, 600 and 250, summing to 500.
      await waitUntil('the proposals at 50%', async () => (await proposals()) === '242.00 182.00 76.00');
      await s.screenshot(page, 'daily settlement');
      await t(page, 'settlement-execute').click();
      await t(page, 'confirm-accept').click();
      await notice(page, /تم تنفيذ \(3\) سند صرف/);
      assert.equal((await balances(s)).suppliers[String(dairy)], '418.00');

      await t(page, 'tab-aging').click();
      await t(page, 'aging-table').waitFor();
      assert.ok((await t(page, 'aging-row').count()) >= 2);
      await s.screenshot(page, 'aging');

      await page.goto(s.url('/suppliers/import-statement'));
      await t(page, 'import-text').fill(JSON.stringify([
        { date: '2026-03-01', items: [{ product_name: 'طحين زيرو', quantity: 24, price: 32 }, { product_name: 'سكر', quantity: 10, price: 45 }] },
      ]));
      await t(page, 'import-read').click();
      await page.locator('[data-testid="staged-total-credit"]', { hasText: '1218.00' }).waitFor();
      for (const [text, error] of [['', 'يرجى لصق بيانات الكشف أولاً'], ['{"a":1}', 'يجب أن تكون البيانات بتنسيق مصفوفة JSON تحتوي على الحركات'], ['[{', 'فشل قراءة تنسيق JSON، تأكد من صحة الصياغة']]) {
        await t(page, 'import-text').fill(text);
        await t(page, 'import-read').click();
        await page.locator('[data-testid="import-error"]', { hasText: error }).waitFor();
      }
      await t(page, 'import-sample').click();
      await t(page, 'import-read').click();
      await t(page, 'import-supplier').selectOption(String(dairy));
      await s.screenshot(page, 'import staging');
      await t(page, 'import-post').click();
      await notice(page, /تم استيراد الكشف بنجاح/);
      await t(page, 'supplier-statement').waitFor();

      await page.goto(s.url(`/suppliers/${both}/statement`));
      // 250 owed, less the 76 of the settlement.
      await page.locator('[data-testid="statement-closing"]', { hasText: '174.00' }).waitFor();
      await page.locator('[data-testid="statement-words"]', { hasText: '(مستحق للمورد علينا)' }).waitFor();
      assert.match(await t(page, 'statement-ref').textContent(), /^STMT-\d+-\d{8}$/);
      await t(page, 'statement-combined').check();
      await page.locator('[data-testid="statement-closing"]', { hasText: '84.00' }).waitFor();
      await t(page, 'linked-card').waitFor();
      await t(page, 'offset-amount').fill('90.01');
      await t(page, 'offset-submit').click();
      await page.locator('[data-testid="offset-error"]', { hasText: 'أقصى ما يمكن مقاصّته 90.00' }).waitFor();
      await s.screenshot(page, 'combined statement and linked card');
      await t(page, 'offset-amount').fill('90');
      await t(page, 'offset-submit').click();
      await notice(page, /تمّت المقاصّة/);
      const after = await balances(s);
      assert.deepEqual([after.clients[String(seeded.clients[4])], after.suppliers[String(both)]], ['0.00', '84.00']);
      await page.locator('[data-testid="linked-receivable"]', { hasText: '0.00' }).waitFor();
    },
  },
  {
    name: 'suppliers offline: a voucher queued with the balance moved at once, listed pending in the archive, sent once; the reports wait for the server',
    timeoutMs: 120_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [aqsa] = seeded.suppliers;
      const page = await s.newPage();
      await openSuppliers(s, page);
      await row(page, 'مطاحن الأقصى').waitFor();
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'suppliers-offline').waitFor({ timeout: 20_000 });
      await row(page, 'مطاحن الأقصى').locator('[data-testid="supplier-pay"]').click();
      await t(page, 'quick-pay-amount').fill('100');
      await t(page, 'quick-pay-submit').click();
      await notice(page, /تم تسجيل سند صرف بقيمة 100\.00/);
      const [job] = (await outbox(page)).filter((j) => j.type === 'supplier_payment');
      assert.ok(job, 'the voucher waits as a supplier_payment job');
      assert.equal(job.user_id, '1');
      await row(page, 'مطاحن الأقصى').locator('[data-testid="supplier-balance"]', { hasText: '700.00' }).waitFor();
      await t(page, 'tab-payments').click();
      await t(page, 'archive-pending').first().waitFor();
      await s.screenshot(page, 'archive offline with a pending voucher');
      await t(page, 'tab-aging').click();
      await t(page, 'aging-gate').waitFor();

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
      const sent = (await s.shop.requests('/api/payments/supplier-payments/', 'POST')).filter((r) => r.status === 201);
      assert.equal(sent.length, 1, 'sent once');
      assert.equal((await balances(s)).suppliers[String(aqsa)], '700.00');
      await t(page, 'aging-table').waitFor({ timeout: 20_000 });
    },
  },
  {
    name: 'suppliers: a voucher edited into a cheque, its cheque bounced, then cancelled; an opening balance; a radical wipe only with the exact name; delete and restore',
    timeoutMs: 120_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [aqsa, dairy] = seeded.suppliers;
      const page = await s.newPage();
      await openSuppliers(s, page);
      await t(page, 'tab-payments').click();
      const voucher = t(page, 'archive-row').filter({ hasText: 'PAY-S-0001' });
      await voucher.locator('[data-testid="archive-edit"]').click();
      await t(page, 'voucher-edit').waitFor();
      await t(page, 'voucher-edit-amount').fill('0');
      await t(page, 'voucher-edit-submit').click();
      await page.locator('[data-testid="dialog-error"]', { hasText: 'يرجى إدخال مبلغ أو خصم صحيح أكبر من الصفر' }).waitFor();
      await t(page, 'voucher-edit-amount').fill('350');
      await t(page, 'voucher-edit-method').selectOption('check');
      await t(page, 'voucher-edit-check').fill('7788');
      await s.screenshot(page, 'voucher edit as a cheque');
      await t(page, 'voucher-edit-submit').dblclick();
      await notice(page, 'تم تعديل سند الصرف بنجاح وتحديث القيود والأرصدة');
      await waitUntil('the edit at the server', async () => (await balances(s)).suppliers[String(aqsa)] === '850.00');
      const edits = await s.shop.requests('/api/payments/supplier-payments/*/', 'PATCH');
      assert.equal(edits.length, 1, 'one edit however often clicked');
      assert.deepEqual([edits[0].body.amount, edits[0].body.payment_method, edits[0].body.check_number], ['350.00', 'check', '7788']);

      await voucher.locator('[data-testid="archive-check-status"]').selectOption('bounced');
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'شيك مرتجع' }).waitFor();
      await t(page, 'confirm-accept').click();
      await waitUntil('the cheque bounced at the server', async () => (await s.shop.requests('/api/payments/supplier-payments/*/check-status/', 'POST')).length === 1);
      assert.equal((await s.shop.requests('/api/payments/supplier-payments/*/check-status/', 'POST'))[0].body.check_status, 'bounced');

      await voucher.locator('[data-testid="archive-preview"]').click();
      await t(page, 'voucher-print-serial').filter({ hasText: 'PAY-S-0001' }).waitFor();
      assert.equal(await t(page, 'voucher-print-method').textContent(), 'شيك بنكي');
      assert.equal(await t(page, 'voucher-signature').count(), 3);
      // A notice picture attached from the dialog is kept by the server and shown at once.
      const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
      await t(page, 'voucher-print-upload').setInputFiles({ name: 'notice.png', mimeType: 'image/png', buffer: png });
      await notice(page, 'تم إرفاق صورة الإشعار بنجاح ✓');
      await t(page, 'voucher-print-image').waitFor();
      await t(page, 'voucher-print-with-image').waitFor();
      assert.equal((await s.shop.requests('/api/payments/supplier-payments/*/receipt-image/', 'POST')).length, 1);
      await s.screenshot(page, 'voucher preview');
      await page.keyboard.press('Escape');
      await t(page, 'voucher-print').waitFor({ state: 'detached' });
      // The edit keeps the picture unless it is taken away.
      await voucher.locator('[data-testid="archive-edit"]').click();
      await t(page, 'voucher-edit-image-kept').waitFor();
      await t(page, 'voucher-edit-image-remove').click();
      await t(page, 'voucher-edit-image-removed').waitFor();
      await t(page, 'voucher-edit-submit').click();
      await notice(page, 'تم تعديل سند الصرف بنجاح وتحديث القيود والأرصدة');
      await waitUntil('the picture taken away at the server', async () => {
        const [doc] = (await s.shop.control('GET', 'documents?collection=supplier_payments')).filter((p) => p.serial === 'PAY-S-0001' && p.supplier === aqsa);
        return doc && doc.receipt_image === null;
      });
      await voucher.locator('[data-testid="archive-cancel"]').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: /هل أنت متأكد من إلغاء سند الصرف بقيمة 350\.00.* للمورد "مطاحن الأقصى"/ }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إلغاء سند الصرف وعكس القيود بنجاح');
      await waitUntil('the voucher cancelled at the server', async () => (await balances(s)).suppliers[String(aqsa)] === '1200.00');

      await t(page, 'tab-directory').click();
      await row(page, 'ألبان الجنيدي').locator('[data-testid="supplier-more"]').click();
      await t(page, 'supplier-opening-balance').click();
      await t(page, 'opening-amount').fill('250');
      await t(page, 'opening-side').selectOption('debit');
      await s.screenshot(page, 'opening balance');
      await t(page, 'opening-submit').click();
      await notice(page, 'تم ضبط الرصيد الافتتاحي وإعادة احتساب رصيد المورد بنجاح');
      const [opening] = await s.shop.requests('/api/suppliers/*/set-opening-balance/', 'POST');
      assert.deepEqual([opening.body.amount, opening.body.opening_balance_type], ['250.00', 'debit']);
      assert.equal((await balances(s)).suppliers[String(dairy)], '350.00');

      const razi = row(page, 'مكتبة الرازي');
      await razi.locator('[data-testid="supplier-more"]').click();
      await t(page, 'supplier-menu').waitFor();
      await s.screenshot(page, 'row menu');
      assert.equal(await t(page, 'supplier-call').getAttribute('href'), 'tel:0599000111');
      await t(page, 'supplier-wipe').click();
      await t(page, 'confirm-input').fill('مكتبة');
      await t(page, 'confirm-accept').click();
      await notice(page, 'الاسم المدخل غير متطابق');
      assert.equal((await s.shop.requests('/api/suppliers/*/safe-wipe/', 'POST')).length, 0, 'nothing sent for a wrong name');
      await razi.locator('[data-testid="supplier-more"]').click();
      await t(page, 'supplier-wipe').click();
      await t(page, 'confirm-input').fill(' مكتبة الرازي ');
      await t(page, 'confirm-accept').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'الحذف الجذري النهائي' }).waitFor();
      await waitUntil('the last confirmation unlocks', async () => !(await t(page, 'confirm-accept').isDisabled()), { timeoutMs: 10_000 });
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم الحذف الجذري للمورد مكتبة الرازي وسجلاته بنجاح');
      await razi.waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/suppliers/*/safe-wipe/', 'POST')).length, 1);

      // Deleted, then restored from the deleted list; the wiped one is not there.
      await row(page, 'ألبان الجنيدي').locator('[data-testid="supplier-more"]').click();
      await t(page, 'supplier-delete').click();
      await waitUntil('the delete unlocks', async () => !(await t(page, 'confirm-accept').isDisabled()), { timeoutMs: 10_000 });
      await t(page, 'confirm-accept').click();
      await row(page, 'ألبان الجنيدي').waitFor({ state: 'detached' });
      await t(page, 'suppliers-deleted').click();
      await row(page, 'ألبان الجنيدي').locator('[data-testid="supplier-restore"]').waitFor();
      assert.equal(await row(page, 'مكتبة الرازي').count(), 0, 'a wiped supplier is not in the deleted list');
      await s.screenshot(page, 'deleted suppliers');
      await row(page, 'ألبان الجنيدي').locator('[data-testid="supplier-restore"]').click();
      await notice(page, 'استُرجع «ألبان الجنيدي»');
      await row(page, 'ألبان الجنيدي').waitFor({ state: 'detached' });
      await t(page, 'suppliers-deleted').click();
      await row(page, 'ألبان الجنيدي').locator('[data-testid="supplier-pay"]').waitFor();
    },
  },
  {
    name: 'suppliers: a supplier linked to a client found by name, then unlinked; a client made from a supplier and linked at once',
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [, dairy] = seeded.suppliers;
      const page = await s.newPage();
      await openSuppliers(s, page);
      // A row opens the supplier's whole file, the statement one click further.
      await row(page, 'ألبان الجنيدي').click();
      await t(page, 'profile-purchase').filter({ hasText: 'PUR-S-0002' }).waitFor();
      assert.match(await t(page, 'profile-purchase').first().textContent(), /آجل/);
      await t(page, 'profile-tab-payments').click();
      await t(page, 'supplier-profile').getByText('لا دفعات').waitFor();
      await s.screenshot(page, 'supplier profile');
      await t(page, 'profile-statement').click();
      await t(page, 'link-card').waitFor();
      await t(page, 'link-search').fill('خ');
      await t(page, 'link-search').fill('خليل');
      const match = t(page, 'link-match').filter({ hasText: 'خليل العطاري' });
      await match.waitFor();
      await s.screenshot(page, 'link search');
      await match.locator('[data-testid="link-choose"]').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'سيُربط «ألبان الجنيدي» بـ«خليل العطاري» على أنهما شخصٌ واحد.' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تمّ ربط الحسابين');
      await t(page, 'linked-card').filter({ hasText: 'خليل العطاري' }).waitFor();
      const [linkReq] = await s.shop.requests(`/api/suppliers/${dairy}/link-client/`, 'POST');
      assert.ok(linkReq.body.client, 'the client chosen is sent');
      await t(page, 'unlink').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'فُكّ الربط');
      await t(page, 'link-card').waitFor();

      await page.goto(s.url('/suppliers'));
      await row(page, 'مكتبة الرازي').click();
      await t(page, 'profile-statement').click();
      await t(page, 'link-create').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'سيُنشأ زبونٌ باسم «مكتبة الرازي» وهاتفه، برصيد صفر' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تمّ إنشاء الحساب وربطه');
      await t(page, 'linked-card').filter({ hasText: 'مكتبة الرازي' }).waitFor();
      await s.screenshot(page, 'linked after create');
    },
  },
  {
    name: 'suppliers: a quick pay beyond the cash in its fund asks the fund question; fed automatically it is sent again as a new request of the same voucher',
    async run(s) {
      await s.shop.control('POST', 'seed-parties');
      const page = await s.newPage();
      await openSuppliers(s, page);
      await row(page, 'مطاحن الأقصى').locator('[data-testid="supplier-pay"]').click();
      await t(page, 'quick-pay-amount').fill('1500');
      await t(page, 'quick-pay-submit').click();
      await t(page, 'excess-continue').click();
      const question = page.locator('[data-testid="confirm-dialog"]', { hasText: 'رصيد الصندوق غير كافٍ' });
      await question.waitFor();
      await s.screenshot(page, 'fund short');
      await t(page, 'confirm-extra').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'تغذية الصندوق تلقائياً؟' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, /تم تسجيل سند صرف بقيمة 1,?500\.00/);
      const posts = await s.shop.requests('/api/payments/supplier-payments/', 'POST');
      assert.deepEqual(posts.map((r) => r.status), [400, 201]);
      assert.equal(posts[1].body.auto_feed, true);
      assert.equal(posts[0].body.client_uuid, posts[1].body.client_uuid, 'one voucher');
      assert.notEqual(posts[0].mutation_id, posts[1].mutation_id, 'a new request');
    },
  },
];
