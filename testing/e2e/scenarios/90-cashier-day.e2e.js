'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// A cashier's day at the till: it opens with a shift and ends with the count
// of the drawer against the expected cash, online and with the server out of reach.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

async function notices(page) {
  await t(page, 'notice').last().waitFor();
  return (await t(page, 'notice').allTextContents()).join(' | ');
}

async function day(s, { offline }) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, 'admin');
  await page.goto(s.url('/shifts'));
  await t(page, 'shift-open').waitFor();
  if (offline) await s.shop.setOffline('api');
  await t(page, 'shift-open').click();
  await t(page, 'open-float').fill('200');
  await t(page, 'open-submit').click();
  await t(page, 'shift-movement').waitFor();
  await t(page, 'shift-movement').click();
  await t(page, 'movement-add').click();
  await t(page, 'movement-amount').fill('50');
  await t(page, 'movement-submit').click();
  await t(page, 'cash-movement-dialog').waitFor({ state: 'detached' });
  await waitUntil('the expected cash', async () => /250\.00/.test(await t(page, 'current-expected').textContent()));
  await t(page, 'shift-close-mine').click();
  await t(page, 'count-ILS').fill('240');
  await t(page, 'close-submit').click();
  await t(page, 'close-shift-dialog').waitFor({ state: 'detached' });
  return page;
}

module.exports = [
  {
    name: 'cashier day online: a shift opened, cash added, closed on a count 10 short of the expected',
    async run(s) {
      const page = await day(s, { offline: false });
      assert.match(await notices(page), /تم إغلاق الوردية رقم \d+ بنجاح: عجز \(.*10\.00/);
      const [closed] = (await s.shop.control('GET', 'documents?collection=shifts')).filter((x) => x.shift_number > 200);
      assert.deepEqual([closed.expected_cash, closed.counted_cash, closed.variance], ['250.00', '240.00', '-10.00']);
    },
  },
  {
    name: 'cashier day offline: the same day on the device, and the server\'s figures agree once it is back',
    timeoutMs: 90_000,
    async run(s) {
      const page = await day(s, { offline: true });
      assert.match(await notices(page), /تم إغلاق الوردية رقم 0 بنجاح: عجز \(.*10\.00/);
      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the close sent', async () => (await s.shop.control('GET', 'documents?collection=shifts')).some((x) => x.shift_number > 200 && x.status === 'closed'),
        { timeoutMs: 40_000, intervalMs: 250 });
      const [closed] = (await s.shop.control('GET', 'documents?collection=shifts')).filter((x) => x.shift_number > 200);
      assert.deepEqual([closed.expected_cash, closed.counted_cash, closed.variance], ['250.00', '240.00', '-10.00']);
    },
  },
];
