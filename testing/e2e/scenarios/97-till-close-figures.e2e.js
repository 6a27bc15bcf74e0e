'use strict';

const assert = require('node:assert/strict');
const { scan } = require('../harness/scanner');
const { managerTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');

// The drawer's figures at the till's close: the expected cash is the day's as
// the server reports it (not the float read when the till opened), and the
// variance of the count is taken from it. The sales are cash, card, mixed,
// cash again, and a cash sale returned.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const total = (page) => t(page, 'till-total').textContent();

/** The shop's API as the admin, from the test itself. */
async function api(s) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  return (path) => fetch(s.url(`/api/${path}`), { headers: { Authorization: `Bearer ${access}` } }).then((r) => r.json());
}

async function sell(s, page, code, amount, pay) {
  const sales = async () => (await s.shop.control('GET', 'documents?collection=sales')).filter((x) => !x.seeded_preview).length;
  const before = await sales();
  await scan(page, code);
  await waitUntil(`the cart at ${amount}`, async () => (await total(page)) === amount);
  await pay();
  await waitUntil('the sale at the server', async () => (await sales()) === before + 1);
  await waitUntil('the cart emptied', async () => (await total(page)) === '0.00');
}

async function tool(page, id) {
  await t(page, 'till-tools').click();
  await t(page, `tool-${id}`).click();
}

module.exports = [
  {
    name: 'till close: the expected cash is the server\'s figure of the day, and the variance of a count of 140 is taken from it',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { confirm_sensitive_with_pin: false });
      const page = await managerTill(s);
      const cash = async () => {
        await t(page, 'pay-cash').click();
        await t(page, 'cash-confirm').click();
      };
      await sell(s, page, '6251001', '12.50', cash);
      await sell(s, page, '6251003', '18.00', async () => {
        await t(page, 'pay-card').click();
        await page.locator('[data-testid="bank-confirm"]:not([disabled])').click();
      });
      await sell(s, page, '6251003', '18.00', async () => {
        await t(page, 'pay-mixed').click();
        await t(page, 'mixed-cash').fill('10');
        await t(page, 'mixed-transfer').fill('');
        await t(page, 'mixed-card').fill('8');
        await t(page, 'mixed-confirm').click();
      });
      await sell(s, page, '6251002', '6.00', cash);
      await sell(s, page, '6251003', '18.00', cash);
      // The last sale comes back: its 18.00 leave the drawer.
      await tool(page, 'return');
      await t(page, 'return-pick-0').click();
      await t(page, 'return-total').filter({ hasText: /^18\.00$/ }).waitFor();
      await t(page, 'return-confirm').click();
      await t(page, 'notice').filter({ hasText: /تم تسجيل المرتجع RET-\d{4}-\d{5} بقيمة 18\.00/ }).waitFor();

      const server = await api(s);
      const { shift } = await server('shifts/current/');
      const report = await server(`shifts/${shift.id}/report/`);
      // 100 of float, 12.50 + 10 + 6 + 18 in cash, 18 refunded.
      assert.equal(report.recomputed.expected_cash, '128.50');

      await tool(page, 'close-shift');
      await t(page, 'close-expected').filter({ hasText: '128.50' }).waitFor();
      await t(page, 'count-ILS').fill('140');
      await t(page, 'variance-ILS').filter({ hasText: '11.50' }).waitFor();
      await s.screenshot(page, 'close dialog with the day figures');
      await t(page, 'close-submit').click();
      await t(page, 'notice').filter({ hasText: /تم إغلاق الوردية رقم \d+ بنجاح: فائض \(.*11\.50/ }).waitFor();
      const closed = (await s.shop.control('GET', 'documents?collection=shifts')).find((x) => String(x.id) === String(shift.id));
      assert.deepEqual([closed.expected_cash, closed.counted_cash, closed.variance], ['128.50', '140.00', '11.50']);
    },
  },
];
