'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { pinClocks } = require('../harness/clock');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// Date fields show and read the shop's date format and digits (not the
// browser's mm/dd/yyyy), a date that does not read holds the form back with
// nothing sent, and a typed date reaches the server as the day meant.
//
// Both clocks are pinned at 22:15 UTC on 31 December 2026: 00:15 on
// 1 January 2027 in the shop's zone (Asia/Hebron), so "today" is the shop's
// day and not the machine's or UTC's.
const INSTANT = '2026-12-31T22:15:00.000Z';

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

/** The writes the page sent to the shop's API since the log was cleared. */
async function writes(s) {
  return (await s.shop.requests()).filter((r) => r.method !== 'GET' && r.path.startsWith('/api/') && !/^\/api\/(auth|v2\/mobile-sync)\//.test(r.path));
}

async function admin(s, seed, settings) {
  const page = await s.newPage();
  await pinClocks(s, INSTANT, page);
  await s.shop.control('POST', seed);
  await s.shop.patchSettings({ timezone: 'Asia/Hebron', ...settings });
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, 'admin');
  return page;
}

/** Types a date into a kit date field and leaves it, as a user tabbing on would. */
async function typeDate(field, text) {
  await field.fill(text);
  await field.blur();
}

module.exports = [
  {
    name: 'shop dates: an expense\'s date in DD-MM-YYYY with Arabic-Indic digits, picked from the calendar, refused while it does not read, saved as the day typed',
    timeoutMs: 120_000,
    async run(s) {
      const page = await admin(s, 'seed-funds', { date_format: 'DD-MM-YYYY', numeral_system: 'arabic_indic' });
      await page.goto(s.url('/expenses/new'));
      await t(page, 'expense-form').waitFor();
      const date = t(page, 'expense-date');
      // Today is the shop's 1 January, in its format and digits.
      await waitUntil('today in the shop format', async () => (await date.inputValue()) === '٠١-٠١-٢٠٢٧');
      assert.equal(await date.getAttribute('placeholder'), 'DD-MM-YYYY');

      // The calendar opens on the shop's month; a day after today cannot be picked.
      await t(page, 'expense-date-open').click();
      const calendar = t(page, 'expense-date-calendar');
      await calendar.locator('[data-testid="calendar-title"]', { hasText: 'يناير ٢٠٢٧' }).waitFor();
      assert.equal(await calendar.locator('[data-day="2027-01-02"]').isDisabled(), true);
      await s.screenshot(page, 'an expense date calendar in the shop digits');
      await calendar.locator('[data-testid="calendar-previous"]').click();
      await calendar.locator('[data-testid="calendar-title"]', { hasText: 'ديسمبر ٢٠٢٦' }).waitFor();
      await calendar.locator('[data-day="2026-12-30"]').click();
      await calendar.waitFor({ state: 'detached' });
      await waitUntil('the picked day shown', async () => (await date.inputValue()) === '٣٠-١٢-٢٠٢٦');

      await t(page, 'expense-amount').fill('12');
      await t(page, 'expense-fund').selectOption('4');
      await t(page, 'expense-description').fill('مواد تنظيف');

      // A day that does not exist: the reason, the save held back, nothing sent.
      await typeDate(date, '31/02/2026');
      await t(page, 'expense-date-error').filter({ hasText: 'تاريخ غير صالح: "31/02/2026"، اكتبه بالصيغة DD-MM-YYYY' }).waitFor();
      await s.shop.clearRequests();
      const save = t(page, 'expense-save');
      assert.equal(await save.getAttribute('aria-disabled'), 'true');
      await save.click({ force: true });
      await waitUntil('the date field brought back', () => date.evaluate((el) => el === document.activeElement));
      await hasValue(date, '31/02/2026', 'the typed text is kept');
      await s.screenshot(page, 'an expense held back by a date that does not read');
      await page.waitForTimeout(500);
      assert.deepEqual((await writes(s)).map((r) => `${r.method} ${r.path}`), [], 'nothing sent');

      // Typed day first in Arabic-Indic digits with slashes: read, shown in the shop form, sent as noon of that day in Hebron.
      await typeDate(date, '٢٥/١٢/٢٠٢٦');
      await waitUntil('the typed day shown in the shop form', async () => (await date.inputValue()) === '٢٥-١٢-٢٠٢٦');
      await t(page, 'expense-date-error').waitFor({ state: 'detached' });
      await save.click();
      await waitUntil('the expense sent', async () => (await s.shop.requests('/api/expenses/', 'POST')).length === 1);
      const [sent] = await s.shop.requests('/api/expenses/', 'POST');
      assert.equal(sent.body.expense_date, '2026-12-25T10:00:00.000Z');
      assert.equal(Number(sent.body.amount), 12);
    },
  },
  {
    name: 'shop dates: a client receipt dated in DD/MM/YYYY, held back while its date does not read, sent on the day typed',
    timeoutMs: 120_000,
    async run(s) {
      const page = await admin(s, 'seed-parties', { date_format: 'DD/MM/YYYY', numeral_system: 'western' });
      await page.goto(s.url('/clients-page'));
      await t(page, 'clients-table').locator('[role="row"]', { has: page.locator('[data-testid="client-name"]', { hasText: 'خليل العطاري' }) })
        .locator('[data-testid="client-pay"]').click();
      await t(page, 'payment-dialog').waitFor();
      const date = t(page, 'payment-date');
      await waitUntil('today in the shop format', async () => (await date.inputValue()) === '01/01/2027');
      await t(page, 'payment-amount').fill('40');
      // The calendar opens over the dialog and picks there too.
      await t(page, 'payment-date-open').click();
      const calendar = t(page, 'payment-date-calendar');
      await calendar.locator('[data-testid="calendar-title"]', { hasText: 'يناير 2027' }).waitFor();
      await calendar.locator('[data-testid="calendar-previous"]').click();
      await calendar.locator('[data-day="2026-12-24"]').click();
      await calendar.waitFor({ state: 'detached' });
      await waitUntil('the picked day shown', async () => (await date.inputValue()) === '24/12/2026');

      // Month 13 and a two-digit year do not read; each holds the receipt back.
      for (const text of ['2026-13-01', '25/12/26']) {
        await typeDate(date, text);
        await t(page, 'payment-date-error').filter({ hasText: `تاريخ غير صالح: "${text}"` }).waitFor();
        await s.shop.clearRequests();
        await t(page, 'payment-submit').click({ force: true });
        await page.waitForTimeout(400);
        assert.equal(await t(page, 'payment-summary').count(), 0, `${text}: no confirmation offered`);
        assert.deepEqual((await writes(s)).map((r) => `${r.method} ${r.path}`), [], `${text}: nothing sent`);
      }
      await s.screenshot(page, 'a receipt held back by a date that does not read');

      await typeDate(date, '2026-12-25');
      await waitUntil('the typed day shown in the shop form', async () => (await date.inputValue()) === '25/12/2026');
      await t(page, 'payment-submit').click();
      await t(page, 'payment-summary').filter({ hasText: '25/12/2026' }).waitFor();
      await t(page, 'payment-submit').click();
      await waitUntil('the receipt sent', async () => (await s.shop.requests('/api/payments/', 'POST')).length === 1);
      const [sent] = await s.shop.requests('/api/payments/', 'POST');
      assert.match(sent.body.payment_date, /^2026-12-25T/);
      assert.equal(sent.body.amount, '40.00');
    },
  },
];
