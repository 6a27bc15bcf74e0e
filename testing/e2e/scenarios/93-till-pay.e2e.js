'use strict';

const assert = require('node:assert/strict');
const { chooseTillClient, managerTill, openTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');
const { isOnTop } = require('../harness/layers');

// The till's other ways of being paid (cash with the change back by bank,
// clearing to a supplier, a mixed surplus kept on the client's account), the
// sale confirmation and the cancel of the last sale.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const noIds = (lines) => lines.map(({ id: _id, ...rest }) => rest);
const salePosts = (s) => s.shop.requests('/api/sales/', 'POST');
const serverNumber = (page) => page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).waitFor();
/** Waits for the field to read `expected` (the page may redraw after the click that changed it). */
const valueIs = (page, id, expected) => waitUntil(`${id} reads "${expected}"`, async () => (await t(page, id).inputValue()) === expected);
const totalIs = (page, value) => page.locator('[data-testid="till-total"]', { hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();

/** Every file the page's outbox keeps for its jobs. */
function queueFiles(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('KestoWebAppDB');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const req = open.result.transaction('queueFiles', 'readonly').objectStore('queueFiles').getAll();
      req.onsuccess = () => resolve(req.result.map(({ field_name, filename, mime_type }) => ({ field_name, filename, mime_type })));
      req.onerror = () => reject(req.error);
    };
  }));
}

