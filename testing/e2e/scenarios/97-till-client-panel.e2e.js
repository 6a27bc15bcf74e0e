'use strict';

const assert = require('node:assert/strict');
const { chooseTillClient, managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');
const { pinClocks } = require('../harness/clock');
const { hasValue } = require('../harness/fields');

// The till's client panel in web mode: the search and its order, the strip
// and the debt meter, adding and editing at the counter, the quick debt
// payment, the reminder and the statement.

// 22:15 UTC on 31 December: 00:15 on 1 January in Hebron, another day, month and year than UTC's.
const NEW_YEAR = '2026-12-31T22:15:00Z';

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const addClient = (s, fields) => s.shop.control('POST', 'documents', { collection: 'clients', fields: { is_active: true, debt_limit: '0.00', opening_balance: '0.00', ...fields } });
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).first().waitFor();

async function setQuantity(page, quantity) {
  const field = t(page, 'posCartQty-0');
  await field.fill(String(quantity));
  await field.press('Enter');
}

module.exports = [
  {
    name: 'client panel: a phone typed with spaces ranks above notes; the debt meter at 80 % and past the limit; add and edit with bad input refused',
    async run(s) {
      await addClient(s, { client_name: 'ليلى عمرو', phone: '970599123456', opening_balance: '700.00', debt_limit: '1000.00' });
      await addClient(s, { client_name: 'سامي الحلبي', phone: '0568000111', notes: 'رقمه القديم 0599 123 لا يرد' });
      const page = await managerTill(s);

      await t(page, 'till-client').fill('0599 123');
      const options = t(page, 'client-option');
      await options.filter({ hasText: 'سامي الحلبي' }).waitFor();
      // Both phones holding 599123 (750, in list order) above the notes (200).
      assert.deepEqual(await options.locator('.cp__name').allTextContents(), ['ليلى عمرو', 'محمد الرام', 'سامي الحلبي']);
      await t(page, 'client-walkin').waitFor();
      await t(page, 'client-add-new').filter({ hasText: 'إضافة كزبون جديد: 0599 123' }).waitFor();
      await s.screenshot(page, 'client drop-down');
      await options.filter({ hasText: 'ليلى عمرو' }).click();
      await t(page, 'till-client-balance').filter({ hasText: 'عليه 700.00' }).waitFor();
      await t(page, 'debt-status').filter({ hasText: 'ضمن السقف (70%)' }).waitFor();

      // 8 × 12.50 = 100: projected 800 of 1,000.
      await scan(page, '6251001');
      await setQuantity(page, 8);
      await t(page, 'till-total').filter({ hasText: /^100\.00$/ }).waitFor();
      await t(page, 'debt-status').filter({ hasText: 'اقتراب من السقف (80%)' }).waitFor();
      await t(page, 'debt-detail').filter({ hasText: 'المتبقي بعد الفاتورة: 200.00' }).filter({ hasText: 'الدين الجديد: 800.00' }).waitFor();
      assert.equal(await t(page, 'client-projected').innerText(), 'مع الفاتورة: عليه 800.00');
      // 32 × 12.50 = 400: past the limit by 100.
      await setQuantity(page, 32);
      await t(page, 'debt-status').filter({ hasText: 'تجاوز السقف!' }).waitFor();
      await t(page, 'debt-detail').filter({ hasText: 'تجاوز بمقدار: +100.00' }).filter({ hasText: 'الدين سيصبح 1100.00' }).waitFor();
      await s.screenshot(page, 'client strip and debt meter past the limit');

      // Bad input in the edit dialog, then the limit taken off.
      await t(page, 'client-edit').click();
      await t(page, 'client-dialog-limit').waitFor();
      await hasValue(t(page, 'client-dialog-limit'), '1000.00');
      for (const [field, value, error] of [['client-dialog-limit', '-5', 'المبلغ لا يكون سالباً'], ['client-dialog-phone', 'abc', 'صيغة رقم الهاتف غير صحيحة'], ['client-dialog-phone', '+', 'صيغة رقم الهاتف غير صحيحة']]) {
        await t(page, field).fill(value);
        await t(page, 'client-dialog-save').click();
        await t(page, 'client-dialog-error').filter({ hasText: error }).waitFor();
        if (field === 'client-dialog-limit') await t(page, field).fill('1000');
      }
      await t(page, 'client-dialog-phone').fill('0599123456');
      await t(page, 'client-dialog-limit').fill('');
      await t(page, 'client-dialog-save').click();
      await notice(page, 'تم تحديث بيانات الزبون بنجاح');
      await t(page, 'debt-meter').filter({ hasText: 'سقف الدين: غير محدد (مفتوح)' }).waitFor();
      const saved = (await s.shop.control('GET', 'documents?collection=clients')).find((c) => c.client_name === 'ليلى عمرو');
      assert.equal(Number(saved.debt_limit), 0);
      assert.equal(saved.phone, '0599123456');
      assert.equal(await t(page, 'till-total').innerText(), '400.00', 'the cart is untouched');

      // A new client from the typed text, chosen at once; then back to the walk-in customer.
      await t(page, 'till-client').fill('كريم الجديد');
      await t(page, 'client-add-new').click();
      await hasValue(t(page, 'client-dialog-name'), 'كريم الجديد');
      await t(page, 'client-dialog-save').click();
      await notice(page, 'تمت إضافة الزبون "كريم الجديد" بنجاح');
      await t(page, 'client-strip-name').filter({ hasText: 'كريم الجديد' }).waitFor();
      await hasValue(t(page, 'till-client'), '');
      await t(page, 'client-clear').click();
      await t(page, 'client-strip').waitFor({ state: 'detached' });
      assert.equal(await t(page, 'till-total').innerText(), '400.00', 'the line prices stay');
    },
  },
  {
    name: 'client panel: a quick payment the client made to one of the shop\'s suppliers needs the supplier, moves no fund and reaches the server once',
    async run(s) {
      await s.shop.patchSettings({ enabled_payment_methods: ['cash', 'card', 'bank_transfer', 'credit', 'mixed', 'clearing'] });
      const hani = await addClient(s, { client_name: 'هاني الزعتري', phone: '0599000555', opening_balance: '80.00' });
      const mill = await s.shop.control('POST', 'documents', { collection: 'suppliers', fields: { supplier_name: 'مطحنة الجليل', is_active: true, opening_balance: '500.00', bank_accounts: [] } });
      const page = await managerTill(s);
      await chooseTillClient(page, 'هاني الزعتري', 'هاني');
      await t(page, 'client-pay').click();
      await t(page, 'quick-pay-amount').fill('30');
      await t(page, 'quick-pay-clearing').click();
      await t(page, 'clearing-supplier').waitFor();
      await t(page, 'quick-pay-submit').click();
      await t(page, 'quick-pay-error').filter({ hasText: 'يرجى اختيار المورد المستفيد من المقاصة' }).waitFor();
      await t(page, 'clearing-supplier').selectOption(String(mill.id));
      await t(page, 'clearing-paid-via').selectOption('cash');
      await s.screenshot(page, 'quick payment cleared to a supplier');
      await t(page, 'quick-pay-submit').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'مقاصة للمورد: مطحنة الجليل' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم تسجيل سداد دفعة بقيمة 30.00 بنجاح');
      const vouchers = async () => (await s.shop.control('GET', 'documents?collection=payments')).filter((p) => p.client === hani.id);
      await waitUntil('the voucher reached the server', async () => (await vouchers()).length > 0);
      const [voucher, ...more] = await vouchers();
      assert.equal(more.length, 0);
      assert.deepEqual([voucher.payment_method, voucher.fund, voucher.clearing_supplier, voucher.customer_paid_via], ['clearing', null, mill.id, 'cash']);
      const cleared = (await s.shop.control('GET', 'documents?collection=supplier_payments')).filter((p) => p.supplier === mill.id);
      assert.deepEqual(cleared.map((p) => [p.payment_method, p.amount]), [['clearing', '30.00']]);
    },
  },
  {
    name: 'client panel: quick payment 50 + 10 on 55 refused naming 5, one voucher per double click; the reminder stops on a settled server balance and opens the chat on a debt',
    async run(s) {
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const maher = await addClient(s, { client_name: 'ماهر السلفيتي', phone: '0599000222', opening_balance: '55.00' });
      const reem = await addClient(s, { client_name: 'ريم الخطيب', phone: '0599000333', opening_balance: '30.00' });
      await addClient(s, { client_name: 'وليد حمدان', phone: '0599000444', opening_balance: '42.50' });
      await managerTill(s, { page });
      const opened = [];
      page.context().on('page', (p) => opened.push(p));

      await chooseTillClient(page, 'ماهر السلفيتي', 'ماهر');
      await t(page, 'client-pay').click();
      await t(page, 'quick-pay-debt').filter({ hasText: '55.00' }).waitFor();
      await hasValue(t(page, 'quick-pay-amount'), '55.00');
      await t(page, 'quick-pay-amount').fill('-5');
      await t(page, 'quick-pay-submit').click();
      await t(page, 'quick-pay-error').filter({ hasText: 'لا يُقبل مبلغٌ أو خصمٌ بالسالب.' }).waitFor();
      await t(page, 'quick-pay-amount').fill('50');
      await t(page, 'quick-pay-discount').fill('10');
      await t(page, 'quick-pay-submit').click();
      await t(page, 'quick-pay-error').filter({ hasText: 'الخصم أكبر من المتبقّي من الدين (5.00).' }).waitFor();
      await t(page, 'quick-pay-discount').fill('5');
      await t(page, 'quick-pay-submit').filter({ hasText: 'تأكيد قبض وسداد 50.00 + خصم 5.00' }).waitFor();
      await s.screenshot(page, 'quick debt payment');
      // The shop confirms vouchers first: a double click asks once, and the answer sends once.
      await t(page, 'quick-pay-submit').dblclick();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'تأكيد سند القبض' }).waitFor();
      await t(page, 'confirm-accept').dblclick();
      await notice(page, 'تم تسجيل سداد دفعة بقيمة 50.00 + خصم 5.00 بنجاح');
      await t(page, 'till-client-balance').filter({ hasText: 'خالص' }).waitFor();
      // The outbox sends it (the shop saves on the device first): one voucher on the server.
      const vouchers = async () => (await s.shop.control('GET', 'documents?collection=payments')).filter((p) => p.client === maher.id);
      await waitUntil('the voucher reached the server', async () => (await vouchers()).length > 0);
      const [voucher, ...more] = await vouchers();
      assert.equal(more.length, 0, 'one voucher for a double click');
      assert.deepEqual(
        [voucher.amount, voucher.discount, voucher.payment_method, voucher.fund, voucher.notes],
        ['50.00', '5.00', 'cash', null, 'سداد ذمة الزبون: ماهر السلفيتي'],
      );

      // Paid off on another device: the reminder reads the server and sends nothing.
      await chooseTillClient(page, 'ريم الخطيب', 'ريم');
      await t(page, 'till-client-balance').filter({ hasText: 'عليه 30.00' }).waitFor();
      await s.shop.control('POST', 'documents', { collection: 'payments', fields: { client: reem.id, transaction_type: 'receipt', amount: '30.00', discount: '0.00', payment_method: 'cash', fund: null, payment_date: at().slice(0, 10), serial: 'REC-X-1' } });
      await t(page, 'client-remind').click();
      await notice(page, 'لا دين على هذا الزبون الآن');
      await page.locator('[data-testid="notice"]', { hasText: 'كان على الشاشة رصيدٌ آخر، لكن رصيد ريم الخطيب الحالي 0.00 — على الأرجح سُدّد من جهازٍ آخر.' }).first().waitFor();
      await waitUntil('the blank window closed', async () => opened.every((p) => p.isClosed()));
      assert.ok(opened.every((p) => !/wa\.me/.test(p.url())), 'no chat opened');

      // A debt the server confirms: the chat opens with the client's number and balance.
      await chooseTillClient(page, 'وليد حمدان', 'وليد');
      const chat = page.context().waitForEvent('request', (r) => /wa\.me/.test(r.url()));
      await t(page, 'client-remind').click();
      const url = (await chat).url();
      assert.ok(url.startsWith('https://wa.me/970599000444?text='), url);
      assert.match(decodeURIComponent(url), /وليد حمدان[\s\S]*42\.50/);

      // The statement of the selected client.
      await t(page, 'client-statement').click();
      await page.locator('[data-testid="till-statement"] h2', { hasText: 'كشف حساب: وليد حمدان' }).waitFor();
      await t(page, 'till-statement-table').waitFor();
      await s.screenshot(page, 'client statement at the till');
    },
  },
  {
    name: 'client panel: the statement\'s sale expands to its items, shows its profit to who may see it, and prints through the export dialog',
    async run(s) {
      // The sale is dated at the pinned instant and the statement lists it by that date.
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const rami = await addClient(s, { client_name: 'رامي عودة', phone: '0599000666' });
      const items = [
        { id: 951, product: 1, product_name: 'شاي أخضر', quantity: '2', price: '12.50', total_price: '25.00', total_cost: '18.00' },
        { id: 952, product: 2, product_name: 'سكر أبيض ١ كغ', quantity: '1', price: '6.00', total_price: '6.00', total_cost: '4.50' },
      ];
      await s.shop.control('POST', 'documents', { collection: 'sales', fields: { client: rami.id, amount: '31.00', payment_type: 'credit', sale_date: at(), serial: 'INV-T-0951', items } });
      await managerTill(s, { page });
      await chooseTillClient(page, 'رامي عودة');
      await t(page, 'client-statement').click();
      const sale = t(page, 'till-statement-row').filter({ hasText: '31.00' });
      await sale.waitFor();
      await sale.locator('[data-testid="till-statement-expand"]', { hasText: 'الأصناف (2)' }).click();
      await t(page, 'till-statement-item').filter({ hasText: 'شاي أخضر — 2 حبة × 12.50' }).filter({ hasText: '25.00' }).waitFor();
      assert.equal(await t(page, 'till-statement-item').count(), 2);
      await t(page, 'till-statement-profit').click();
      await sale.locator('[data-testid="till-statement-profit-cell"]', { hasText: /^8\.50$/ }).waitFor();
      await s.screenshot(page, 'till statement expanded with profit');
      await t(page, 'till-statement-export').click();
      await t(page, 'export-pdf').click();
      await t(page, 'statement-export').waitFor({ state: 'detached' });
      const exported = (await s.shop.requests(`/api/clients/${rami.id}/statement/`, 'GET')).find((r) => r.query.export);
      assert.equal(exported.query.export, 'pdf');
      assert.equal(exported.query.scope, 'reset');
    },
  },
  {
    name: 'client panel: the wide picker filters by balance, moves with the keys, keeps the current client, adds one on the spot and goes back to walk-in',
    async run(s) {
      await addClient(s, { client_name: 'نادر البرغوثي', phone: '0599111222', opening_balance: '120.00', debt_limit: '500.00' });
      await addClient(s, { client_name: 'نادية البرغوثي', phone: '0599111333' });
      const page = await managerTill(s);
      await chooseTillClient(page, 'نادية البرغوثي');
      await t(page, 'client-change').click();
      const picker = t(page, 'client-picker');
      await picker.waitFor();
      await t(page, 'picker-search').fill('البرغوثي');
      const rows = picker.locator('[data-testid="picker-row"]');
      await rows.filter({ hasText: 'نادر البرغوثي' }).waitFor();
      await rows.filter({ hasText: 'نادية البرغوثي' }).locator('[data-testid="picker-current"]').waitFor();
      await rows.filter({ hasText: 'نادر البرغوثي' }).filter({ hasText: 'سقف الدين: 500.00' }).filter({ hasText: 'عليه 120.00' }).waitFor();
      await t(page, 'picker-filter-balance').click();
      await waitUntil('only the one with a balance', async () => (await rows.count()) === 1);
      assert.match(await t(page, 'picker-filter-all').textContent(), /الكل \(\d+\)/);
      await s.screenshot(page, 'wide client picker');
      // Arrow Up from the first row wraps to the last; Enter chooses it.
      await t(page, 'picker-filter-all').click();
      await waitUntil('both again', async () => (await rows.count()) >= 2);
      await t(page, 'picker-search').focus();
      await page.keyboard.press('ArrowUp');
      const last = (await rows.last().locator('.cpk__name').textContent()).trim();
      await picker.locator('[data-testid="picker-row"].is-active').filter({ hasText: last }).waitFor();
      await page.keyboard.press('Enter');
      await picker.waitFor({ state: 'detached' });
      await t(page, 'client-strip-name').filter({ hasText: last }).waitFor();

      // A phone typed in the search starts the quick add in the phone field; a name is needed, then it is chosen at once.
      await t(page, 'client-picker-open').click();
      await t(page, 'picker-search').fill('0599 777 888');
      await t(page, 'picker-add').click();
      await hasValue(t(page, 'picker-add-phone'), '0599 777 888');
      await t(page, 'picker-add-save').click();
      await t(page, 'picker-add-error').filter({ hasText: 'يرجى إدخال اسم الزبون' }).waitFor();
      await t(page, 'picker-add-name').fill('زبون الهاتف');
      await t(page, 'picker-add-save').click();
      await notice(page, 'أُضيف الزبون «زبون الهاتف»');
      await t(page, 'client-strip-name').filter({ hasText: 'زبون الهاتف' }).waitFor();
      const made = (await s.shop.control('GET', 'documents?collection=clients')).find((c) => c.client_name === 'زبون الهاتف');
      assert.equal(made.is_active, true);

      await t(page, 'client-change').click();
      await t(page, 'picker-walkin').click();
      await t(page, 'client-strip').waitFor({ state: 'detached' });
    },
  },
];
