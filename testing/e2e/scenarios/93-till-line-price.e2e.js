'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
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
    name: 'till variant badge: a shirt left for the system to choose gets its size from the line\'s badge',
    async run(s) {
      await s.shop.patchSettings({ variant_sale_mode: 'ask' });
      const page = await managerTill(s);
      await page.locator('#mainProductSearchInput').fill('قميص');
      await page.locator('[data-testid="product-card"]').filter({ has: page.locator('[data-testid="product-name"]', { hasText: /^قميص قطني$/ }) }).click();
      await t(page, 'variant-system').click();
      const badge = t(page, 'variant-badge-0');
      await badge.filter({ hasText: 'سيختار النظام المتغيّر عند الحفظ — اضغط لتحديده بنفسك' }).waitFor();
      await s.screenshot(page, 'variant parent line');
      await badge.click();
      const picker = t(page, 'variant-picker');
      await picker.waitFor();
      assert.equal(await t(page, 'variant-system').count(), 0, 'the badge asks for a child, not the system again');
      await t(page, 'variant-plus-1').click();
      await t(page, 'variant-qty-1').filter({ hasText: '1' }).waitFor();
      await t(page, 'variant-confirm').click();
      await picker.waitFor({ state: 'detached' });
      await page.locator('[data-testid="cart-lines"]').getByText('قميص قطني M').waitFor();
      assert.equal(await t(page, 'variant-badge-0').count(), 0);
      await t(page, 'till-total').filter({ hasText: /^45\.00$/ }).waitFor();
    },
  },
  {
    name: 'till profit view and cost sources: a line sold at a loss, its lots on the shelf, and the opening count\'s cost corrected',
    async run(s) {
      const page = await managerTill(s);
      await scan(page, '6251001');
      await typePrice(page, 0, '7');
      await t(page, 'below-cost-0').waitFor();

      // The footer's eye shows the line and the invoice; the line's own eye hides that line alone.
      await t(page, 'profit-toggle').click();
      await t(page, 'line-profit-0').filter({ hasText: 'خسارة الصنف: 0.50 (-7.1%) أقل من آخر شراء (8.00)' }).waitFor();
      await t(page, 'invoice-profit').filter({ hasText: 'ربح الفاتورة: -0.50 (-7.1%)' }).waitFor();
      await s.screenshot(page, 'profit view');
      await t(page, 'line-profit-toggle-0').click();
      await t(page, 'line-profit-0').waitFor({ state: 'detached' });
      assert.deepEqual(await t(page, 'invoice-profit').allTextContents(), ['ربح الفاتورة: -0.50 (-7.1%)', '1 أقل من آخر شراء']);

      await t(page, 'cost-sources-0').click();
      const dialog = t(page, 'cost-sources-dialog');
      await dialog.getByText('تكلفة «شاي أخضر» على الرفّ').waitFor();
      const lots = await t(page, 'cost-lot').evaluateAll((els) => els.map((e) => [e.querySelector('dt').textContent.trim(), e.querySelector('dd').textContent.trim()]));
      assert.deepEqual(lots, [['جرد افتتاحي ST-0001 · 03/01 ✎', '10 × 7.50'], ['مشتريات PUR-0003 · 11/02', '20 × 8.00'], ['مشتريات PUR-0007 · 02/03', '10 × 9.20']]);
      await s.screenshot(page, 'cost sources');

      // The opening count was dearer than it was: 6.50, and the line is no longer under its cost.
      await t(page, 'cost-correct').filter({ hasText: 'تصحيح تكلفة الجرد' }).click();
      const question = t(page, 'confirm-dialog');
      await question.filter({ hasText: 'تصحيح تكلفة الجرد الافتتاحي' }).waitFor();
      await t(page, 'confirm-input').fill('0');
      await t(page, 'confirm-accept').click();
      await notice(page, 'اكتب تكلفةً أكبر من صفر.');
      await t(page, 'cost-correct').click();
      await question.filter({ hasText: 'تصحيح تكلفة الجرد الافتتاحي' }).waitFor();
      await t(page, 'confirm-input').fill('6٫5');
      await t(page, 'confirm-accept').click();
      await question.filter({ hasText: 'قيمة 10 على الرفّ: 75.00 ← 65.00' }).waitFor();
      await t(page, 'confirm-accept').filter({ hasText: 'صحّح التكلفة' }).click();
      await notice(page, 'صُحّحت تكلفة 10 من 7.50 إلى 6.50، وأُعيد بناء شرائح الصنف وقيده.');
      await t(page, 'cost-lot').first().filter({ hasText: '10 × 6.50' }).waitFor();
      const [revalue] = await s.shop.requests('/api/inventory/movements/*/revalue-cost/', 'POST');
      assert.deepEqual(revalue.body, { unit_cost: '6.500', note: '' });
      await page.keyboard.press('Escape');
      await t(page, 'below-cost-0').waitFor({ state: 'detached' });
    },
  },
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
      await t(page, 'till-client').selectOption({ label: 'سارة النابلسي' });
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
      await t(page, 'till-client').selectOption({ label: 'زبون نقدي' });
      await t(page, 'till-client').selectOption({ label: 'سارة النابلسي' });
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
