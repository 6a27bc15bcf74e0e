'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');

// The supermarket till driven by the keyboard alone: multipliers before a
// barcode and a weight label, an unknown code, the change of the cash
// tendered, a scanner firing into the tendered box, credit without a client
// and F11 paying cash.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const totalIs = (page, value) => t(page, 'sm-total').filter({ hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();

module.exports = [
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
      assert.equal(await t(page, 'sm-qty-0').inputValue(), '3');
      await page.keyboard.type('2*');
      await t(page, 'sm-multiplier').filter({ hasText: '× 2' }).waitFor();
      await scan(page, '2000042005009');
      await totalIs(page, '69.50');
      assert.equal(await t(page, 'sm-qty-1').inputValue(), '1');

      await scan(page, '12345678');
      await t(page, 'sm-scan-error').filter({ hasText: 'باركود أو صنف غير معرّف: 12345678' }).waitFor();
      await page.keyboard.press('Escape');
      await t(page, 'sm-scan-error').waitFor({ state: 'detached' });

      await page.keyboard.press('Alt+KeyM');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'sm-tendered');
      await t(page, 'sm-tendered').fill('100');
      await t(page, 'sm-change').filter({ hasText: '30.50' }).waitFor();
      // A scanner read landing in the tendered box adds its product and leaves the amount.
      await scan(page, '6251002');
      await totalIs(page, '75.50');
      assert.equal(await t(page, 'sm-tendered').inputValue(), '100');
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
];
