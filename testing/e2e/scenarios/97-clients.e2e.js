'use strict';

const assert = require('node:assert/strict');
const { newContext } = require('../harness/browser');
const { signIn } = require('../harness/screens');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { pinClocks } = require('../harness/clock');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const row = (page, name) => t(page, 'clients-table').locator('[role="row"]', { has: page.locator('[data-testid="client-name"]', { hasText: name }) });
const balances = (s) => s.shop.control('GET', 'balances');
const documents = (s, collection) => s.shop.control('GET', `documents?collection=${collection}`);
const byName = (docs, name) => docs.find((d) => d.client_name === name);

// 22:15 UTC on 31 December: 00:15 on 1 January in Hebron, another day, month and year than UTC's.
const NEW_YEAR = '2026-12-31T22:15:00Z';

async function openDirectory(s, page, user = 'admin', query = '') {
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, user);
  await page.goto(s.url(`/clients-page${query}`));
  await t(page, 'clients-table').waitFor();
}

/** Waits for a notice whose text matches. */
function notice(page, pattern) {
  return t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
}

async function createClient(page, { name, opening, side = 'debit', phone = '' }) {
  await t(page, 'client-add').click();
  await t(page, 'client-form').waitFor();
  await t(page, 'client-name-input').fill(name);
  if (phone) await t(page, 'client-phone-input').fill(phone);
  if (opening) await t(page, 'client-opening-input').fill(opening);
  await t(page, side === 'credit' ? 'opening-credit' : 'opening-debit').click();
  await t(page, 'client-save').click();
  await t(page, 'clients-table').waitFor();
  await row(page, name).waitFor();
}

/** Confirms a destructive question once its lock has run out. */
async function accept(page) {
  await t(page, 'confirm-dialog').waitFor();
  await waitUntil('the confirmation unlocked', async () => !(await t(page, 'confirm-accept').isDisabled()), { timeoutMs: 8_000 });
  await t(page, 'confirm-accept').click();
}