module.exports = [
  {
    name: 'till pay: the mixed dialog offers its splits and a fund per part; half cash half card, then the rest on the client\'s account',
    async run(s) {
      const page = await openTill(s, 'cashier');
      const sales = async () => (await s.shop.control('GET', 'documents?collection=sales')).filter((x) => !x.seeded_preview);
      await scan(page, '6251001');
      await page.locator('[data-testid="posCartQty-0"]').waitFor();
      await page.locator('[data-testid="pay-mixed"]').click();
      // It opens half cash, half transfer; the card split moves the transfer half to the card.
      await valueIs(page, 'mixed-transfer', '6.25');
      await page.locator('[data-testid="mixed-preset-cash_card"]').click();
      await valueIs(page, 'mixed-card', '6.25');
      await valueIs(page, 'mixed-cash', '6.25');
      await valueIs(page, 'mixed-transfer', '');
      assert.deepEqual(await page.locator('[data-testid="mixed-fund-cash"] option').allTextContents(), ['الصندوق الرئيسي', 'صندوق الدولار']);
      assert.equal(await page.locator('[data-testid="mixed-preset-account"]').isDisabled(), true, 'no client: nothing goes on account');
      await s.screenshot(page, 'mixed dialog splits');
      await page.locator('[data-testid="mixed-confirm"]').click();
      await waitUntil('the sale at the server', async () => (await sales()).length === 1);
      const [first] = await sales();
      assert.deepEqual(first.payments.map((p) => [p.method, p.amount, String(p.fund)]), [['cash', '6.25', '1'], ['card', '6.25', '3']]);

      // With a client, the card is typed down and the rest goes on her account.
      await chooseTillClient(page, 'سارة النابلسي', 'سارة');
      await scan(page, '6251001');
      await page.locator('[data-testid="posCartQty-0"]').waitFor();
      await page.locator('[data-testid="pay-mixed"]').click();
      await page.locator('[data-testid="mixed-transfer"]').fill('');
      await page.locator('[data-testid="mixed-preset-account"]').click();
      await valueIs(page, 'mixed-credit', '6.25');
      await page.locator('[data-testid="mixed-confirm"]').click();
      await waitUntil('the second sale at the server', async () => (await sales()).length === 2);
      const second = (await sales())[1];
      assert.deepEqual(second.payments.map((p) => [p.method, p.amount]), [['cash', '6.25'], ['credit', '6.25']]);
    },
  },
  {
    name: 'till pay: a mixed payment takes a part paid to a supplier and puts the rest on a client made in the dialog',
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', {
        enabled_payment_methods: ['cash', 'card', 'bank_transfer', 'credit', 'mixed', 'clearing'], require_client_phone: true, confirm_sales: true,
      });
      const page = await managerTill(s);
      await scan(page, '6251001');
      await scan(page, '6251001');
      await totalIs(page, '25.00');
      await waitUntil('the clearing suppliers are kept', async () => (await s.shop.requests('/api/suppliers/clearing-targets/', 'GET')).length > 0);
      await t(page, 'pay-mixed').click();
      await t(page, 'mixed-client').getByText('زبون نقدي عام').waitFor();
      await t(page, 'mixed-transfer').fill('');
      await t(page, 'mixed-clearing-add').click();
      const clearing = t(page, 'mixed-clearing-0');
      await t(page, 'mixed-clearing-amount-0').fill('8');
      await t(page, 'mixed-remaining').getByText('4.50').waitFor();
      // Without a client the rest cannot go on account; the supplier is asked for once a client is there.
      await t(page, 'mixed-blocker').getByText('اختر زبوناً أولاً للبيع بالذمم').waitFor();
      assert.equal(await t(page, 'mixed-preset-account').isDisabled(), true);

      // A new client from the dialog: the shop requires a phone, and a readable one.
      await t(page, 'mixed-client-new').click();
      await t(page, 'client-dialog-name').fill('ليلى الخليلي');
      await t(page, 'client-dialog-save').click();
      await t(page, 'client-dialog-error').getByText('رقم الهاتف إلزامي حسب إعدادات المتجر').waitFor();
      await t(page, 'client-dialog-phone').fill('12');
      await t(page, 'client-dialog-save').click();
      await t(page, 'client-dialog-error').getByText('صيغة رقم الهاتف غير صحيحة').waitFor();
      await t(page, 'client-dialog-phone').fill('0599123456');
      await t(page, 'client-dialog-save').click();
      await t(page, 'client-dialog').waitFor({ state: 'detached' });
      await t(page, 'mixed-client').getByText('ليلى الخليلي').waitFor();
      // Choosing her filled the empty amount on account with what was left; removing her empties it, choosing her again fills it.
      await valueIs(page, 'mixed-credit', '4.50');
      await t(page, 'mixed-client-remove').click();
      await valueIs(page, 'mixed-credit', '');
      await t(page, 'mixed-client-pick').click();
      await t(page, 'picker-row').filter({ hasText: 'ليلى الخليلي' }).click();
      await t(page, 'client-picker').waitFor({ state: 'detached' });
      await valueIs(page, 'mixed-credit', '4.50');
      await t(page, 'mixed-blocker').getByText('يرجى اختيار المورد المستفيد من المقاصة').waitFor();
      await clearing.locator('[data-testid="clearing-supplier"]').selectOption({ label: 'شركة الأمل للتوريد · SUP-0001' });
      await clearing.locator('[data-testid="clearing-paid-via"]').selectOption('wallet');
      await clearing.locator('[data-testid="clearing-reference"]').fill('W-8');
      await t(page, 'mixed-blocker').waitFor({ state: 'detached' });
      await s.screenshot(page, 'mixed dialog with a clearing part and a new client');
      await t(page, 'mixed-confirm').click();

      // The confirmation names the supplier for its part.
      const rows = await t(page, 'confirm-rows').locator('.cf__row').evaluateAll((els) => els.map((e) => [e.querySelector('dt').textContent, e.querySelector('dd').textContent]));
      assert.deepEqual(rows.filter(([label]) => ['الزبون', 'نقدي', 'مقاصة', 'على الحساب'].includes(label)), [
        ['الزبون', 'ليلى الخليلي'], ['نقدي', 'الصندوق الرئيسي · 12.50'], ['مقاصة', 'شركة الأمل للتوريد · 8.00'], ['على الحساب', '4.50'],
      ]);
      await t(page, 'confirm-accept').click();
      await serverNumber(page);
      await t(page, 'client-strip-name').filter({ hasText: 'ليلى الخليلي' }).waitFor();
      const [client] = (await s.shop.control('GET', 'documents?collection=clients')).filter((c) => c.client_name === 'ليلى الخليلي');
      assert.equal(client.phone, '0599123456');
      const [post] = await salePosts(s);
      assert.deepEqual([post.body.client, post.body.payment_type, post.body.fund], [client.id, 'mixed', null]);
      assert.deepEqual(noIds(post.body.payments), [
        { method: 'cash', amount: '12.50', fund: 1 },
        { method: 'clearing', amount: '8.00', fund: null, clearing_supplier: 1, supplier_bank_account: null, customer_paid_via: 'wallet', reference_number: 'W-8' },
        { method: 'credit', amount: '4.50', fund: null },
      ]);
    },
  },
  {
    name: 'till pay: F4 takes cash and returns the change by bank after the sale confirmation; the manager cancels the sale with a reason',
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { confirm_sales: true });
      const page = await managerTill(s);
      await scan(page, '6251001');
      await scan(page, '6251001');
      await totalIs(page, '25.00');

      await page.keyboard.press('F4');
      await t(page, 'cash-dialog').getByText('كاش + ارجاع بنكي').waitFor();
      await t(page, 'cash-received').fill('40');
      await t(page, 'cash-change').getByText('15.00').waitFor();
      assert.equal(await t(page, 'cash-return-by-bank').isChecked(), true, 'the change goes back by bank to start with');
      await t(page, 'cash-return-reference').fill('TR-7');
      await s.screenshot(page, 'cash with a bank return');
      await t(page, 'cash-confirm').click();

      // The confirmation, then going back to edit: nothing is sent and the cart stays.
      const question = t(page, 'confirm-dialog');
      await question.waitFor();
      assert.match(await question.textContent(), /تأكيد فاتورة البيع.*بيع بـ 25\.00 — 1 صنف نقداً/);
      const rows = await t(page, 'confirm-rows').locator('.cf__row').evaluateAll((els) => els.map((e) => [e.querySelector('dt').textContent, e.querySelector('dd').textContent]));
      assert.deepEqual(rows, [
        ['الزبون', 'بيع نقدي مباشر'], ['شاي أخضر', '2 حبة · 25.00'], ['المجموع', '25.00'], ['الطريقة', 'نقدي ← الصندوق الرئيسي'],
        ['المستلَم', '40.00'], ['الباقي للزبون', '15.00'],
      ]);
      await s.screenshot(page, 'sale confirmation');
      await t(page, 'confirm-cancel').getByText('رجوع للتعديل').click();
      await question.waitFor({ state: 'detached' });
      await totalIs(page, '25.00');
      assert.equal((await salePosts(s)).length, 0);

      await page.keyboard.press('F4');
      await t(page, 'cash-received').fill('40');
      await t(page, 'cash-return-reference').fill('TR-7');
      await t(page, 'cash-confirm').click();
      await t(page, 'confirm-accept').click();
      await serverNumber(page);
      const [post] = await salePosts(s);
      assert.equal(post.body.payment_type, 'cash');
      assert.deepEqual(noIds(post.body.payments), [
        { method: 'cash', amount: '40.00', fund: 1, return_amount: '15.00', return_fund: 3, return_method: 'bank_transfer', reference_number: 'TR-7' },
      ]);

      // The last sale, cancelled with a reason and the manager's quick code.
      const number = await t(page, 'last-sale-number').textContent();
      await page.keyboard.press('Control+Shift+F12');
      await question.waitFor();
      assert.match(await question.textContent(), new RegExp(`تأكيد إلغاء الفاتورة الأخيرة.*هل تريد بالتأكيد إلغاء الفاتورة رقم ${number} بقيمة 25.00؟`));
      await t(page, 'confirm-input').fill('خطأ في الصنف');
      await t(page, 'confirm-accept').click();
      await t(page, 'sensitive-secret').fill('1111');
      await t(page, 'sensitive-confirm').click();
      await notice(page, `تم إلغاء الفاتورة رقم ${number} بنجاح`);
      await t(page, 'last-sale-cancelled').waitFor();
      const cancels = await s.shop.requests('/api/sales/*/cancel/', 'POST');
      assert.equal(cancels.length, 1);
      assert.equal(cancels[0].body.reason, 'خطأ في الصنف');
      await s.screenshot(page, 'last sale cancelled');
      await page.keyboard.press('Control+Shift+F12');
      await notice(page, 'تم إلغاء هذه الفاتورة مسبقاً');
      await page.keyboard.press('Control+Delete');
      await notice(page, 'السلة فارغة أصلاً');
      // Emptying a cart asks first.
      await scan(page, '6251002');
      await t(page, 'till-clear-cart').click();
      assert.match(await question.textContent(), /إفراغ السلة.*هل تريد حذف كل الأصناف من السلة الحالية؟/);
      await t(page, 'confirm-accept').getByText('نعم، أفرغ السلة').click();
      await totalIs(page, '0.00');
    },
  },
  {
    name: 'till pay: clearing to a supplier needs no open shift; offline its picture waits as the job\'s file and reaches the server with the sale',
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', {
        enabled_payment_methods: ['cash', 'card', 'bank_transfer', 'credit', 'mixed', 'clearing'],
        media_permissions: { allow_product_images: true, allow_invoice_images: false, allow_receipt_images: true },
      });
      // The manager has no shift open: clearing goes on without one.
      const page = await openTill(s, 'admin');
      await t(page, 'open-float').waitFor();
      await page.locator('[data-testid="open-shift-dialog"] [data-testid="dialog-close"]').click();
      await t(page, 'open-float').waitFor({ state: 'detached' });
      await scan(page, '6251001');
      await totalIs(page, '12.50');
      await waitUntil('the clearing suppliers are kept', async () => (await s.shop.requests('/api/suppliers/clearing-targets/', 'GET')).length > 0);
      await s.shop.setOffline('api');
      await t(page, 'pay-clearing').click();
      const confirm = t(page, 'clearing-confirm');
      assert.equal(await confirm.isDisabled(), true);
      assert.equal((await t(page, 'clearing-error').textContent()).trim(), 'يرجى اختيار المورد المستفيد من المقاصة');
      await t(page, 'clearing-supplier').selectOption({ label: 'شركة الأمل للتوريد · SUP-0001' });
      await t(page, 'clearing-paid-via').selectOption('wallet');
      await t(page, 'clearing-reference').fill('W-55');
      await t(page, 'clearing-image').setInputFiles({ name: 'notice.png', mimeType: 'image/png', buffer: Buffer.from('89504e470d0a1a0a', 'hex') });
      await s.screenshot(page, 'clearing dialog');
      await confirm.click();
      await t(page, 'last-sale-offline').waitFor();
      assert.deepEqual(await queueFiles(page), [{ field_name: 'clearing_receipt_image', filename: 'notice.png', mime_type: 'image/png' }]);

      await s.shop.setOffline(false);
      await serverNumber(page);
      const sales = await s.shop.control('GET', 'documents?collection=sales');
      assert.equal(sales.length, 1);
      const [sale] = sales;
      assert.deepEqual([sale.payment_type, sale.fund ?? null], ['clearing', null]);
      assert.deepEqual(noIds(sale.payments), [
        { method: 'clearing', fund: null, clearing_supplier: 1, supplier_bank_account: null, customer_paid_via: 'wallet', reference_number: 'W-55', amount: '12.50' },
      ]);
      assert.deepEqual(sale.attachments, [{ field: 'clearing_receipt_image', filename: 'notice.png', content_type: 'image/png', size: 8 }]);
      await waitUntil('the sent job takes its file with it', async () => (await queueFiles(page)).length === 0);
    },
  },
  {
    name: 'till pay: a mixed surplus goes to the client\'s account as a receipt after the sale',
    async run(s) {
      const page = await managerTill(s);
      await chooseTillClient(page, 'محمد الرام');
      await scan(page, '6251001');
      await scan(page, '6251001');
      await totalIs(page, '25.00');
      await t(page, 'pay-mixed').click();
      await t(page, 'mixed-cash').fill('20');
      await t(page, 'mixed-surplus').getByText('7.50').waitFor();
      await t(page, 'mixed-surplus-to-account').check();
      // Nothing is paid back: the return's reference leaves once the surplus goes to the account.
      await t(page, 'mixed-return-reference').waitFor({ state: 'detached' });
      await s.screenshot(page, 'mixed surplus to the account');
      await t(page, 'mixed-confirm').click();
      await notice(page, 'أُضيف فائض الدفع (7.50) إلى حساب الزبون');
      await serverNumber(page);
      const [post] = await salePosts(s);
      assert.deepEqual(noIds(post.body.payments), [{ method: 'cash', amount: '20.00', fund: 1 }, { method: 'bank_transfer', amount: '5.00', fund: 3 }]);
      await waitUntil('the receipt reaches the server', async () => (await s.shop.control('GET', 'documents?collection=payments')).length === 1);
      const [receipt] = await s.shop.control('GET', 'documents?collection=payments');
      assert.deepEqual(
        [receipt.client, receipt.transaction_type, receipt.payment_method, receipt.amount, receipt.fund, receipt.notes],
        [3, 'receipt', 'bank_transfer', '7.50', 3, 'فائض دفع مختلط أُضيف لحساب الزبون'],
      );
    },
  },
  {
    name: 'till pay: keys move, bump, focus and remove lines, refuse what the cashier may not do, and wait while a dialog is open',
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251001');
      await scan(page, '6251002');
      const qty = (i) => t(page, `posCartQty-${i}`).inputValue();
      const active = () => page.locator('[id^="posCartLine-"].is-active').getAttribute('id');
      await page.locator('#mainProductSearchInput').focus();
      await page.keyboard.press('Alt+ArrowDown');
      await waitUntil('the first line is active', async () => (await active()) === 'posCartLine-0');
      // Num + in the empty search box bumps the active line; typed into a field with text it stays a character.
      await page.keyboard.press('NumpadAdd');
      await waitUntil('the quantity rose', async () => (await qty(0)) === '2');
      await page.keyboard.press('Alt+KeyQ');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'posCartQty-0');
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'mainProductSearchInput');
      await page.keyboard.press('Delete');
      const question = t(page, 'confirm-dialog');
      assert.match(await question.textContent(), /حذف الصنف من الفاتورة.*«شاي أخضر»/);
      await t(page, 'confirm-accept').click();
      await waitUntil('one line left', async () => (await page.locator('[id^="posCartLine-"]').count()) === 1);
      assert.equal(await qty(0), '1');

      await page.keyboard.press('F7');
      await notice(page, 'يتطلب البيع الآجل اختيار زبون أولاً');
      await page.keyboard.press('Control+Shift+F12');
      await notice(page, 'ليس لديك صلاحية إلغاء الفاتورة');
      await page.keyboard.press('Control+Delete');
      await notice(page, 'ليس لديك صلاحية إفراغ السلة');
      // Over the cash dialog the payment keys do nothing; the dialog's own keys still work.
      await page.keyboard.press('F10');
      await t(page, 'cash-dialog').waitFor();
      // A notice shown before the dialog opened stays drawn above it.
      const refusal = page.locator('[data-testid="notice"]', { hasText: 'ليس لديك صلاحية إلغاء الفاتورة' });
      assert.ok(await isOnTop(refusal.locator('.notice__close')), 'the notice is above the dialog');
      await page.keyboard.press('F9');
      await page.locator('[data-testid="cash-dialog"], [data-testid="bank-dialog"]').first().waitFor();
      assert.equal(await page.locator('[data-testid="cash-dialog"], [data-testid="bank-dialog"]').count(), 1);
      await page.keyboard.press('Escape');
      await t(page, 'cash-dialog').waitFor({ state: 'detached' });
      assert.equal((await salePosts(s)).length, 0);
    },
  },
];
