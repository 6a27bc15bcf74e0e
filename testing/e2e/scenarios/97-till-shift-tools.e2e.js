'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { scan } = require('../harness/scanner');
const { managerTill, openTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');
const { pinClocks } = require('../harness/clock');
const { hasValue } = require('../harness/fields');

// The cashier's shift from the till: the forgotten-shift banner, closing on
// a count with held invoices still open (settle them first, then keep them
// and close), the report after the close, and opening the next shift.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).first().waitFor();

async function tool(page, id) {
  await t(page, 'till-tools').click();
  await t(page, `tool-${id}`).click();
}

module.exports = [
  {
    name: 'till shift gate: a code scanned while it asks is not lost, the float starts at 0, the showroom chosen is sent, and «الرئيسية» leaves the till',
    async run(s) {
      const page = await openTill(s, 'admin');
      const gate = t(page, 'open-shift-dialog');
      await gate.filter({ hasText: 'فتح وردية كاشير جديدة' }).waitFor();
      await gate.filter({ hasText: 'نظام الورديات مفعّل: يجب فتح وردية لمتابعة عمليات البيع.' }).waitFor();
      assert.equal(await t(page, 'open-home').textContent(), 'الرئيسية');
      assert.equal(await t(page, 'open-submit').textContent(), 'تأكيد فتح الوردية');
      await hasValue(t(page, 'open-float'), '0.00');
      await gate.locator('[data-testid="open-no-drawer"]').waitFor({ state: 'detached' });
      assert.deepEqual(await t(page, 'open-warehouse').locator('option').allTextContents(), ['المعرض الرئيسي', 'معرض الفرع']);
      // The focus is on no button a scanner's Enter could press, the close button included.
      assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'CDK-DIALOG-CONTAINER');
      await scan(page, '6251001');
      await new Promise((r) => setTimeout(r, 300));
      await gate.waitFor();
      await hasValue(t(page, 'open-float'), '0.00', 'the code typed nothing into the float');
      await s.screenshot(page, 'shift gate');
      await t(page, 'open-warehouse').selectOption({ label: 'معرض الفرع' });
      await t(page, 'open-float').fill('50');
      await t(page, 'open-submit').click();
      await gate.waitFor({ state: 'detached' });
      // The scanned item is in the cart.
      await t(page, 'till-total').filter({ hasText: /^12\.50$/ }).waitFor();
      const [opened] = await s.shop.requests('/api/shifts/', 'POST');
      assert.equal(String(opened.body.warehouse), '2');
      assert.equal(Number(opened.body.opening_float), 50);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'mainProductSearchInput');

      // Another device's cashier: the way out of the gate goes home.
      const other = await openTill(s, 'cashier');
      await t(other, 'forgotten-shift').waitFor();
      await t(other, 'forgotten-shift-close').click();
      await t(other, 'count-ILS').fill('180');
      await t(other, 'close-submit').click();
      await t(other, 'confirm-accept').click();
      await t(other, 'shift-report-dialog').waitFor();
      await t(other, 'dialog-close').first().click();
      await other.reload();
      await t(other, 'open-home').click();
      await other.waitForURL((url) => url.pathname !== '/');
    },
  },
  {
    name: 'till shift: the forgotten shift is named with its hours; closing with held invoices opens the held panel or closes on the answer; the report shows; the next shift opens',
    async run(s) {
      // The cashier's seeded shift 102 has been open 75 hours and two of her invoices are held.
      const page = await openTill(s, 'cashier');
      await t(page, 'forgotten-shift').filter({ hasText: 'تنبيه: الوردية #102 مفتوحة منذ 75 ساعة — يُرجى إغلاقها ومطابقة النقدية لتجنب تداخل الحسابات.' }).waitFor();
      await s.screenshot(page, 'forgotten shift banner');

      await t(page, 'forgotten-shift-close').click();
      await t(page, 'count-ILS').fill('180');
      await t(page, 'close-submit').click();
      const question = t(page, 'confirm-dialog').filter({ hasText: 'فواتير معلّقة في يدك' });
      await question.filter({ hasText: 'المعلّقة H-7 — أحمد الخليلي، المؤقتة T-3' }).waitFor();
      await t(page, 'confirm-extra').filter({ hasText: 'أحسمها أوّلاً' }).click();
      await t(page, 'close-shift-dialog').waitFor({ state: 'detached' });
      await t(page, 'held-panel').waitFor();
      assert.equal((await s.shop.control('GET', 'documents?collection=shifts')).find((x) => x.shift_number === 102).status, 'open');
      await t(page, 'held-close').click();

      await tool(page, 'close-shift');
      await t(page, 'count-ILS').fill('180');
      await t(page, 'close-submit').dblclick();
      await question.waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إغلاق الوردية رقم 102 بنجاح');
      await t(page, 'z-breakdown').waitFor();
      await s.screenshot(page, 'shift report after the close');
      const closes = await s.shop.requests('/api/shifts/*/close/', 'POST');
      assert.deepEqual(closes.map((r) => r.status), [409, 409, 200], 'each try refused once (a double click sends one), then closed on the acknowledgement');
      await t(page, 'dialog-close').first().click();
      await t(page, 'forgotten-shift').waitFor({ state: 'detached' });

      await tool(page, 'open-shift');
      await t(page, 'open-float').fill('100');
      await t(page, 'open-submit').click();
      await notice(page, 'تم فتح الوردية بنجاح');
      const open = (await s.shop.control('GET', 'documents?collection=shifts')).filter((x) => x.user === 2 && x.status === 'open');
      assert.equal(open.length, 1);
      assert.equal(Number(open[0].opening_float), 100);
    },
  },
  {
    name: 'till expense: no note is refused; 10.01 half and half: an empty bank cancels the cash part, then 5.01 from the drawer and 5.00 from the bank',
    async run(s) {
      // 22:15 UTC on 31 December (00:15 on 1 January in Hebron): the receipt's and the expenses' days are the shop's.
      const page = await s.newPage();
      const at = await pinClocks(s, '2026-12-31T22:15:00Z', page);
      await managerTill(s, { page });
      await tool(page, 'quick-expense');
      await t(page, 'expense-amount').fill('10.01');
      await t(page, 'expense-submit').click();
      await t(page, 'expense-error').filter({ hasText: 'اكتب بيان المصروف' }).waitFor();
      await page.locator('[data-testid^="expense-preset-"]', { hasText: 'ضيافة واستقبال' }).click();
      await waitUntil('the preset fills an empty note', async () => (await t(page, 'expense-note').inputValue()) === 'ضيافة واستقبال');
      await t(page, 'expense-mode-split').click();
      await t(page, 'expense-split').filter({ hasText: 'نقداً من الدرج 5.01 · من الحساب البنكي 5.00' }).waitFor();
      await s.screenshot(page, 'quick expense split');
      // The bank account is empty: its part is refused and the cash part already recorded is cancelled.
      const expenses = async () => (await s.shop.control('GET', 'documents?collection=expenses')).filter((e) => String(e.description).startsWith('ضيافة واستقبال - '));
      await t(page, 'expense-submit').click();
      await t(page, 'expense-error').filter({ hasText: 'غير كافٍ' }).waitFor();
      await waitUntil('the cash part cancelled', async () => (await expenses()).some((e) => e.amount === '5.01' && e.is_cancelled === true));
      // Money reaches the bank account; the retry sends each part once more.
      await s.shop.control('POST', 'documents', { collection: 'payments', fields: { client: 1, transaction_type: 'receipt', amount: '50.00', discount: '0.00', payment_method: 'bank', fund: 3, payment_date: at().slice(0, 10), serial: 'REC-X-2' } });
      await t(page, 'expense-submit').dblclick();
      await notice(page, 'تم تسجيل مصروف ضيافة واستقبال بقيمة 10.01');
      const kept = async () => (await expenses()).filter((e) => e.is_cancelled !== true);
      await waitUntil('both parts on the server', async () => (await kept()).length >= 2);
      const parts = (await kept()).map((e) => [e.description, e.amount, String(e.fund)]).sort();
      assert.deepEqual(parts, [['ضيافة واستقبال - من الحساب البنكي', '5.00', '3'], ['ضيافة واستقبال - نقداً من الدرج', '5.01', '1']]);
      const categories = (await s.shop.control('GET', 'documents?collection=expense_categories')).filter((c) => c.name === 'ضيافة واستقبال');
      assert.equal(categories.length, 1, 'the category is made once');
      // The drawer's cash went out on the shop's cash fund, the shift having none of its own: the shift records it as a drop,
      // once, and not for the cash part cancelled with its refused bank part.
      await waitUntil('the drop on the shift', async () => (await s.shop.requests('/api/shifts/*/cash-movements/', 'POST')).length === 1);
      const [drop] = await s.shop.requests('/api/shifts/*/cash-movements/', 'POST');
      assert.equal(drop.body.movement_type, 'drop');
      assert.equal(Number(drop.body.amount), 5.01);
      assert.equal(drop.body.note, 'مصروف درج: ضيافة واستقبال - نقداً من الدرج');
      // The receipt names both serials.
      const serials = (await kept()).map((e) => e.serial).filter(Boolean);
      const receipt = keepPdf(s.dir, 'quick-expense-receipt', await framedPdf(page, 0));
      for (const serial of serials) assert.ok(receipt.text.includes(serial), `${serial} on the receipt: ${receipt.text}`);
    },
  },
  {
    name: 'till shift: a shift opened on its own waits for the counted float; the confirm needs one, and the server keeps it',
    async run(s) {
      // 22:15 UTC on 31 December (00:15 on 1 January in Hebron): the shift opened on its own a minute before.
      const page = await s.newPage();
      const at = await pinClocks(s, '2026-12-31T22:15:00Z', page);
      await s.shop.control('POST', 'documents', { collection: 'shifts', fields: {
        user: 1, status: 'open', shift_number: 301, opening_float: '0.00', opened_at: at(-60_000), warehouse: 1, fund: null, auto_opened: true,
      } });
      await openTill(s, 'admin', { page });
      const banner = t(page, 'auto-opened-shift').filter({ hasText: 'افتح الوردية تلقائياً — أدخل الرصيد الفعلي للدرج الآن' });
      await banner.waitFor();
      assert.equal(await t(page, 'auto-opened-confirm').isDisabled(), true);
      await t(page, 'auto-opened-float').fill('150');
      await t(page, 'auto-opened-note').fill('عدّ الصباح');
      await page.locator('[data-testid="auto-opened-confirm"]:not([disabled])').waitFor();
      await s.screenshot(page, 'float banner');
      await t(page, 'auto-opened-confirm').dblclick();
      await notice(page, 'تم فتح الوردية بنجاح');
      await banner.waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/shifts/*/confirm-opening/', 'POST')).length, 1, 'a double click confirms once');
      const shift = (await s.shop.control('GET', 'documents?collection=shifts')).find((x) => x.shift_number === 301);
      assert.deepEqual([Number(shift.opening_float), shift.auto_opened, shift.open_note], [150, false, 'عدّ الصباح']);
    },
  },
];
