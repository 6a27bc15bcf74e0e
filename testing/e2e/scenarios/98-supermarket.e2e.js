'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// The supermarket till driven by the keyboard alone: multipliers before a
// barcode and a weight label, an unknown code, the change of the cash
// tendered, a scanner firing into the tendered box, credit without a client
// and F11 paying cash.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const totalIs = (page, value) => t(page, 'sm-total').filter({ hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();

// Both tills draw a scanned line in its Enter's own task: when the page's
// handlers of the Enter have returned, the line and its total are already in
// the page, before any frame or timer (the next frame paints them).
const DRAWN_IN_THE_KEYS_TASK = [
  { till: 'standard', path: '/', ready: 'product-card', line: 'posCartQty-0', total: 'till-subtotal', box: null },
  { till: 'supermarket', path: '/pos-supermarket', ready: 'sm-scan', line: 'sm-line-0', total: 'sm-total', box: 'sm-scan' },
];

module.exports = [
  {
    name: 'supermarket and standard till: a scanned line and its total are in the page when the Enter has been handled',
    async run(s) {
      const page = await managerTill(s);
      for (const c of DRAWN_IN_THE_KEYS_TASK) {
        if (new URL(page.url()).pathname !== c.path) await page.goto(s.url(c.path));
        await t(page, c.ready).first().waitFor();
        // The catalogue is in once a scan of its code adds the line; before that the code is unknown, and Escape closes that notice.
        await waitUntil(`the ${c.till} till knows the code`, async () => {
          await scan(page, '6251001');
          if (await t(page, c.line).waitFor({ timeout: 2_000 }).then(() => true, () => false)) return true;
          await page.keyboard.press('Escape');
          return false;
        }, { timeoutMs: 30_000 });
        if (c.box) await page.keyboard.press('Delete');
        else await t(page, 'remove-line-0').click();
        await t(page, c.line).waitFor({ state: 'detached' });
        await t(page, c.total).filter({ hasText: /^0\.00$/ }).waitFor();
        // A scanner's keys and its Enter, each handled at once; what the page shows is read before the key's task ends.
        const seen = await page.evaluate(({ box, line, total }) => {
          const target = box ? document.querySelector(`[data-testid="${box}"]`) : document.activeElement ?? document.body;
          for (const key of '6251001') {
            target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
            if (box) {
              target.value += key;
              target.dispatchEvent(new InputEvent('input', { bubbles: true, data: key, inputType: 'insertText' }));
            }
          }
          target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }));
          return { line: document.querySelector(`[data-testid="${line}"]`) !== null, total: document.querySelector(`[data-testid="${total}"]`)?.textContent?.trim() };
        }, c);
        assert.deepEqual(seen, { line: true, total: '12.50' }, `${c.till} till`);
      }
    },
  },
  {
    name: 'supermarket: 3* and a barcode, 2* and a 0.500 kg label, a scanner in the tendered box, credit asks for a client, F11 pays cash',
    async run(s) {
      // The standard till opens the shift the shop asks for first.
      const page = await managerTill(s);
      await page.goto(s.url('/pos-supermarket'));
      await t(page, 'sm-scan').waitFor();
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'sm-scan');

      await page.keyboard.type('3*');
      await t(page, 'sm-multiplier').filter({ hasText: '× 3' }).waitFor();
      await scan(page, '6251001');
      await totalIs(page, '37.50');
      await hasValue(t(page, 'sm-qty-0'), '3');
      await page.keyboard.type('2*');
      await t(page, 'sm-multiplier').filter({ hasText: '× 2' }).waitFor();
      await scan(page, '2000042005009');
      await totalIs(page, '69.50');
      await hasValue(t(page, 'sm-qty-1'), '1');
      // A line's quantity field refuses zero as the standard till does: the cashier is sent to returns, the line keeps 3.
      await t(page, 'sm-qty-0').fill('0');
      await t(page, 'sm-qty-0').press('Tab');
      await page.locator('[data-testid="notice"]', { hasText: 'لإرجاع صنف استخدم «المرتجعات» لا كميةً سالبة' }).first().waitFor();
      await page.waitForFunction(() => document.querySelector('[data-testid="sm-qty-0"]')?.value === '3');
      await totalIs(page, '69.50');
      await t(page, 'sm-scan').focus();

      await scan(page, '12345678');
      await t(page, 'sm-scan-error').filter({ hasText: 'باركود أو صنف غير معرّف: 12345678' }).waitFor();
      await page.keyboard.press('Escape');
      await t(page, 'sm-scan-error').waitFor({ state: 'detached' });

      await page.keyboard.press('Alt+KeyM');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'sm-tendered');
      // Typed right after the key: none of it is lost to the box selecting its content late.
      await page.keyboard.type('100');
      await t(page, 'sm-change').filter({ hasText: '30.50' }).waitFor();
      // A scanner read landing in the tendered box adds its product and leaves the amount. Keys
      // 80 ms or less apart count as one burst, so the read comes a moment after the typing.
      await page.waitForTimeout(150);
      await scan(page, '6251002');
      await totalIs(page, '75.50');
      await hasValue(t(page, 'sm-tendered'), '100');
      await t(page, 'sm-change').filter({ hasText: '24.50' }).waitFor();
      await s.screenshot(page, 'supermarket till');

      await page.keyboard.press('F7');
      await page.locator('[data-testid="notice"]', { hasText: 'اختر زبوناً أولاً للبيع بالذمم (Alt+C)' }).waitFor();
      await t(page, 'sm-client').waitFor();
      assert.equal((await s.shop.requests('/api/sales/', 'POST')).length, 0);

      await page.keyboard.press('F11');
      await t(page, 'sm-last-sale-number').filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      await totalIs(page, '0.00');
      const [post] = (await s.shop.requests('/api/sales/', 'POST')).filter((r) => r.status === 201);
      assert.equal(post.body.payment_type, 'cash');
      assert.deepEqual(post.body.items.map((i) => [i.product_name, i.quantity]), [['شاي أخضر', '3'], ['جبنة نابلسية', '1'], ['سكر أبيض ١ كغ', '1']]);
      await waitUntil('the box has the focus again', () => page.evaluate(() => document.activeElement?.getAttribute('data-testid') === 'sm-scan'));
    },
  },
  {
    name: 'supermarket: the saved cart after a reload, F3 holds and F8 brings it back, F6 pays mixed, a hidden button, the leave question',
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { held_policy: { auto_hold_on_leave: 'ask' } });
      const page = await managerTill(s);
      await page.goto(s.url('/pos-supermarket'));
      await t(page, 'sm-scan').waitFor();
      const notice = (text) => page.locator('[data-testid="notice"]', { hasText: text }).first().waitFor();

      await page.keyboard.press('F6');
      await notice('أضف صنفاً واحداً على الأقل للدفع المختلط');
      await scan(page, '6251001');
      await totalIs(page, '12.50');
      // The cart is kept for this till across a reload.
      await page.waitForFunction(() => Object.keys(localStorage).some((k) => k.startsWith('kesto_pos_active_cart::') && localStorage.getItem(k).includes('"supermarket"')));
      await page.reload();
      await totalIs(page, '12.50');

      await page.keyboard.press('F3');
      await totalIs(page, '0.00');
      await notice('عُلّقت الفاتورة');
      await page.keyboard.press('F8');
      await t(page, 'held-row').first().waitFor();
      await t(page, 'held-open').first().click();
      await totalIs(page, '12.50');
      await t(page, 'held-close').click();

      // A button hidden on this device; its key still works.
      await t(page, 'sm-pay-panel-toggle').click();
      await t(page, 'sm-pay-switch-card').uncheck();
      await t(page, 'sm-pay-card').waitFor({ state: 'detached' });
      await s.screenshot(page, 'supermarket payment buttons panel');
      await t(page, 'sm-pay-show-all').click();
      await t(page, 'sm-pay-card').waitFor();
      await t(page, 'sm-pay-panel-toggle').click();

      await page.keyboard.press('F6');
      await t(page, 'mixed-cash').fill('10');
      await t(page, 'mixed-transfer').fill('');
      await t(page, 'mixed-card').fill('2.50');
      await t(page, 'mixed-confirm').click();
      await t(page, 'sm-last-sale-number').filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      await totalIs(page, '0.00');
      const [post] = (await s.shop.requests('/api/sales/', 'POST')).filter((r) => r.status === 201);
      assert.equal(post.body.payment_type, 'mixed');
      assert.deepEqual(post.body.payments.map((p) => [p.method, p.amount]), [['cash', '10.00'], ['card', '2.50']]);

      // Leaving with a line: the till asks; staying keeps the cart, deleting empties it.
      await scan(page, '6251002');
      await totalIs(page, '6.00');
      const leave = async () => {
        const nav = page.locator('[data-testid="side-nav"]');
        if ((await nav.getAttribute('data-mode')) === 'rail') await page.locator('[data-testid="rail-toggle"]').click();
        await page.locator('[data-testid="nav-item"]', { hasText: 'الورديات' }).first().click();
        await page.getByText('مغادرة كاشير السوبرماركت').waitFor();
      };
      await leave();
      await s.screenshot(page, 'supermarket leave question');
      await t(page, 'confirm-cancel').filter({ hasText: 'ابقَ' }).click();
      await totalIs(page, '6.00');
      await leave();
      await t(page, 'confirm-extra').filter({ hasText: 'احذفها وغادر' }).click();
      await page.waitForURL((url) => url.pathname === '/shifts');
      assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('kesto_pos_active_cart::')).length), 0);
    },
  },
  {
    name: 'supermarket: the bank-notification bar keeps a reference chosen before any line, and Shift+F8 pays the transfer with it',
    async run(s) {
      const page = await managerTill(s);
      await page.goto(s.url('/pos-supermarket'));
      await t(page, 'sm-scan').waitFor();
      await t(page, 'bank-feed-count').filter({ hasText: /^1$/ }).waitFor();
      await t(page, 'bank-feed-toggle').click();
      await t(page, 'bank-feed-strip').filter({ hasText: 'بنك فلسطين' }).filter({ hasText: '250.00 ILS' }).waitFor();
      await t(page, 'bank-feed-history-open').click();
      await t(page, 'bank-history-row').first().waitFor();
      await s.screenshot(page, 'supermarket bank bar');
      await t(page, 'bank-feed-history').locator('[aria-label="إغلاق"]').click();

      // No line yet: the notification's amount waits for the transfer.
      await t(page, 'bank-feed-use').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تم حفظ مرجع التحويل — سيُعبّأ تلقائياً عند اختيار التحويل البنكي' }).waitFor();
      assert.equal(await t(page, 'bank-reference').count(), 0);
      await t(page, 'sm-scan').focus();
      await scan(page, '6251001');
      await totalIs(page, '12.50');
      await page.keyboard.press('Shift+F8');
      await t(page, 'bank-reference').waitFor();
      await hasValue(t(page, 'bank-reference'), '250.00');
      await t(page, 'bank-confirm').click();
      await t(page, 'sm-last-sale-number').filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      const [post] = (await s.shop.requests('/api/sales/', 'POST')).filter((r) => r.status === 201);
      assert.equal(post.body.payment_type, 'bank_transfer');
      assert.equal(post.body.payments[0].reference_number, '250.00');
    },
  },
];
