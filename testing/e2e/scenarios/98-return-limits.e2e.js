'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { hasValue } = require('../harness/fields');

// What is left to return of a sale that was edited after a first return: the
// edit keeps its line ids, the form counts every return (the queued ones too)
// against the sale as it now stands, links each line to its sale line, and a
// quantity typed past the limit shows the quantity sent.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).waitFor();
const docs = async (s, collection) => (await s.shop.control('GET', `documents?collection=${collection}`)).filter((d) => !d.seeded_preview);

/** Three bags of sugar (6.00 each), paid cash; answers the sale once the server holds it. */
async function sellSugar(s, page) {
  for (let i = 0; i < 3; i++) await scan(page, '6251002');
  await page.locator('[data-testid="till-total"]', { hasText: /^18\.00$/ }).waitFor();
  await page.keyboard.press('F10');
  await t(page, 'cash-confirm').click();
  await page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
  const [sale] = await docs(s, 'sales');
  return sale;
}

async function saveReturn(page) {
  await t(page, 'return-save').click();
  await t(page, 'sensitive-secret').fill('1111');
  await t(page, 'sensitive-confirm').click();
}

module.exports = [
  {
    name: 'return limits: after a return of 1 of 3 and an edit down to 2, one is left; 5 typed shows and sends 1, linked to its sale line',
    async run(s) {
      const page = await managerTill(s);
      const sale = await sellSugar(s, page);

      await page.goto(s.url(`/sales/returns/new?sale=${sale.id}`));
      await t(page, 'line-available').filter({ hasText: /^3$/ }).waitFor();
      await saveReturn(page);
      await notice(page, /تم تسجيل المرتجع RET-\d{4}-\d{5} — 6\.00/);

      // The sale edited down to 2: its line goes back with its id.
      await page.goto(s.url(`/sales/${sale.id}/edit`));
      await t(page, 'sensitive-secret').fill('1111');
      await t(page, 'sensitive-confirm').click();
      await t(page, 'edit-qty-0').fill('2');
      await t(page, 'edit-qty-0').press('Tab');
      await t(page, 'edit-net').filter({ hasText: /^12\.00$/ }).waitFor();
      await t(page, 'edit-save').click();
      await page.waitForURL((u) => u.pathname === '/reports/daily-sales');
      const [edit] = (await s.shop.requests('/api/sales/*/edit_sale/', 'POST')).filter((r) => r.status === 200);
      assert.equal(edit.body.items[0].id, sale.items[0].id, 'the edited line keeps its id');

      await page.goto(s.url(`/sales/returns/new?sale=${sale.id}`));
      await t(page, 'line-available').filter({ hasText: /^1$/ }).waitFor();
      await t(page, 'line-qty-0').fill('5');
      await t(page, 'line-qty-0').press('Tab');
      await hasValue(t(page, 'line-qty-0'), '1', 'the field shows the quantity that will be sent');
      await s.screenshot(page, 'return limited to what is left after the edit');
      await saveReturn(page);
      await notice(page, /تم تسجيل المرتجع RET-\d{4}-\d{5} — 6\.00/);
      const returns = await docs(s, 'sale_returns');
      assert.deepEqual(returns.map((r) => [r.total_amount, r.items.map((i) => [i.sale_item, i.quantity])]),
        [['6.00', [[sale.items[0].id, '1']]], ['6.00', [[sale.items[0].id, '1']]]]);

      // Nothing is left: the form offers 0 and a quantity typed in is cut to it.
      await page.goto(s.url(`/sales/returns/new?sale=${sale.id}`));
      await t(page, 'line-available').filter({ hasText: /^0$/ }).waitFor();
      await t(page, 'line-qty-0').fill('1');
      await t(page, 'line-qty-0').press('Tab');
      await hasValue(t(page, 'line-qty-0'), '0');
      await t(page, 'return-save').click();
      await t(page, 'return-error').filter({ hasText: 'حدّد كمّية صنفٍ واحد على الأقل' }).waitFor();
      assert.equal((await docs(s, 'sale_returns')).length, 2, 'no third return');
    },
  },
];