module.exports = [
  {
    name: 'clients: the directory from the address, a client with a credit opening balance, edits, delete at 0.30 and refused at -0.50, restore',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('POST', 'seed-parties');
      const page = await s.newPage();
      await openDirectory(s, page, 'admin', '?status=debt');
      await row(page, 'خليل العطاري').waitFor();
      assert.equal(await t(page, 'chip-debt').getAttribute('aria-pressed'), 'true', 'the chip comes from the address');
      assert.equal(await row(page, 'رامي الشوا').count(), 0, 'a client in credit is not a debtor');
      await s.screenshot(page, 'debtors from the address');
      const listed = (await s.shop.requests('/api/clients/', 'GET')).at(-1);
      assert.equal(listed.query.status, 'indebted');

      await t(page, 'chip-all').click();
      await row(page, 'رامي الشوا').waitFor();
      assert.equal(new URL(page.url()).searchParams.has('status'), false, 'the default is left out of the address');

      await t(page, 'client-add').click();
      await t(page, 'client-name-input').fill('زبون بصيغة خاطئة');
      for (const [phone, opening, text] of [['12ab', '', 'صيغة رقم الهاتف غير صحيحة'], ['', '-5', 'الرصيد الافتتاحي يجب أن يكون رقماً موجباً — اختر «له» إن كان الرصيد لصالح الزبون']]) {
        await t(page, 'client-phone-input').fill(phone);
        await t(page, 'client-opening-input').fill(opening);
        await t(page, 'client-save').click();
        await page.locator('[role="alert"]', { hasText: text }).waitFor();
      }
      await t(page, 'client-name-input').fill('');
      await t(page, 'client-save').click();
      await page.locator('[role="alert"]', { hasText: 'الرجاء إدخال اسم الزبون' }).waitFor();
      assert.equal((await s.shop.requests('/api/clients/', 'POST')).length, 0, 'a refused form sends nothing');
      await s.screenshot(page, 'form errors');
      await t(page, 'client-cancel').click();
      await t(page, 'confirm-accept').click();

      await createClient(page, { name: 'مروان الدائن', opening: '25', side: 'credit', phone: '0599123123' });
      await notice(page, /تم إضافة الزبون "مروان الدائن" بنجاح/);
      const marwan = byName(await documents(s, 'clients'), 'مروان الدائن');
      assert.equal(marwan.opening_balance, '-25.00');
      assert.match(await row(page, 'مروان الدائن').locator('[data-testid="client-balance"]').textContent(), /-?25\.00/);

      await row(page, 'مروان الدائن').locator('[data-testid="client-edit"]').click();
      await t(page, 'client-form').waitFor();
      await page.waitForFunction(() => document.querySelector('[data-testid="client-name-input"]').value === 'مروان الدائن');
      await t(page, 'client-notes-input').fill('يدفع نقداً');
      await t(page, 'client-save').click();
      await t(page, 'clients-table').waitFor();
      assert.equal(byName(await documents(s, 'clients'), 'مروان الدائن').notes, 'يدفع نقداً');

      await createClient(page, { name: 'زبون بثلاثين قرشاً', opening: '0.30' });
      await createClient(page, { name: 'زبون له نصف', opening: '0.50', side: 'credit' });
      await row(page, 'زبون له نصف').locator('[data-testid="client-delete"]').click();
      await notice(page, /لا يمكن حذف الزبون لأن رصيده الحالي ليس صفراً/);
      await row(page, 'زبون بثلاثين قرشاً').locator('[data-testid="client-delete"]').click();
      await accept(page);
      await notice(page, /تم حذف الزبون "زبون بثلاثين قرشاً" بنجاح\./);
      await row(page, 'زبون بثلاثين قرشاً').waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/clients/*/', 'DELETE')).length, 1, 'only the settled one was asked');

      await t(page, 'clients-show-deleted').check();
      await row(page, 'زبون بثلاثين قرشاً').locator('[data-testid="client-restore"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, /تم استعادة الزبون/);
      await t(page, 'clients-show-deleted').uncheck();
      await row(page, 'زبون بثلاثين قرشاً').waitFor();
      await s.screenshot(page, 'directory after the changes');
    },
  },
  {
    name: 'clients: a receipt of only a discount, a write-off, and the statement export with its parameters; the cashier sees no edit, delete or write-off',
    timeoutMs: 120_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [khalil, huda, , noor] = seeded.clients;
      await s.shop.patchSettings({ receipt_payment_methods: ['cash', 'bank_transfer'], portal_enabled: true });
      const page = await s.newPage();
      await openDirectory(s, page);
      await row(page, 'خليل العطاري').locator('[data-testid="client-pay"]').click();
      await t(page, 'payment-dialog').waitFor();
      await t(page, 'payment-amount').fill('0');
      await t(page, 'payment-discount').fill('5');
      await page.locator('[data-testid="payment-submit"]', { hasText: 'تسجيل خصم' }).waitFor();
      await s.screenshot(page, 'receipt of a discount');
      await t(page, 'payment-submit').click();
      await t(page, 'payment-summary').waitFor();
      await t(page, 'payment-submit').dblclick();
      await notice(page, /تم تسجيل خصم 5\.00.*✓/);
      await t(page, 'payment-dialog').waitFor({ state: 'detached' });
      await waitUntil('the voucher at the server', async () => (await balances(s)).clients[String(khalil)] === '245.00');
      assert.equal((await s.shop.requests('/api/payments/', 'POST')).length, 1, 'one voucher however often clicked');

      await row(page, 'هدى البرغوثي').locator('[data-testid="client-writeoff"]').click();
      await t(page, 'writeoff-amount').fill('10');
      await t(page, 'payment-submit').click();
      await page.locator('[data-testid="payment-summary"]', { hasText: 'شطب 10.00' }).waitFor();
      await t(page, 'payment-submit').click();
      await notice(page, /شُطب 10\.00.* من دين هدى البرغوثي ✓/);
      await waitUntil('the write-off at the server', async () => (await s.shop.requests('/api/payments/', 'POST')).length === 2);
      const writeOff = (await s.shop.requests('/api/payments/', 'POST')).at(-1).body;
      assert.deepEqual([writeOff.amount, writeOff.discount, writeOff.is_write_off, writeOff.fund, writeOff.notes], ['0.00', '10.00', true, null, 'شطب دين معدوم']);
      assert.equal((await balances(s)).clients[String(huda)], '185.50');

      // A mixed receipt: the first line proposes the whole debt, the next what is left.
      await row(page, 'نور الهدى للحلويات').locator('[data-testid="client-pay"]').click();
      await t(page, 'payment-method').selectOption('mixed');
      const lines = t(page, 'mixed-line');
      await hasValue(lines.nth(0).locator('[data-testid="mixed-amount"]'), '20.00');
      await lines.nth(0).locator('[data-testid="mixed-amount"]').fill('12');
      await t(page, 'mixed-add').click();
      await hasValue(lines.nth(1).locator('[data-testid="mixed-amount"]'), '8.00');
      await hasValue(lines.nth(1).locator('[data-testid="mixed-method"]'), 'bank_transfer');
      await lines.nth(1).locator('[data-testid="mixed-amount"]').fill('0');
      await t(page, 'payment-submit').click();
      await page.locator('[data-testid="dialog-error"]', { hasText: 'كل سطر يجب أن يحمل مبلغاً أكبر من صفر.' }).waitFor();
      await lines.nth(1).locator('[data-testid="mixed-amount"]').fill('8');
      await page.locator('[data-testid="payment-submit"]', { hasText: 'تسجيل قبض متعدد 20.00' }).waitFor();
      await s.screenshot(page, 'mixed receipt');
      await t(page, 'payment-submit').click();
      await t(page, 'payment-summary').waitFor();
      await t(page, 'payment-submit').dblclick();
      await notice(page, /تم تسجيل قبض متعدد 20\.00.*✓/);
      const mixed = await s.shop.requests('/api/payments/mixed/', 'POST');
      assert.equal(mixed.length, 1, 'one mixed receipt however often clicked');
      assert.deepEqual(mixed[0].body.lines.map((l) => [l.payment_method, l.amount]), [['cash', '12.00'], ['bank_transfer', '8.00']]);
      await waitUntil('the mixed receipt at the server', async () => (await balances(s)).clients[String(noor)] === '0.00');

      // The statement link: issued, shown with its PIN, then revoked.
      await row(page, 'خليل العطاري').locator('[data-testid="client-portal"]').click();
      await t(page, 'portal-link-none').waitFor();
      await t(page, 'portal-link-issue').click();
      await t(page, 'portal-link-pin').waitFor();
      const url = await t(page, 'portal-link-url').textContent();
      assert.match(url, /\/portal\/[0-9a-f]{24}$/);
      await s.screenshot(page, 'statement link');
      await t(page, 'portal-link-revoke').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'لن يتمكّن «خليل العطاري» من فتح كشفه بالرابط المرسل.' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'أُلغي رابط الكشف');
      await t(page, 'portal-link-none').waitFor();
      assert.deepEqual([(await s.shop.requests('/api/clients/*/portal-link/', 'POST')).length, (await s.shop.requests('/api/clients/*/portal-link/', 'DELETE')).length], [1, 1]);
      await page.keyboard.press('Escape');
      await t(page, 'portal-link').waitFor({ state: 'detached' });

      await row(page, 'خليل العطاري').click();
      await t(page, 'client-statement').waitFor();
      await page.locator('[data-testid="statement-wording"]', { hasText: 'عليه دين (مدين)' }).waitFor();
      await t(page, 'scope-lifetime').click();
      await waitUntil('three rows', async () => (await t(page, 'statement-row').count()) === 3);
      assert.deepEqual(await t(page, 'row-label').allTextContents(), ['سند قبض', 'سند قبض', 'بيع آجل']);
      await s.screenshot(page, 'client statement');
      // A receiver name corrected on the client's invoices, then removed.
      await t(page, 'purchaser').filter({ hasText: 'محمود العطاري' }).locator('[data-testid="purchaser-rename"]').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'يُصحَّح «محمود العطاري» في كل فواتير الزبون التي استلمها.' }).waitFor();
      await t(page, 'confirm-input').fill('محمود خليل العطاري');
      await t(page, 'confirm-accept').click();
      await notice(page, 'عُدّل الاسم');
      const renamed = t(page, 'purchaser').filter({ hasText: 'محمود خليل العطاري' });
      await renamed.waitFor();
      await renamed.locator('[data-testid="purchaser-delete"]').click();
      await waitUntil('the delete unlocks', async () => !(await t(page, 'confirm-accept').isDisabled()), { timeoutMs: 10_000 });
      await t(page, 'confirm-accept').click();
      await notice(page, 'حُذف الاسم');
      await t(page, 'statement-purchasers').waitFor({ state: 'detached' });
      const [rename] = await s.shop.requests('/api/clients/*/rename_purchaser/', 'POST');
      assert.deepEqual([rename.body.old_purchaser, rename.body.new_purchaser], ['محمود العطاري', 'محمود خليل العطاري']);
      // The balance by WhatsApp, and the panel that links the client to a supplier for offsets.
      await page.evaluate(() => {
        window.__opened = [];
        window.open = (url) => { window.__opened.push(String(url)); return null; };
      });
      await t(page, 'statement-whatsapp').click();
      const [opened] = await page.evaluate(() => window.__opened);
      assert.match(decodeURIComponent(opened), /^https:\/\/wa\.me\/970597001122\?text=مرحباً خليل العطاري، رصيد حسابكم الحالي هو 245\.00/);
      await t(page, 'statement-offset').click();
      await t(page, 'link-card').waitFor();
      await t(page, 'statement-prices').click();
      await t(page, 'price-product').fill('شاي أخضر');
      await t(page, 'price-amount').fill('11.25');
      await t(page, 'price-save').click();
      await notice(page, /صار لـخليل العطاري سعرٌ خاص في «شاي أخضر»/);
      await page.locator('[data-testid="price-value"]', { hasText: '11.25' }).waitFor();
      const set = (await s.shop.requests(`/api/clients/${khalil}/prices/set/`, 'POST')).at(-1);
      assert.deepEqual([set.body.product, set.body.price, set.body.client_uuid], [1, '11.25', undefined]);
      // A price for the carton of a product sold in cartons, beside the carton's general price.
      await t(page, 'price-product').fill('قهوة');
      await t(page, 'price-unit').selectOption('9001');
      await page.locator('kit-form-field', { hasText: 'السعر العام' }).filter({ hasText: '250.00' }).waitFor();
      await t(page, 'price-amount').fill('240');
      await t(page, 'price-save').click();
      await t(page, 'price-row').filter({ hasText: 'قهوة — كرتونة' }).waitFor();
      const carton = (await s.shop.requests(`/api/clients/${khalil}/prices/set/`, 'POST')).at(-1);
      assert.deepEqual([carton.body.product_unit, carton.body.price], [9001, '240.00']);
      await s.screenshot(page, 'special prices');
      await t(page, 'dialog-close').click();
      await t(page, 'statement-export-open').click();
      await t(page, 'orientation-landscape').click();
      await t(page, 'switch-created_by').check();
      await s.screenshot(page, 'export dialog');
      await t(page, 'export-pdf').click();
      await t(page, 'statement-export').waitFor({ state: 'detached' });
      const exported = (await s.shop.requests(`/api/clients/${khalil}/statement/`, 'GET')).find((r) => r.query.export);
      assert.deepEqual(exported.query, { export: 'pdf', orientation: 'landscape', items: '1', journal: '1', notes: '1', created_by: '1', tafqeet: '1', signatures: '1', reversals: '0', scope: 'lifetime' });
      const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('kesto_statement_layout')));
      assert.equal(kept.orientation, 'landscape');

      const cashier = await newContext(s.browser, s.shop);
      try {
        const other = await cashier.newPage();
        await openDirectory(s, other, 'cashier');
        await row(other, 'خليل العطاري').waitFor();
        for (const id of ['client-edit', 'client-delete', 'client-writeoff', 'client-pay', 'client-add']) {
          assert.equal(await t(other, id).count(), 0, `the cashier sees no ${id}`);
        }
        await s.screenshot(other, 'cashier directory');
      } finally {
        await cashier.close();
      }
    },
  },
  {
    name: 'clients: a receipt the client paid to one of the shop\'s suppliers lowers both balances and opens the supplier\'s voucher',
    timeoutMs: 90_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [khalil] = seeded.clients;
      const [aqsa] = seeded.suppliers;
      // Sent at once, so that the server's answer links the supplier's voucher.
      const policy = (actions) => ({ offline_policy: { preset: 'balanced', online_first_timeout_sec: 15, actions } });
      await s.shop.patchSettings({ enabled_payment_methods: ['cash', 'card', 'bank_transfer', 'credit', 'mixed', 'clearing'], ...policy({ payment: 'online_first' }) });
      const supplierBefore = Number((await balances(s)).suppliers[String(aqsa)]);
      const page = await s.newPage();
      await openDirectory(s, page);
      await row(page, 'خليل العطاري').locator('[data-testid="client-pay"]').click();
      await t(page, 'payment-dialog').waitFor();
      await t(page, 'payment-method').selectOption('clearing');
      await t(page, 'payment-clearing').waitFor();
      assert.equal(await t(page, 'payment-fund').count(), 0, 'a clearing moves no fund');
      await t(page, 'payment-amount').fill('40');
      await t(page, 'payment-submit').click();
      await page.locator('[data-testid="dialog-error"]', { hasText: 'يرجى اختيار المورد المستفيد من المقاصة' }).waitFor();
      await t(page, 'clearing-supplier-search').fill('الأقصى');
      await t(page, 'clearing-supplier').selectOption(String(aqsa));
      // Its default account is taken, and with it how the client paid.
      await waitUntil('the default account', async () => (await t(page, 'clearing-account').inputValue()) === '1');
      await hasValue(t(page, 'clearing-paid-via'), 'bank_transfer');
      await t(page, 'clearing-reference').fill('TR-551');
      await t(page, 'payment-print').check();
      await s.screenshot(page, 'clearing receipt');
      await t(page, 'payment-submit').click();
      // The shop confirms vouchers first.
      await t(page, 'payment-summary').waitFor();
      await t(page, 'payment-submit').click();
      await notice(page, /تم تسجيل قبض 40\.00.*✓/);
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'مطاحن الأقصى' }).waitFor();
      const [sent] = (await s.shop.requests('/api/payments/', 'POST')).filter((r) => r.body.client === khalil);
      assert.deepEqual([sent.body.payment_method, sent.body.fund, sent.body.clearing_supplier, sent.body.supplier_bank_account, sent.body.customer_paid_via, sent.body.reference_number],
        ['clearing', null, aqsa, 1, 'bank_transfer', 'TR-551']);
      const after = await balances(s);
      assert.equal(after.clients[String(khalil)], '210.00');
      assert.equal(Math.round((supplierBefore - Number(after.suppliers[String(aqsa)])) * 100), 4000, 'the shop owes the supplier 40.00 less');
      // The receipt's voucher printed with its serial and the clearing's details.
      const voucherPdf = keepPdf(s.dir, 'clearing-voucher', await framedPdf(page, 0));
      assert.match(voucherPdf.text, /REC-\d{5}/);
      assert.match(voucherPdf.text, /PS92PALS/, 'the clearing account is on the voucher');
      await t(page, 'confirm-accept').click();
      await page.locator('[data-testid="preview-reference"]', { hasText: 'SPAY-' }).waitFor();
      await s.screenshot(page, 'supplier voucher of the clearing');
      await s.shop.patchSettings(policy({}));
    },
  },
  {
    name: 'clients: a receipt in dollars at the shop\'s rate lowers the balance by its shekel value; a bad rate is refused',
    timeoutMs: 90_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [khalil] = seeded.clients;
      await s.shop.patchSettings({ enable_multi_currency: true });
      const page = await s.newPage();
      await openDirectory(s, page);
      await row(page, 'خليل العطاري').locator('[data-testid="client-pay"]').click();
      await t(page, 'payment-currency').selectOption('USD');
      await waitUntil('the rate proposed', async () => (await t(page, 'payment-rate').inputValue()) === '3.650000');
      await hasValue(t(page, 'payment-fund'), '2', 'the dollar fund proposed');
      await t(page, 'payment-amount').fill('20');
      await t(page, 'payment-rate').fill('3.6500001');
      await t(page, 'payment-submit').click();
      await page.locator('[data-testid="dialog-error"]', { hasText: 'سعر الصرف غير صالح (حتى 6 منازل عشرية).' }).waitFor();
      await t(page, 'payment-rate').fill('3.65');
      await page.locator('kit-form-field', { hasText: 'بالعملة الأساسية' }).filter({ hasText: '73.00' }).waitFor();
      await s.screenshot(page, 'receipt in dollars');
      await t(page, 'payment-submit').click();
      // The shop confirms vouchers first.
      await t(page, 'payment-summary').waitFor();
      await t(page, 'payment-submit').click();
      await t(page, 'payment-dialog').waitFor({ state: 'detached' });
      await waitUntil('the receipt at the server', async () => (await balances(s)).clients[String(khalil)] === '177.00');
      const [sent] = (await s.shop.requests('/api/payments/', 'POST')).filter((r) => r.body.client === khalil);
      assert.deepEqual([sent.body.amount, sent.body.currency_code, sent.body.exchange_rate, sent.body.base_amount, sent.body.fund], ['20.00', 'USD', '3.650000', '73.00', '2']);
      await s.shop.patchSettings({ enable_multi_currency: false });
    },
  },
  {
    name: 'debt collection: the debtors by risk, a demand letter in three tones with the balance read afresh and the statement link attached',
    timeoutMs: 90_000,
    async run(s) {
      // The insights' year and the debtors' risk count back from the pinned day.
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [khalil] = seeded.clients;
      await s.shop.patchSettings({ portal_enabled: true });
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.url('') });
      await openDirectory(s, page);
      await t(page, 'tab-collection').click();
      const khalilRow = t(page, 'debtors-table').locator('[role="row"]', { hasText: 'خليل العطاري' });
      await khalilRow.waitFor();
      // The insights: new debt against payments, a year in weeks.
      await t(page, 'insights-chart').waitFor();
      await t(page, 'insights-days-365').click();
      await waitUntil('weeks for a year', async () => (await t(page, 'insights-chart').locator('.kc__col').count()) === 53);
      await t(page, 'insights-ratio').waitFor();
      // A debtor's statement beside the list; the arrows move to the next debtor, Escape closes it.
      await khalilRow.click();
      await t(page, 'debtor-panel').locator('[data-testid="statement-client"]', { hasText: 'خليل العطاري' }).waitFor();
      await s.screenshot(page, 'debt insights and a debtor beside the list');
      await page.keyboard.press('ArrowDown');
      await t(page, 'debtor-panel').locator('[data-testid="statement-client"]', { hasText: 'هدى البرغوثي' }).waitFor();
      await page.keyboard.press('Escape');
      await t(page, 'debtor-panel').waitFor({ state: 'detached' });
      // The debtor's statement since the last settlement as an A4 PDF, and the debtors as a spreadsheet.
      await khalilRow.locator('[data-testid="debt-print"]').click();
      await notice(page, 'تم إنشاء كشف حساب خليل العطاري بنجاح');
      const pdf = keepPdf(s.dir, 'debtor-statement', await framedPdf(page, 0));
      assert.equal(Math.round(pdf.width), 595);
      assert.match(pdf.text, /250\.00/);
      await t(page, 'debt-export').click();
      await waitUntil('the export asked', async () => (await s.shop.requests('/api/clients/debt-summary/', 'GET')).some((r) => r.query.export === 'excel'));
      await t(page, 'debt-chip-critical').click();
      await waitUntil('only the critical debtors', async () => (await t(page, 'debtors-table').locator('[role="row"]', { hasText: 'هدى البرغوثي' }).count()) === 0);
      // Paid 50 on another device since the list was read: the letter says the current balance.
      await s.shop.control('POST', 'documents', { collection: 'payments', fields: { client: khalil, transaction_type: 'receipt', amount: '50.00', discount: '0.00', payment_method: 'cash', fund: null, payment_date: at().slice(0, 10) } });
      await khalilRow.locator('[data-testid="debt-letter"]').click();
      await page.locator('[data-testid="letter-check"][data-state="changed"]').waitFor();
      const text = () => t(page, 'letter-text').inputValue();
      await waitUntil('the friendly letter at 200', async () => /^مرحباً خليل العطاري 👋[\s\S]*200\.00/.test(await text()));
      await t(page, 'letter-tone-firm').click();
      await waitUntil('the firm letter', async () => /لم يتم تسديده حتى الآن رغم التذكيرات السابقة/.test(await text()));
      await t(page, 'letter-attach-link').check();
      await waitUntil('the link in the letter', async () => /\/portal\/[0-9a-f]{24}/.test(await text()));
      assert.equal((await s.shop.requests('/api/clients/*/portal-link/', 'POST')).length, 1, 'a link issued for the letter');
      await s.screenshot(page, 'demand letter');
      await t(page, 'letter-copy').click();
      await notice(page, 'تم نسخ نص المطالبة بنجاح');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await text());
    },
  },
  {
    name: 'client statement: a product searched in the client\'s invoices, folded and shown first, and the invoice returned from the list',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [, huda] = seeded.clients;
      const names = ['شاي أخضر', 'سكر أبيض ١ كغ', 'زيت زيتون ١ لتر', 'ملح طعام', 'أرز بسمتي'];
      const items = names.map((product_name, i) => ({ id: 900 + i, product: i + 1, product_name, quantity: '1', price: '5.00', total_price: '5.00' }));
      await s.shop.control('POST', 'documents', { collection: 'sales', fields: { client: huda, amount: '25.00', payment_type: 'credit', sale_date: at(), serial: 'INV-T-0007', items } });
      await openDirectory(s, page);
      await page.goto(s.url(`/clients-page/${huda}/statement`));
      await t(page, 'statement-invoice-search').click();
      await t(page, 'invoice-search-count').filter({ hasText: 'فاتورتان' }).waitFor();
      await t(page, 'invoice-search-input').fill('ارز');
      await t(page, 'invoice-search-count').filter({ hasText: 'فاتورة واحدة' }).waitFor();
      const invoice = t(page, 'invoice-search-row').filter({ hasText: 'INV-T-0007' });
      await invoice.locator('[data-testid="invoice-search-hit"]', { hasText: 'أرز بسمتي' }).waitFor();
      assert.equal(await invoice.locator('li').first().textContent(), 'أرز بسمتي × 1', 'the match comes first');
      assert.equal(await invoice.locator('li').count(), 4);
      await invoice.locator('[data-testid="invoice-search-more-items"]', { hasText: '+ 1' }).click();
      await waitUntil('every line shown', async () => (await invoice.locator('li').count()) === 5);
      await s.screenshot(page, 'invoices searched by product');
      await invoice.locator('[data-testid="invoice-search-return"]').click();
      await t(page, 'pos-return-modal').filter({ hasText: 'INV-T-0007' }).waitFor();
      await s.screenshot(page, 'return from the searched invoice');
    },
  },
  {
    name: 'clients offline: the directory from the device, a receipt queued with the balance moved at once and sent once, the statements built on the device',
    timeoutMs: 120_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const [khalil, , rami] = seeded.clients;
      const page = await s.newPage();
      await openDirectory(s, page);
      // A wide window shows the statement beside the list.
      await row(page, 'خليل العطاري').click();
      await t(page, 'client-preview').locator('[data-testid="statement-wording"]', { hasText: 'عليه دين (مدين)' }).waitFor();
      assert.ok(page.url().endsWith('/clients-page'), page.url());
      // Beside the statement the list keeps fewer columns.
      await waitUntil('the narrower columns', async () => (await t(page, 'clients-table').getByText('سقف الدين').count()) === 0);
      await row(page, 'خليل العطاري').locator('[data-testid="client-writeoff"]', { hasText: /^شطب$/ }).waitFor();
      await s.screenshot(page, 'statement beside the list');
      await t(page, 'statement-close-preview').click();
      await t(page, 'client-preview').waitFor({ state: 'detached' });

      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'clients-offline').waitFor({ timeout: 20_000 });
      await row(page, 'خليل العطاري').waitFor();
      await row(page, 'خليل العطاري').locator('[data-testid="client-pay"]').click();
      await t(page, 'payment-dialog').waitFor();
      await t(page, 'payment-amount').fill('50');
      await t(page, 'payment-submit').click();
      await t(page, 'payment-submit').click();
      await notice(page, /حُفظ قبض 50\.00.* على الجهاز — يُرفع حين يعود الاتصال/);
      const queued = (await outbox(page)).filter((j) => j.type === 'payment');
      assert.equal(queued.length, 1);
      await page.locator('[data-testid="client-balance"]', { hasText: '200.00' }).first().waitFor();
      await t(page, 'summary-debt').waitFor();
      await s.screenshot(page, 'offline directory with a queued receipt');

      // Read online a moment ago, but the device builds it again with the queued receipt; the card agrees with the rows.
      await row(page, 'خليل العطاري').click();
      const preview = t(page, 'client-preview');
      await preview.locator('[data-testid="statement-row"]', { hasText: 'معلّق' }).first().waitFor();
      await preview.locator('[data-testid="offline-snapshot-banner"]').waitFor();
      await preview.locator('[data-testid="statement-balance"]', { hasText: '200.00' }).waitFor();
      assert.equal((await preview.locator('[data-testid="row-balance"]').first().textContent()).trim(), (await preview.locator('[data-testid="statement-balance"]').textContent()).trim());
      assert.equal(await preview.locator('[data-testid="statement-snapshot"]').count(), 0);
      await s.screenshot(page, 'statement offline with the queued receipt');
      // Never read online, but the synced device builds it, with the offline banner.
      await page.goto(s.url(`/clients-page/${rami}/statement`));
      await t(page, 'offline-snapshot-banner').waitFor();
      await page.locator('[data-testid="statement-wording"]', { hasText: 'له رصيد (دائن)' }).waitFor();
      assert.equal(await t(page, 'statement-gate').count(), 0);
      await s.screenshot(page, 'statement built on the device');

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
      const sent = (await s.shop.requests('/api/payments/', 'POST')).filter((r) => r.status === 201);
      assert.equal(sent.length, 1, 'the receipt reaches the server once');
      assert.equal((await balances(s)).clients[String(khalil)], '200.00', 'the server agrees to the cent');
    },
  },
  {
    name: 'clients: two windows edit one client; the second sees the conflict, keeps its form, and saves over the current record',
    timeoutMs: 90_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const id = seeded.clients[2];
      const first = await s.newPage();
      await signIn(s, first, 'admin');
      const second = await s.newPage();
      for (const page of [first, second]) {
        await page.goto(s.url(`/clients-page/${id}/edit`));
        await page.waitForFunction(() => document.querySelector('[data-testid="client-name-input"]')?.value === 'رامي الشوا');
      }
      await t(first, 'client-notes-input').fill('من النافذة الأولى');
      await t(first, 'client-save').click();
      await t(first, 'clients-table').waitFor();
      await t(second, 'client-phone-input').fill('0599000222');
      await t(second, 'client-save').click();
      await t(second, 'client-conflict').waitFor();
      await hasValue(t(second, 'client-phone-input'), '0599000222', 'the form keeps what was typed');
      await s.screenshot(second, 'edit conflict');
      await t(second, 'client-save').click();
      await t(second, 'clients-table').waitFor();
      const doc = (await documents(s, 'clients')).find((c) => c.id === id);
      assert.deepEqual([doc.phone, doc.notes], ['0599000222', 'من النافذة الأولى']);
    },
  },
];
