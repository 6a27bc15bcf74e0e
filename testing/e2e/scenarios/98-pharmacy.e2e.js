'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// The pharmacy: batches with their days left in the shop's days, the
// controlled register, insurance claims settled in part, and the medicine
// fields of the product form. The pharmacy is switched on through the
// control API; its demo data dates from the server's clock.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const row = (page, table, text) => t(page, table).locator('tbody tr', { hasText: text });

async function pharmacyOn(s) {
  await s.shop.patchSettings({ enable_pharmacy: true, enable_insurance: true, enable_controlled_drugs_log: true });
  await s.shop.control('POST', 'seed-pharmacy');
}

async function open(s, page, route, ready) {
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, 'admin');
  await page.goto(s.url(route));
  await t(page, ready).waitFor();
}

module.exports = [
  {
    name: 'pharmacy batches: at 00:30 in Hebron with the browser in UTC today\'s batch is expired and tomorrow\'s has 1 day; a new batch; the list offline from the device',
    timeoutMs: 120_000,
    async run(s) {
      // 22:30 UTC on 14 December is 00:30 on the 15th in Hebron.
      await s.shop.clock({ now: '2026-12-14T22:30:00Z' });
      await pharmacyOn(s);
      const page = await s.newPage();
      await page.clock.install({ time: new Date('2026-12-14T22:30:00Z') });
      await page.clock.resume();
      await open(s, page, '/pharmacy/batches', 'batches-screen');
      await row(page, 'batches-table', 'INS-031').locator('[data-testid="batch-status"]', { hasText: 'منتهية الصلاحية' }).waitFor();
      assert.equal(await row(page, 'batches-table', 'INS-044').locator('[data-testid="batch-status"]').textContent(), 'ينتهي خلال 1 يوماً (عاجل)');
      assert.equal(await row(page, 'batches-table', 'AMX-118').locator('[data-testid="batch-status"]').textContent(), 'ينتهي خلال 45 يوماً');
      assert.equal(await row(page, 'batches-table', 'PCM-2412').locator('[data-testid="batch-status"]').textContent(), 'صالحة (200 يوماً)');
      assert.deepEqual([await t(page, 'count-near').textContent(), await t(page, 'count-expired').textContent()], ['3', '2']);
      await s.screenshot(page, 'batches at half past midnight');

      // The near-expiry address opens its tab, with the shop's threshold.
      await page.goto(s.url('/pharmacy/near-expiry'));
      await t(page, 'tab-near-expiry').and(page.locator('[aria-selected="true"]')).waitFor();
      await t(page, 'batches-table').locator('tbody tr', { hasText: 'AMX-118' }).waitFor();
      assert.equal(await row(page, 'batches-table', 'TRM-551').count(), 0);
      assert.equal(await row(page, 'batches-table', 'INS-031').count(), 0);
      const asked = (await s.shop.requests('/api/pharmacy/batches/near-expiry/', 'GET')).at(-1);
      assert.equal(asked.query.days, '90');

      await t(page, 'tab-all').click();
      await row(page, 'batches-table', 'PCM-2412').waitFor();
      await t(page, 'batch-new').click();
      await t(page, 'batch-number').fill('PCM-3001');
      await t(page, 'batch-save').click();
      await t(page, 'batch-error').filter({ hasText: 'الدواء ورقم التشغيلة وتاريخ الانتهاء والمستودع مطلوبة' }).waitFor();
      await t(page, 'pick-search').fill('باراسيتامول');
      await t(page, 'pick-hit').filter({ hasText: 'باراسيتامول 500 ملغ' }).first().click();
      await t(page, 'batch-expiry').fill('2027-02-01');
      await t(page, 'batch-quantity').fill('30');
      await t(page, 'batch-save').click();
      await notice(page, 'سُجّلت التشغيلة');
      await row(page, 'batches-table', 'PCM-3001').locator('[data-testid="batch-status"]', { hasText: 'ينتهي خلال 48 يوماً' }).waitFor();
      const [posted] = await s.shop.requests('/api/pharmacy/batches/', 'POST');
      assert.deepEqual([posted.body.product, posted.body.batch_number, posted.body.quantity, posted.body.is_active], [3001, 'PCM-3001', '30', true]);

      // Offline the list comes from the device and the tabs are counted there.
      await s.shop.setOffline('api');
      await page.reload();
      await t(page, 'inventory-offline').waitFor();
      await row(page, 'batches-table', 'PCM-3001').waitFor();
      await t(page, 'tab-expired').click();
      await row(page, 'batches-table', 'INS-031').waitFor();
      await waitUntil('only the expired ones', async () => (await t(page, 'batches-table').locator('tbody tr').count()) === 2);
      assert.equal(await t(page, 'batch-new').isDisabled(), true);
      await s.screenshot(page, 'expired batches offline');
    },
  },
  {
    name: 'pharmacy register: a controlled medicine dispensed on prescription, its required fields, the search',
    timeoutMs: 90_000,
    async run(s) {
      await pharmacyOn(s);
      const page = await s.newPage();
      await open(s, page, '/pharmacy/controlled-log', 'controlled-screen');
      await row(page, 'controlled-table', 'RX-5512').waitFor();
      // Only the controlled medicines are offered.
      await t(page, 'controlled-medicine').locator('option', { hasText: 'ديازيبام 5 ملغ' }).waitFor({ state: 'attached' });
      assert.deepEqual(await t(page, 'controlled-medicine').locator('option').allTextContents(), ['اختر الدواء المراقب', 'ترامادول 50 ملغ', 'ديازيبام 5 ملغ']);
      await t(page, 'controlled-medicine').selectOption({ label: 'ترامادول 50 ملغ' });
      await t(page, 'controlled-patient').fill('يوسف الشريف');
      await t(page, 'controlled-doctor').fill('د. رنا عيسى');
      await t(page, 'controlled-rx').fill('RX-7001');
      await t(page, 'controlled-save').click();
      await t(page, 'controlled-error').filter({ hasText: 'عبّئ الحقول الإلزامية: الدواء، المريض ورقم هويته، الطبيب، ورقم الوصفة وتاريخها والكمية' }).waitFor();
      assert.equal((await s.shop.requests('/api/pharmacy/controlled-logs/', 'POST')).length, 0);
      await t(page, 'controlled-national-id').fill('409876543');
      await t(page, 'controlled-quantity').fill('٥');
      await t(page, 'controlled-save').click();
      await notice(page, 'قُيّد الصرف في السجل');
      await row(page, 'controlled-table', 'RX-7001').filter({ hasText: 'ترامادول 50 ملغ' }).waitFor();
      const [posted] = await s.shop.requests('/api/pharmacy/controlled-logs/', 'POST');
      assert.equal(posted.body.quantity, '5');
      assert.match(posted.body.prescription_date, /^\d{4}-\d{2}-\d{2}$/);
      await t(page, 'controlled-search').fill('نادية');
      await waitUntil('the search answered', async () => (await t(page, 'controlled-table').locator('tbody tr').count()) === 1
        && (await row(page, 'controlled-table', 'RX-5530').count()) === 1);
      await s.screenshot(page, 'controlled register');
    },
  },
  {
    name: 'pharmacy insurance: a claim rejected with its reason, 100 received of claims worth 150 writes off 50, a policy\'s co-pay checked',
    timeoutMs: 120_000,
    async run(s) {
      await pharmacyOn(s);
      const page = await s.newPage();
      await open(s, page, '/pharmacy/insurance', 'insurance-screen');
      await row(page, 'claims-table', 'سامر يوسف').waitFor();
      assert.equal(await t(page, 'claims-table').locator('tbody tr').count(), 2);

      await row(page, 'claims-table', 'هالة درويش').locator('[data-testid="claim-reject"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'سبب الرفض مطلوب.');
      await row(page, 'claims-table', 'هالة درويش').locator('[data-testid="claim-reject"]').click();
      await t(page, 'confirm-input').fill('بلا موافقة مسبقة');
      await t(page, 'confirm-accept').click();
      await row(page, 'claims-table', 'هالة درويش').locator('[data-testid="claim-status"]', { hasText: 'مرفوضة' }).waitFor();

      // Selecting all needs one company chosen first.
      await t(page, 'claims-all').click();
      await notice(page, 'اختر شركة من الفلتر أولاً — التسوية لشركة واحدة في كل مرة.');
      await t(page, 'claims-company').selectOption({ label: 'شركة التأمين الوطنية' });
      await row(page, 'claims-table', 'سامر يوسف').waitFor();
      await t(page, 'claims-all').click();
      await t(page, 'claims-chosen').filter({ hasText: '150.00' }).waitFor();
      await t(page, 'claims-settle').click();
      await t(page, 'settle-total').filter({ hasText: '150.00' }).waitFor();
      await hasValue(t(page, 'settle-received'), '150.00');
      await t(page, 'settle-received').fill('150.002');
      await t(page, 'settle-save').click();
      await t(page, 'settle-error').filter({ hasText: 'المقبوض بين صفر ومجموع المطالبات المحددة.' }).waitFor();
      await t(page, 'settle-received').fill('100');
      await t(page, 'settle-write-off').filter({ hasText: '50.00' }).waitFor();
      await t(page, 'settle-save').click();
      await t(page, 'settle-error').filter({ hasText: 'اختر الصندوق الذي دخله المبلغ.' }).waitFor();
      assert.equal((await s.shop.requests('/api/pharmacy/insurance-companies/1/settle/', 'POST')).length, 0);
      // The bank transfer goes into a bank fund only.
      assert.deepEqual(await t(page, 'settle-fund').locator('option').allTextContents(), ['اختر الصندوق', 'بنك فلسطين — شبكة البطاقات']);
      await t(page, 'settle-fund').selectOption({ label: 'بنك فلسطين — شبكة البطاقات' });
      await s.screenshot(page, 'settling 100 of 150');
      await t(page, 'settle-save').click();
      await notice(page, 'سُجّل سند قبض بـ100.00، وشُطب 50.00 من حساب الشركة.');
      const [settled] = await s.shop.requests('/api/pharmacy/insurance-companies/1/settle/', 'POST');
      assert.deepEqual([settled.body.received_amount, String(settled.body.fund), settled.body.payment_method, settled.body.claims.length], ['100.00', '3', 'bank_transfer', 2]);
      await waitUntil('the settled claims left the open list', async () => (await t(page, 'claims-table').locator('[data-testid="claim-row"]').count()) === 0);

      await t(page, 'tab-companies').click();
      const national = t(page, 'company-card').filter({ hasText: 'شركة التأمين الوطنية' });
      await national.locator('[data-testid="company-balance"]', { hasText: '0.00' }).waitFor();
      assert.equal(await national.locator('[data-testid="company-open"]').textContent(), '0.00');
      await national.locator('[data-testid="policy-new"]').click();
      await t(page, 'policy-name').fill('الفئة البرونزية');
      await t(page, 'policy-copay').fill('101');
      await t(page, 'policy-save').click();
      await t(page, 'policy-error').filter({ hasText: 'نسبة تحمّل المريض بين 0 و100.' }).waitFor();
      assert.equal((await s.shop.requests('/api/pharmacy/insurance-policies/', 'POST')).length, 0);
      await t(page, 'policy-copay').fill('25');
      await t(page, 'policy-save').click();
      await national.locator('[data-testid="policy-row"]', { hasText: 'الفئة البرونزية' }).waitFor();
      const [policy] = await s.shop.requests('/api/pharmacy/insurance-policies/', 'POST');
      assert.deepEqual([policy.body.co_pay_percentage, policy.body.max_coverage_amount], ['25.00', null]);
      await s.screenshot(page, 'companies and policies');
    },
  },
  {
    name: 'pharmacy product form: a drug chosen from the reference catalogue fills the medicine fields, warns of a same-named product, and its detail is saved after the product',
    timeoutMs: 90_000,
    async run(s) {
      await pharmacyOn(s);
      const page = await s.newPage();
      await open(s, page, '/products/new', 'product-form');
      await t(page, 'medicine-fields').waitFor();
      await t(page, 'product-name-input').pressSequentially('باراسي');
      await t(page, 'drug-hit').filter({ hasText: 'باراسيتامول 500 ملغ' }).click();
      await t(page, 'drug-duplicate').filter({ hasText: 'يوجد في المحل صنف بالاسم نفسه "باراسيتامول 500 ملغ" — تأكد قبل إنشاء صنف مكرّر.' }).waitFor();

      await t(page, 'product-name-input').fill('');
      await t(page, 'product-name-input').pressSequentially('إيبو');
      await t(page, 'drug-hit').filter({ hasText: 'إيبوبروفين 400 ملغ' }).click();
      await waitUntil('the fields filled', async () => (await t(page, 'medicine-scientific').inputValue()) === 'Ibuprofen');
      await hasValue(t(page, 'product-name-input'), 'إيبوبروفين 400 ملغ');
      assert.deepEqual([await t(page, 'medicine-strength').inputValue(), await t(page, 'medicine-manufacturer').inputValue(), await t(page, 'medicine-form').inputValue()],
        ['400 mg', 'القدس للأدوية', 'أقراص']);
      await t(page, 'medicine-prescription').check();
      await t(page, 'product-purchase').fill('6.00');
      await t(page, 'product-sale').fill('9.50');
      await s.screenshot(page, 'medicine fields');
      await t(page, 'product-save').click();
      await notice(page, 'تم إضافة الصنف الجديد "إيبوبروفين 400 ملغ" بنجاح');
      await waitUntil('the medicine detail sent', async () => (await s.shop.requests('/api/pharmacy/medicines/', 'POST')).length === 1);
      const [detail] = await s.shop.requests('/api/pharmacy/medicines/', 'POST');
      const [product] = (await s.shop.requests('/api/products/', 'POST'));
      assert.ok(/^\d+$/.test(String(detail.body.product)), String(detail.body.product));
      assert.deepEqual([detail.body.scientific_name, detail.body.is_prescription_required, detail.body.dosage_form], ['Ibuprofen', true, 'أقراص']);
      assert.equal(product.body.product_name, 'إيبوبروفين 400 ملغ');
    },
  },
  {
    name: 'pharmacy product form offline: a queued product\'s medicine data is never sent under its device id, and the user is told',
    timeoutMs: 90_000,
    async run(s) {
      await pharmacyOn(s);
      const page = await s.newPage();
      await open(s, page, '/products/new', 'medicine-fields');
      await s.shop.setOffline('api');
      await t(page, 'product-name-input').fill('شراب سعال للأطفال');
      await t(page, 'medicine-scientific').fill('Dextromethorphan');
      await t(page, 'medicine-form').selectOption('شراب');
      await t(page, 'product-purchase').fill('5.00');
      await t(page, 'product-sale').fill('8.00');
      await t(page, 'product-save').click();
      await notice(page, 'تم إضافة الصنف الجديد "شراب سعال للأطفال" بنجاح');
      await notice(page, 'حُفظ الصنف، لكن تعذّر حفظ البيانات الدوائية — أعد المحاولة من تعديل الصنف.');
      assert.equal((await s.shop.requests('/api/pharmacy/medicines/*', 'POST')).length + (await s.shop.requests('/api/pharmacy/medicines/', 'POST')).length, 0);
      await s.screenshot(page, 'medicine data not sent for a queued product');
    },
  },
];
