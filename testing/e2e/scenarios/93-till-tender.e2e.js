'use strict';

const assert = require('node:assert/strict');
const { openTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// Cash handed over in another currency than the invoice's: the exact amount
// in it, the base equivalent, and the change in either currency.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const salePosts = (s) => s.shop.requests('/api/sales/', 'POST');
const noIds = (lines) => lines.map(({ id: _id, ...rest }) => rest);

module.exports = [
  {
    name: 'till tender: 25.00 paid with 10 dollars gives 11.50 back, or 3.15 in dollars from the dollar drawer',
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251001');
      await scan(page, '6251001');
      await t(page, 'till-total').filter({ hasText: /^25\.00$/ }).waitFor();

      await t(page, 'pay-cash').click();
      const dialog = t(page, 'cash-dialog');
      await dialog.waitFor();
      assert.deepEqual(await t(page, 'cash-tender-currency').locator('option').allTextContents(),
        ['شيكل جديد (ILS)', 'دولار أمريكي (USD)', 'دينار أردني (JOD)']);
      await t(page, 'cash-tender-currency').selectOption('USD');
      // 25.00 / 3.65 = 6.849…: 6.85 dollars cover it.
      await t(page, 'cash-total-tender').filter({ hasText: '= 6.85 USD' }).waitFor();
      await hasValue(t(page, 'cash-received'), '6.85');
      await t(page, 'cash-received').fill('6');
      await dialog.getByText('المبلغ المستلَم أقل من المطلوب').waitFor();
      assert.equal(await t(page, 'cash-confirm').isDisabled(), true);

      await t(page, 'cash-received').fill('10');
      await t(page, 'cash-tender-base').filter({ hasText: /^36\.50$/ }).waitFor();
      await t(page, 'cash-change').filter({ hasText: '11.50 ILS' }).waitFor();
      await t(page, 'cash-change-in-tender').check();
      await t(page, 'cash-change').filter({ hasText: '3.15 USD' }).waitFor();
      assert.match(await t(page, 'cash-tender-report').textContent(), /صندوق الدولار/);
      await s.screenshot(page, 'cash in dollars');
      await t(page, 'cash-confirm').click();

      await waitUntil('the sale sent', async () => (await salePosts(s)).length === 1);
      const [post] = await salePosts(s);
      assert.equal(post.body.amount, '25.00');
      assert.deepEqual(noIds(post.body.payments), [{
        method: 'cash', amount: '36.50', fund: 2, payment_currency: 'USD', foreign_amount: '10.00', exchange_rate: '3.650000', base_amount: '36.50',
        return_amount: '11.50', return_method: 'cash', return_fund: 2, return_currency: 'USD', foreign_return_amount: '3.15',
      }]);
    },
  },
];
