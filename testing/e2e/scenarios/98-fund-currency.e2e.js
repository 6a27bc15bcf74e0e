'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// Money out of «صندوق الدولار» (fund 2, USD at 3.65) in a shekel shop: a
// supplier payment and an invoice settlement ask for the rate or the settled
// amount and lower the debt by what is settled; an expense shows in dollars
// and the period's total adds its shekel value.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const balances = (s) => s.shop.control('GET', 'balances');
const NO_RATE = 'أدخل سعر الصرف أو المبلغ المسوّى لعملة الدين.';
// 12:00 in Hebron on 10 March 2026.
const NOON = '2026-03-10T10:00:00Z';

async function open(s, path) {
  await s.shop.clock({ now: NOON });
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  await page.clock.install({ time: new Date(NOON) });
  await page.clock.resume();
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  return page;
}

/** The shop's API as the admin, from the test itself. */
async function api(s) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  return (method, path, body) => fetch(s.url(`/api/${path}`), { method, headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
    .then((r) => r.json());
}

/** Confirms the payment summary when the shop asks for one. */
/** Accepts the payment's confirmation where the shop asks for one: it shows a moment after the press, or the form goes. */
async function confirmIfAsked(page, form) {
  const button = page.locator('dialog.cf-layer button', { hasText: 'تأكيد' });
  await waitUntil('the confirmation, or the form gone', async () => (await button.isVisible()) || !(await form.isVisible()));
  if (await button.isVisible()) await button.click();
}

module.exports = [
  {
    name: 'fund currency: a supplier owed 800 ₪ paid 100 from the dollar fund asks for the rate or the settled amount, and the debt falls by 365 ₪',
    async run(s) {
      const call = await api(s);
      const supplier = await call('POST', 'suppliers/', { supplier_name: 'مورد الدولار', opening_balance: '800.00' });
      const page = await open(s, '/suppliers');
      const row = t(page, 'suppliers-table').locator('[role="row"]', { has: page.locator('[data-testid="supplier-name"]', { hasText: 'مورد الدولار' }) });
      await row.locator('[data-testid="supplier-pay"]').click();
      await t(page, 'quick-pay').waitFor();
      await t(page, 'quick-pay-fund').selectOption('2');
      await t(page, 'fund-settlement').waitFor();
      await waitUntil('the dollar rate proposed', async () => (await t(page, 'fund-settlement-rate').inputValue()) === '3.650000');
      await t(page, 'fund-settlement-rate').fill('');
      await t(page, 'quick-pay-amount').fill('100');
      await t(page, 'quick-pay-submit').click();
      await t(page, 'dialog-error').filter({ hasText: NO_RATE }).waitFor();
      assert.equal((await s.shop.requests('/api/payments/supplier-payments/', 'POST')).length, 0, 'nothing sent without a rate');
      await t(page, 'fund-settlement-settled').fill('365');
      await t(page, 'fund-settlement-value').filter({ hasText: '365.00' }).waitFor();
      await s.screenshot(page, 'supplier paid from the dollar fund');
      await t(page, 'quick-pay-submit').click();
      await confirmIfAsked(page, t(page, 'quick-pay-submit'));
      await t(page, 'quick-pay').waitFor({ state: 'detached' });
      const [post] = await s.shop.requests('/api/payments/supplier-payments/', 'POST');
      assert.equal(post.status, 201);
      assert.deepEqual([post.body.amount, post.body.currency_code, post.body.exchange_rate, post.body.settled_currency, post.body.settled_amount], ['100.00', 'USD', '3.650000', 'ILS', '365.00']);
      const b = await balances(s);
      assert.deepEqual([b.suppliers[String(supplier.id)], b.funds['2']], ['435.00', '100.00'], 'the debt falls by 365 shekels and the fund by 100 dollars');
    },
  },
  {
    name: 'fund currency: settling a 365 ₪ credit invoice from the dollar fund records a voucher of 100 $ at 3.65 that pays it off',
    async run(s) {
      await s.shop.control('POST', 'seed-purchases');
      const credit = (await s.shop.control('GET', 'documents?collection=purchases')).find((p) => p.serial === 'PUR-D-0003');
      const page = await open(s, `/purchases/${credit.id}`);
      await t(page, 'details-settle').click();
      await t(page, 'settle-fund').selectOption('2');
      await t(page, 'fund-settlement').waitFor();
      await waitUntil('the dollar rate proposed', async () => (await t(page, 'fund-settlement-rate').inputValue()) === '3.650000');
      await t(page, 'settle-amount').fill('101');
      await t(page, 'fund-settlement-value').filter({ hasText: '368.65' }).waitFor();
      await t(page, 'settle-submit').click();
      await t(page, 'settle-error').filter({ hasText: 'الرجاء إدخال مبلغ دفع صالح أقل من أو يساوي قيمة الفاتورة المتبقية' }).waitFor();
      await t(page, 'settle-amount').fill('100');
      await t(page, 'settle-submit').click();
      await confirmIfAsked(page, t(page, 'settle-submit'));
      await notice(page, /تم تسجيل دفعة بقيمة 365\.00 للمورد بنجاح/);
      const [post] = (await s.shop.requests('/api/payments/supplier-payments/', 'POST')).filter((r) => r.status === 201);
      assert.deepEqual([post.body.amount, post.body.currency_code, post.body.settled_amount, String(post.body.purchase)], ['100.00', 'USD', '365.00', String(credit.id)]);
      assert.equal((await s.shop.requests(`/api/purchases/${credit.id}/`, 'PATCH')).length + (await s.shop.requests(`/api/purchases/${credit.id}/`, 'PUT')).length, 0,
        'the invoice itself is not turned into a cash one paid in dollars');
      assert.equal((await balances(s)).funds['2'], '100.00');
      const after = await (await api(s))('GET', `purchases/${credit.id}/`);
      assert.equal(Number(after.remaining_amount), 0, 'the invoice is paid off');
    },
  },
  {
    name: 'fund currency: a 50 $ expense shows in dollars, the day and the period add 182.50 ₪ beside a 100 ₪ one',
    async run(s) {
      const page = await open(s, '/expenses');
      await t(page, 'expenses-workspace').waitFor();
      for (const [amount, fund, text] of [['100', '1', 'كهرباء المحل'], ['50', '2', 'اشتراك برنامج']]) {
        await t(page, 'expense-new').click();
        await t(page, 'expense-form').waitFor();
        await t(page, 'expense-fund').selectOption(fund);
        await t(page, 'expense-amount').fill(amount);
        await t(page, 'expense-description').fill(text);
        if (fund === '2') await t(page, 'expense-currency').filter({ hasText: '182.50' }).waitFor();
        await t(page, 'expense-save').click();
        await notice(page, /تم تسجيل وصرف المصروف بنجاح/);
        await t(page, 'expense-form').waitFor({ state: 'detached' });
      }
      const dollars = t(page, 'expense-row').filter({ hasText: 'اشتراك برنامج' }).locator('[data-testid="expense-row-amount"]');
      await dollars.filter({ hasText: '$' }).waitFor();
      assert.match(await dollars.textContent(), /-50\.00/);
      await t(page, 'summary-total').filter({ hasText: '282.50' }).waitFor();
      await t(page, 'day-2026-03-10').filter({ hasText: '282.50' }).waitFor();
      await s.screenshot(page, 'expenses in two currencies');
      const posts = (await s.shop.requests('/api/expenses/', 'POST')).filter((r) => r.status === 201);
      assert.deepEqual(posts.map((p) => [p.body.currency_code ?? null, p.body.base_amount ?? null]), [[null, null], ['USD', '182.50']]);
      assert.equal((await balances(s)).funds['2'], '150.00');
    },
  },
];
