'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice-title"]', { hasText: text }).first().waitFor();
const PAY_LINES = '/api/hr/runs/*/pay_lines/';

async function open(s, path, time) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  if (time) {
    await s.shop.clock({ now: time });
    await page.clock.install({ time: new Date(time) });
    await page.clock.resume();
  }
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  return page;
}

async function payAll(page) {
  await t(page, 'month-line-1').waitFor();
  await t(page, 'month-pay').click();
  await t(page, 'confirm-dialog').filter({ hasText: 'سيُعتمد مسيّر الشهر ويُقفل حضوره' }).waitFor();
}

module.exports = [
  {
    name: 'payroll: on the 5th the month tab opens the previous month, and a double click on "اصرف" makes one payment request',
    timeoutMs: 120_000,
    async run(s) {
      // 12:00 in Hebron on 5 March.
      const page = await open(s, '/hr/payroll', '2026-03-05T10:00:00Z');
      await t(page, 'month-label').filter({ hasText: '02 / 2026 — فبراير' }).waitFor();
      const [asked] = await s.shop.requests('/api/hr/runs/month/', 'POST');
      assert.equal(asked.body.month, '2026-02');
      await payAll(page);
      await s.screenshot(page, 'month pay question');
      await t(page, 'confirm-accept').filter({ hasText: 'اصرف' }).dblclick();
      await notice(page, /^صُرف \d+ رواتب — /);
      const sent = await s.shop.requests(PAY_LINES, 'POST');
      assert.equal(sent.length, 1);
      assert.ok(sent[0].body.line_ids.length >= 3);
      assert.deepEqual(sent[0].body.amounts, {});
      await t(page, 'month-line-1').locator('[data-testid="line-remaining"]', { hasText: '0.00' }).waitFor();
      await t(page, 'month-run').filter({ hasText: 'مدفوعة' }).waitFor();
      await s.screenshot(page, 'month paid');
    },
  },
  {
    name: 'payroll: a typed amount with grouping is sent at the shop\'s decimals; a payment whose answer is lost is not sent again, the run is read again',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/hr/payroll?month=2026-01');
      await t(page, 'month-line-1').waitFor();
      await t(page, 'month-line-2').locator('[data-testid="line-amount"]').fill('١٬٠٠٠٫٥');
      await s.shop.rule({ path: PAY_LINES, action: 'drop_after_commit', count: 3 });
      await payAll(page);
      await t(page, 'confirm-accept').click();
      await notice(page, 'لم يصل رد الصرف — أُعيدت قراءة المسيّر ليظهر ما صُرف فعلاً');
      await t(page, 'month-line-2').locator('[data-testid="line-paid"]', { hasText: '1000.50' }).waitFor();
      const sent = await s.shop.requests(PAY_LINES, 'POST');
      assert.ok(sent.length >= 1);
      assert.equal(sent[0].body.amounts[String(sent[0].body.line_ids[1])], '1000.50');
      assert.equal(new Set(sent.map((r) => r.mutation_id)).size, 1, 'one payment, repeated only by the network');
      const mutations = (await s.shop.control('GET', 'mutations')).filter((m) => /pay_lines/.test(m.path));
      assert.deepEqual(mutations.map((m) => m.commits), [1]);
      assert.equal((await s.shop.requests('/api/hr/runs/month/', 'POST')).length, 2);
    },
  },
  {
    name: 'quick pay: nothing is sent while a preview loads; a salary equal to the advance it settles pays nothing out of a fund',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/hr/employees/1/quick-pay');
      await t(page, 'qp-advance-amount').waitFor();
      await page.waitForFunction(() => !document.querySelector('[data-testid="qp-send"]')?.disabled);
      // While a period's preview loads nothing can be sent.
      await s.shop.rule({ path: '/api/hr/employees/1/quick_pay_preview/', action: 'pass', delay_ms: 1500, count: 1 });
      await t(page, 'qp-preset-to_date').click();
      await page.waitForFunction(() => document.querySelector('[data-testid="qp-send"]')?.disabled === true);
      await page.waitForFunction(() => !document.querySelector('[data-testid="qp-send"]')?.disabled);
      await t(page, 'qp-salary').fill('300');
      await t(page, 'qp-tick').check();
      await t(page, 'qp-net').filter({ hasText: '0.00' }).waitFor();
      await t(page, 'qp-advance-state').filter({ hasText: 'خصم جزئي (يُرحَّل 300.00)' }).waitFor();
      assert.equal(await t(page, 'qp-fund').count(), 0);
      await s.screenshot(page, 'quick pay settled by the advance');
      await t(page, 'qp-send').click();
      await notice(page, 'تم تنفيذ الصرف السريع للراتب بنجاح');
      await t(page, 'qp-receipt').filter({ hasText: 'الصافي 0.00' }).waitFor();
      const [sent] = await s.shop.requests('/api/hr/employees/1/quick_pay/', 'POST');
      assert.equal(sent.body.fund_id, null);
      assert.equal(sent.body.salary_amount, '300.00');
      assert.deepEqual(sent.body.advances.map((a) => a.amount), ['300.00']);
      assert.equal(sent.status, 201);
    },
  },
];
