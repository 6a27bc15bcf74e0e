'use strict';

const assert = require('node:assert/strict');
const { chooseTillClient, managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');

// A line's price typed at the till: the warning under its cost, the way back
// to the general price, and the question whether the client keeps the
// prices the cashier gave.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).last().waitFor();
const totalIs = (page, value) => page.locator('[data-testid="till-total"]', { hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();
const salePosts = (s) => s.shop.requests('/api/sales/', 'POST');

async function typePrice(page, index, text) {
  const field = t(page, `posCartPrice-${index}`);
  await field.fill(text);
  await field.press('Enter');
}

async function payCash(page) {
  await t(page, 'pay-cash').click();
  await t(page, 'cash-confirm').click();
}

module.exports = [
  {
    name: 'till line price: under its cost it warns, the general price comes back; the client is asked to keep the new price',
    async run(s) {
      await s.shop.patchSettings({ client_prices_save: 'ask' });
      const page = await managerTill(s);
      await scan(page, '6251001');
      await totalIs(page, '12.50');

      // Tea's oldest lot cost 7.50: 7.00 is under it, 7.50 is not.
      await typePrice(page, 0, '7');
      await notice(page, 'سعر البيع أقل من سعر التكلفة — السعر 7.00 والتكلفة 7.50');
      await page.locator('[data-testid="notice"]', { hasText: 'تأكد من هامش الربح' }).last().waitFor();
      await t(page, 'below-cost-0').filter({ hasText: 'التكلفة 7.50 (ينقص 0.50)' }).waitFor();
      await totalIs(page, '7.00');
      await s.screenshot(page, 'line price under its cost');
      await t(page, 'reset-price-0').click();
      await totalIs(page, '12.50');
      await t(page, 'below-cost-0').waitFor({ state: 'detached' });
      assert.equal(await t(page, 'reset-price-0').count(), 0);

      // A client without a book: the changed price is offered as hers.
      await chooseTillClient(page, 'سارة النابلسي', 'سارة');
      await typePrice(page, 0, '11٫5');
      await totalIs(page, '11.50');
      await payCash(page);
      const question = t(page, 'confirm-dialog');
      await question.filter({ hasText: 'احفظ الأسعار لـسارة النابلسي؟' }).waitFor();
      assert.match(await question.textContent(), /«شاي أخضر» بـ11\.50 — تصير سعره الخاص، وتنزل بها في فاتورته القادمة\./);
      await s.screenshot(page, 'keep the client price question');
      await t(page, 'confirm-cancel').click();
      await question.waitFor({ state: 'detached' });
      assert.equal((await salePosts(s)).length, 0, 'going back sends nothing');

      await payCash(page);
      await question.waitFor();
      await t(page, 'confirm-accept').click();
      await waitUntil('the sale sent', async () => (await salePosts(s)).length === 1);
      const [post] = await salePosts(s);
      assert.equal(post.body.save_client_prices, true);
      assert.equal(post.body.items[0].price, '11.50');
      assert.equal(post.body.items[0].list_price, '12.50');

      // Her next tea comes at her price.
      await chooseTillClient(page, 'سارة النابلسي', 'سارة');
      await scan(page, '6251001');
      await totalIs(page, '11.50');
      // Another price sold without saving: the sale goes without the flag.
      await typePrice(page, 0, '11');
      await payCash(page);
      await question.waitFor();
      await t(page, 'confirm-extra').filter({ hasText: 'بِع بدون حفظ' }).click();
      await waitUntil('the second sale sent', async () => (await salePosts(s)).length === 2);
      const posts = await salePosts(s);
      assert.equal(posts[1].body.save_client_prices, undefined);
    },
  },
];
