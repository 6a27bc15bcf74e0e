'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { readXlsx } = require('../../shop-server/xlsx');
const { postAsManager } = require('../harness/shop-api');
const { signIn } = require('../harness/screens');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');
const { pinClocks } = require('../harness/clock');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

const api = postAsManager;

function notice(page, pattern) {
  return t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
}

async function accept(page) {
  await t(page, 'confirm-dialog').waitFor();
  await waitUntil('the confirmation unlocked', async () => !(await t(page, 'confirm-accept').isDisabled()), { timeoutMs: 8_000 });
  await t(page, 'confirm-accept').click();
}

// 22:15 UTC on 31 December: 00:15 on 1 January in Hebron, another day, month and year than UTC's.
const NEW_YEAR = '2026-12-31T22:15:00Z';

module.exports = [
  {
    name: 'reports: the operations log from the address, tab counts, the live refresh, a voucher cancelled and its reversal undone, a sale cancelled; reports.view alone cancels nothing',
    timeoutMs: 150_000,
    async run(s) {
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const made = await api(s, 'sales/', { amount: '20.20', payment_type: 'credit', client: 1, sale_date: at(), items: [{ product: 2, quantity: 2, price: '10.10' }] });
      const voucher = await api(s, 'payments/', { client: 1, amount: '10.30', transaction_type: 'receipt', payment_method: 'cash', fund: 1, payment_date: at(1000) });
      await api(s, 'purchases/returns/', { supplier: 1, total_amount: '5.00', return_date: at(2000), items: [] });
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/operations?search=%D8%A3%D8%AD%D9%85%D8%AF'));
      await t(page, 'ops-row').first().waitFor();
      await hasValue(t(page, 'ops-search'), 'أحمد', 'the search comes from the address');
      assert.equal(await t(page, 'ops-period-all').getAttribute('aria-pressed'), 'true', 'a search from the address looks at every period');
      await waitUntil('two rows of the client', async () => (await t(page, 'ops-row').count()) === 2);
      assert.equal(await page.title(), 'سجل العمليات — كستو');

      await t(page, 'ops-search').fill('');
      await page.locator('[data-testid="ops-tab-purchase_return"] .ops__count', { hasText: '1' }).waitFor();
      assert.equal((await t(page, 'ops-tab-all').textContent()).replace(/\D+/g, ''), '3');
      await page.locator('[data-testid="ops-in"]', { hasText: '35.50' }).waitFor();
      await s.screenshot(page, 'operations log');

      // The export is the server's file of the rows listed, under the filters shown.
      await t(page, 'ops-tab-purchase_return').click();
      await waitUntil('the purchase returns alone', async () => (await t(page, 'ops-row').count()) === 1);
      const [download] = await Promise.all([page.waitForEvent('download'), t(page, 'ops-export').click()]);
      assert.equal(download.suggestedFilename(), 'سجل_العمليات.xlsx');
      const [head, ...lines] = readXlsx(fs.readFileSync(await download.path()));
      assert.equal(head[1], 'النوع');
      assert.deepEqual(lines.map((l) => [l[1], l[3], l[4]]), [['مرتجع مشتريات', 'شركة الأمل للتوريد', 5]]);
      const exported = (await s.shop.requests('/api/audit/operations/', 'GET')).at(-1).query;
      assert.deepEqual([exported.export, exported.type, exported.page], ['excel', 'purchase_return', undefined]);
      await t(page, 'ops-tab-all').click();
      await waitUntil('every row back', async () => (await t(page, 'ops-row').count()) === 3);

      // A document made elsewhere shows when the page becomes visible again.
      await api(s, 'expenses/', { amount: '4.00', description: 'كهرباء', fund: 1, expense_date: at(60_000) });
      await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
      await page.locator('[data-testid="ops-row"][data-type="expense"]').waitFor();

      const voucherRow = page.locator(`[data-testid="ops-row"][data-type="payment"][data-id="${voucher.id}"]`);
      await voucherRow.locator('.ops__main').click();
      await voucherRow.locator('[data-testid="ops-cancel"]').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'الإلغاء يُرجع الأرصدة' }).waitFor();
      await accept(page);
      await notice(page, 'تم إلغاء العملية وتحديث الأرصدة بنجاح');
      const reversal = page.locator('[data-testid="ops-row"][data-type="payment"]', { hasText: 'قيد عكسي لإلغاء عملية' });
      await reversal.waitFor();
      await voucherRow.filter({ hasText: 'ملغاة — لا تُحتسب' }).waitFor();
      await page.locator('[data-testid="ops-in"]', { hasText: '25.20' }).waitFor();
      await s.screenshot(page, 'voucher cancelled with its reversal');
      await reversal.locator('.ops__main').click();
      await reversal.locator('[data-testid="ops-cancel"]', { hasText: 'تراجع عن الإلغاء' }).click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'التراجع عن هذا الإلغاء يعيد العملية الأصلية قائمة' }).waitFor();
      await accept(page);
      await waitUntil('the reversal gone', async () => (await reversal.count()) === 0);
      await page.locator('[data-testid="ops-in"]', { hasText: '35.50' }).waitFor();

      // Opening the sale reads it whole (on this server, that also seeds the preview's sample documents).
      const sale = page.locator(`[data-testid="ops-row"][data-type="sale"][data-id="${made.id}"]`);
      await sale.locator('.ops__main').click();
      await sale.locator('[data-testid="ops-cancel"]').click();
      // A sale asks for the sensitive-action code first.
      await t(page, 'sensitive-dialog').waitFor();
      await t(page, 'sensitive-secret').fill('1111');
      await t(page, 'sensitive-confirm').click();
      await accept(page);
      await notice(page, 'تم إلغاء العملية');
      await sale.filter({ hasText: 'ملغاة — لا تُحتسب' }).waitFor();
      await page.locator('[data-testid="ops-row"][data-type="sale"]').filter({ hasText: 'قيد عكسي لإلغاء عملية' }).first().waitFor();
      const cancels = await s.shop.requests('/api/sales/*/cancel/', 'POST');
      assert.equal(cancels.length, 1, 'one cancel of the sale');

      await s.shop.patchUser('cashier', { permissions_list: ['reports.view'], perm_version: 7 });
      const viewer = await s.newPage();
      await signIn(s, viewer, 'cashier');
      await viewer.goto(s.url('/operations'));
      const expense = viewer.locator('[data-testid="ops-row"][data-type="expense"]', { hasText: 'كهرباء' });
      await expense.locator('.ops__main').click();
      await expense.locator('[data-testid="ops-detail"]').waitFor();
      assert.equal(await viewer.locator('[data-testid="ops-cancel"], [data-testid="ops-edit"]').count(), 0, 'reports.view alone offers no cancel or edit');
    },
  },
  {
    name: 'reports: dashboard presets online; offline the device builds it with the banner and a voucher recorded offline heads the log',
    timeoutMs: 150_000,
    async run(s) {
      // The voucher is dated at noon of the shop's today (the dialog's document date), after the sale of 00:15 that day.
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      await api(s, 'sales/', { amount: '12.50', payment_type: 'cash', fund: 1, sale_date: at(), items: [{ product: 1, quantity: 1, price: '12.50' }] });
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      // The directory read online leaves the clients on the device.
      await page.goto(s.url('/clients-page'));
      await t(page, 'clients-table').locator('[role="row"]', { hasText: 'أحمد الخليلي' }).waitFor();
      await page.goto(s.url('/dashboard'));
      await page.locator('[data-testid="dash-sales-total"]', { hasText: '12.50' }).waitFor();
      assert.equal(await t(page, 'dash-sales-title').textContent(), 'مبيعات اليوم');
      await t(page, 'dash-preset-week').click();
      await page.locator('[data-testid="dash-sales-title"]', { hasText: 'مبيعات آخر 7 أيام' }).waitFor();
      await t(page, 'dash-preset-all').click();
      await page.locator('[data-testid="dash-sales-title"]', { hasText: 'إجمالي المبيعات' }).waitFor();
      const asked = (await s.shop.requests('/api/audit/dashboard-summary/', 'GET')).map((r) => [r.query.start_date ?? null, r.query.end_date ?? null]);
      assert.equal(asked.at(-1)[0], null, 'all has no dates');
      assert.equal(asked.at(-2)[0] < asked.at(-2)[1], true, 'the week runs over seven days');
      await s.screenshot(page, 'dashboard online');

      await t(page, 'dash-preset-today').click();
      await page.locator('[data-testid="dash-sales-title"]', { hasText: 'مبيعات اليوم' }).waitFor();
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'dash-refresh').click();
      await t(page, 'offline-snapshot-banner').waitFor({ timeout: 20_000 });
      await page.locator('[data-testid="dash-sales-total"]', { hasText: '12.50' }).waitFor();
      await s.screenshot(page, 'dashboard offline');

      await page.goto(s.url('/clients-page'));
      await t(page, 'clients-table').waitFor();
      const client = t(page, 'clients-table').locator('[role="row"]', { hasText: 'أحمد الخليلي' });
      await client.locator('[data-testid="client-pay"]').click();
      await t(page, 'payment-amount').fill('7');
      await t(page, 'payment-submit').click();
      await t(page, 'payment-submit').click();
      await notice(page, /على الجهاز/);
      assert.equal((await outbox(page)).filter((j) => j.type === 'payment').length, 1);
      await page.goto(s.url('/operations'));
      await t(page, 'ops-offline').waitFor({ timeout: 20_000 });
      const first = t(page, 'ops-row').first();
      await first.filter({ hasText: 'محلّي أوفلاين' }).waitFor();
      assert.equal(await first.getAttribute('data-type'), 'payment');
      await s.screenshot(page, 'operations offline');

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
    },
  },
  {
    name: 'reports: at 00:30 in Hebron with the browser in UTC the dashboard\'s today and the sales report\'s day are the shop\'s; a date in the address that does not read gives that day',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.clock({ now: '2026-03-05T22:30:00Z' });
      await api(s, 'sales/', { amount: '9.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T22:20:00Z', items: [{ product: 1, quantity: 1, price: '9' }] });
      await api(s, 'sales/', { amount: '4.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T12:00:00Z', items: [{ product: 1, quantity: 1, price: '4' }] });
      // The browser runs in the machine's zone (UTC here and in CI).
      const page = await s.newPage();
      await page.clock.install({ time: new Date('2026-03-05T22:30:00Z') });
      await page.clock.resume();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/dashboard'));
      await page.locator('[data-testid="dash-sales-total"]', { hasText: '9.00' }).waitFor();
      const asked = (await s.shop.requests('/api/audit/dashboard-summary/', 'GET')).at(-1);
      assert.deepEqual([asked.query.start_date, asked.query.end_date], ['2026-03-06', '2026-03-06']);
      await s.screenshot(page, 'dashboard at half past midnight');

      // 30 February is no day: the report opens on the shop's today, 6 March, with the sale of 00:20 there.
      await page.goto(s.url('/reports/daily-sales?date=2026-02-30'));
      await page.locator('[data-testid="ds-window"]', { hasText: /^2026-03-06$/ }).waitFor();
      await page.locator('[data-testid="ds-net"]', { hasText: '9.00' }).waitFor();
      const report = (await s.shop.requests('/api/reports/daily-sales/', 'GET')).at(-1);
      assert.equal(report.query.date, '2026-03-06');
      await s.screenshot(page, 'sales report at half past midnight');
    },
  },
  {
    name: 'reports: the sales report of a Saturday-to-Friday week, no step past today, audit and delivery online; peak hours gated offline and back by themselves',
    timeoutMs: 150_000,
    async run(s) {
      // Thursday 5 March 2026, 12:00 in Hebron.
      await s.shop.clock({ now: '2026-03-05T10:00:00Z' });
      const sale = await api(s, 'sales/', { amount: '30.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T09:00:00Z', items: [{ product: 1, quantity: 2, price: '15' }] });
      await api(s, 'sales/', { amount: '8.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T23:30:00Z', items: [{ product: 2, quantity: 1, price: '8' }] });
      const page = await s.newPage();
      await page.clock.install({ time: new Date('2026-03-05T10:00:00Z') });
      await page.clock.resume();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/reports/daily-sales?period=week&date=2026-03-05'));
      await page.locator('[data-testid="ds-window"]', { hasText: '2026-02-28 ← 2026-03-06' }).waitFor();
      assert.equal(await t(page, 'ds-title').textContent(), 'تقرير المبيعات الأسبوعي');
      assert.equal(await t(page, 'ds-next').isDisabled(), true, 'no step past today');
      const asked = (await s.shop.requests('/api/reports/daily-sales/', 'GET')).at(-1);
      assert.deepEqual([asked.query.from, asked.query.to, asked.query.period], ['2026-02-28', '2026-03-06', 'week']);
      await page.locator('[data-testid="ds-net"]', { hasText: '38.00' }).waitFor();
      await s.screenshot(page, 'sales report week');
      await t(page, 'ds-prev').click();
      await page.locator('[data-testid="ds-window"]', { hasText: '2026-02-21 ← 2026-02-27' }).waitFor();
      assert.equal(await t(page, 'ds-next').isDisabled(), false);
      await t(page, 'ds-period-day').click();
      await page.locator('[data-testid="ds-window"]', { hasText: /^2026-03-05$/ }).waitFor();

      const row = page.locator('[data-testid="ds-row"][data-type="sale"]').filter({ hasText: sale.serial });
      await row.locator('[data-testid="ds-audit-toggle"]').click();
      await notice(page, 'تم اعتماد الفاتورة بنجاح');
      await row.locator('[data-testid="ds-audit-toggle"][aria-pressed="true"]').waitFor();
      await row.locator('[data-testid="ds-delivery"]').selectOption({ label: 'ليلى الكاشير' });
      await notice(page, 'تم تعيين المندوب: ليلى الكاشير');
      const docs = await s.shop.control('GET', 'documents?collection=sales');
      const stored = docs.find((d) => d.id === sale.id);
      assert.deepEqual([stored.is_audited, stored.delivered_by], [true, 2]);
      await s.screenshot(page, 'sales report day with audit and delivery');

      await t(page, 'ws-tab-peak-hours').click();
      await t(page, 'ph-grid').waitFor();
      // 01:30 in Hebron is off the grid but counts in the period's totals.
      await page.locator('[data-testid="ph-total"]', { hasText: '38' }).waitFor();
      assert.match(await t(page, 'ph-invoices').textContent(), /^2 فاتورة$/);
      await s.screenshot(page, 'peak hours');
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await page.reload();
      await t(page, 'offline-gate').waitFor({ timeout: 20_000 });
      await s.screenshot(page, 'peak hours gate');
      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await t(page, 'ph-grid').waitFor({ timeout: 30_000 });
    },
  },
];
