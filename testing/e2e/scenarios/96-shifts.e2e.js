'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { isOnTop } = require('../harness/layers');
const { pinClocks } = require('../harness/clock');

/** The page's outbox: every row, or `add` one (a document written by another screen of this device). */
function outbox(page, add) {
  return page.evaluate((job) => new Promise((resolve, reject) => {
    const open = indexedDB.open('KestoWebAppDB');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('offlineQueue', job ? 'readwrite' : 'readonly');
      const store = tx.objectStore('offlineQueue');
      const req = job ? store.add({ status: 'pending', retry_count: 0, next_attempt_at: job.created_at, http_method: 'POST', ...job }) : store.getAll();
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
      tx.oncomplete = () => db.close();
    };
  }), add ?? null);
}

const byType = async (page, type) => (await outbox(page)).filter((j) => j.type === type);
// 22:15 UTC on 31 December: 00:15 on 1 January in Hebron, another day, month and year than UTC's.
const NEW_YEAR = '2026-12-31T22:15:00Z';
/** The shop's day (Hebron) at the ISO instant `iso`. */
const shopDay = (iso) => new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Hebron' }).format(Date.parse(iso));
/** The page's clock now: a job queued by the scenario is due by it and queued after the page's own. */
const pageNow = (page) => page.evaluate(() => Date.now());
const t = (page, id) => page.locator(`[data-testid="${id}"]`);

async function openShifts(s, page, user = 'admin') {
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, user);
  await page.goto(s.url('/shifts'));
  await t(page, 'shifts-table').waitFor();
}

async function typeAmount(page, id, text) {
  await t(page, id).fill(text);
}

/** Opens a shift with the API out of reach: the device keeps it. */
async function openOffline(s, page, float) {
  await s.shop.setOffline('api');
  await t(page, 'shift-open').click();
  await typeAmount(page, 'open-float', float);
  await t(page, 'open-submit').click();
  await t(page, 'current-shift').waitFor();
  const [job] = await byType(page, 'shift_open');
  return job.payload;
}

async function noticeText(page) {
  await t(page, 'notice').last().waitFor();
  return (await t(page, 'notice').allTextContents()).join(' | ');
}

module.exports = [
  {
    name: 'shifts: offline float 100, sale 30, drop 50, expense 120: a top-up of 40 and nothing expected; closed offline, sent once, the server agrees',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const today = shopDay(at());
      await openShifts(s, page);
      await s.screenshot(page, 'shifts screen');
      await s.shop.setOffline('api');
      await t(page, 'shift-open').click();
      for (const bad of ['abc', '-5']) {
        await typeAmount(page, 'open-float', bad);
        await t(page, 'open-submit').click();
        assert.equal((await t(page, 'dialog-error').textContent()).trim(), 'الرصيد الافتتاحي لا يمكن أن يكون سالباً');
      }
      assert.equal((await outbox(page)).length, 0, 'a refused float queues nothing');
      await typeAmount(page, 'open-float', '١٠٠');
      await t(page, 'open-submit').dblclick();
      await t(page, 'current-shift').waitFor();
      const opened = await byType(page, 'shift_open');
      assert.equal(opened.length, 1, 'one opening however often clicked');
      const shift = opened[0].payload;
      assert.equal(shift.opening_float, 100);
      assert.match(await t(page, 'shifts-offline-banner').textContent(), /عرض محلي بلا اتصال/);

      const now = await pageNow(page);
      await outbox(page, { type: 'sale', payload: { amount: 30, payment_type: 'cash', shift: shift.id, sale_date: today, client_uuid: 'sale-1' }, client_uuid: 'sale-1', created_at: now });
      await outbox(page, { type: 'payment', payload: { client: 1, amount: 15, payment_method: 'clearing', clearing_supplier: 1, shift: shift.id, payment_date: today, client_uuid: 'pay-1' }, client_uuid: 'pay-1', created_at: now + 1 });
      await t(page, 'shift-movement').click();
      await typeAmount(page, 'movement-amount', '50');
      await t(page, 'movement-submit').click();
      await t(page, 'cash-movement-dialog').waitFor({ state: 'detached' });
      assert.equal((await byType(page, 'cash_movement')).length, 1);
      await outbox(page, { type: 'expense', payload: { amount: 120, shift: shift.id, expense_date: today, client_uuid: 'exp-1' }, client_uuid: 'exp-1', created_at: await pageNow(page) });

      await t(page, 'current-report').click();
      await t(page, 'z-breakdown').waitFor();
      assert.match(await t(page, 'z-expected_cash').textContent(), /^0\.00/);
      assert.match(await t(page, 'z-total_drawer_add').textContent(), /^40\.00/);
      assert.match(await t(page, 'z-breakdown').textContent(), /منه 40\.00 تغطية تلقائية/);
      assert.match(await t(page, 'report-warning').textContent(), /تقرير محلي تقديري/);
      await s.screenshot(page, 'Z report on the device');
      await t(page, 'dialog-close').click();

      await t(page, 'shift-close-mine').click();
      await t(page, 'close-shift-dialog').waitFor();
      assert.match(await t(page, 'close-expected').textContent(), /0\.00/);
      await typeAmount(page, 'count-ILS', '0');
      await s.screenshot(page, 'close modal');
      await t(page, 'close-submit').dblclick();
      await t(page, 'close-shift-dialog').waitFor({ state: 'detached' });
      const closes = await byType(page, 'shift_close');
      assert.equal(closes.length, 1);
      assert.equal(closes[0].payload.counted_cash, 0);
      assert.equal(closes[0].payload.local_totals.expected_cash, '0.00');
      assert.equal(closes[0].payload.local_totals.total_drawer_auto_add, '40.00');

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
      const sent = (await s.shop.requests('/api/shifts/*/close/', 'POST')).filter((r) => r.status === 200);
      assert.equal(sent.length, 1, 'the close is sent once');
      const server = (await s.shop.control('GET', 'documents?collection=shifts')).find((x) => x.local_id === shift.id);
      assert.equal(server.status, 'closed');
      assert.equal(server.expected_cash, closes[0].payload.local_totals.expected_cash);
      assert.equal(server.snapshot.total_drawer_auto_add, '40.00');
    },
  },
  {
    name: 'shifts: a two-currency close offline sends both counts at their decimals',
    async run(s) {
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const today = shopDay(at());
      await openShifts(s, page);
      const shift = await openOffline(s, page, '50');
      await outbox(page, { type: 'sale', payload: { amount: 36.5, payments: [{ method: 'cash', amount: 36.5, foreign_amount: 10, currency_code: 'USD' }], shift: shift.id, sale_date: today }, created_at: await pageNow(page) });
      await page.reload();
      await t(page, 'current-shift').waitFor();
      await t(page, 'shift-close-mine').click();
      await t(page, 'count-row-USD').waitFor();
      await typeAmount(page, 'count-ILS', '86.5');
      await typeAmount(page, 'count-USD', '9.5');
      await t(page, 'variance-USD').filter({ hasText: '-0.50' }).waitFor();
      await s.screenshot(page, 'two-currency close');
      await t(page, 'close-submit').click();
      await t(page, 'close-shift-dialog').waitFor({ state: 'detached' });
      const [close] = await byType(page, 'shift_close');
      assert.equal(close.payload.counted_cash, 86.5);
      assert.deepEqual(close.payload.counted_by_currency, { ILS: '86.50', USD: '9.50' });
      assert.equal(close.payload.local_totals.totals_by_currency.USD.expected_cash, '10.00');
    },
  },
  {
    name: 'shifts: a forced close on the expected figure without a reason is refused before any request; with one it closes',
    async run(s) {
      const page = await s.newPage();
      await openShifts(s, page);
      await waitUntil('the summary', async () => (await t(page, 'card-stale').textContent()).trim() === '1');
      const row = page.locator('[data-testid="shift-row"][data-shift="102"]');
      assert.match(await row.textContent(), /3 أيام/);
      await row.locator('[data-testid="row-force-close"]').click();
      // The error line stays in place between the two refusals: wait for each text, not for the line.
      await t(page, 'force-submit').click();
      await t(page, 'dialog-error').filter({ hasText: 'أدخل المبلغ المعدود، أو فعّل الإغلاق على الرقم المتوقع مع كتابة السبب' }).waitFor();
      await t(page, 'force-assume').check();
      await t(page, 'force-submit').click();
      await t(page, 'dialog-error').filter({ hasText: 'كتابة سبب الإغلاق القسري إلزامية عند اعتماد الرقم المتوقع' }).waitFor();
      assert.equal((await s.shop.requests('/api/shifts/*/force-close/', 'POST')).length, 0);
      await t(page, 'force-note').fill('الكاشير غائب');
      await t(page, 'force-submit').click();
      assert.match(await noticeText(page), /تم الإغلاق الإداري للوردية رقم 102 بنجاح/);
      const [sent] = await s.shop.requests('/api/shifts/*/force-close/', 'POST');
      assert.deepEqual(sent.body, { assume_expected: true, close_note: 'الكاشير غائب' });
    },
  },
  {
    name: 'shifts: the cashier\'s close meets held invoices, keeps them and closes with a reminder',
    async run(s) {
      const page = await s.newPage();
      await openShifts(s, page, 'cashier');
      await t(page, 'shift-close-mine').click();
      await t(page, 'blind-close').waitFor();
      await typeAmount(page, 'count-ILS', '180');
      await t(page, 'close-submit').click();
      await t(page, 'confirm-dialog').waitFor();
      // The question is asked over the open dialog and takes the clicks; Escape answers it alone and leaves the dialog as it was.
      assert.ok(await t(page, 'close-shift-dialog').isVisible());
      assert.ok(await isOnTop(t(page, 'confirm-extra')), 'the question is drawn above the dialog');
      await page.keyboard.press('Escape');
      await t(page, 'confirm-dialog').waitFor({ state: 'detached' });
      assert.ok(await t(page, 'close-shift-dialog').isVisible(), 'Escape does not close the dialog under the question');
      assert.ok(await isOnTop(t(page, 'close-submit')), 'the dialog is usable again');
      await t(page, 'close-submit').click();
      await t(page, 'confirm-dialog').waitFor();
      const question = await t(page, 'confirm-dialog').textContent();
      assert.match(question, /فواتير معلّقة في يدك/);
      assert.match(question, /المعلّقة H-7 — أحمد الخليلي، المؤقتة T-3\. سلّمها لزميلٍ أو احذفها من لوحة المعلّقة، أو أبقِها مفتوحة\./);
      await s.screenshot(page, 'held invoices question');
      await page.locator('[data-testid="confirm-accept"]', { hasText: 'أبقِها وأغلق' }).click();
      const notices = await noticeText(page);
      assert.match(notices, /تم إغلاق الوردية رقم 102 بنجاح/);
      await waitUntil('the reminder', async () => /تذكير: في يدك 2 فاتورة معلّقة أو مؤقتة مفتوحة/.test(await noticeText(page)));
      const closes = await s.shop.requests('/api/shifts/*/close/', 'POST');
      assert.deepEqual(closes.map((r) => r.body.held_ack ?? false), [false, false, true]);
    },
  },
  {
    name: 'shifts: the Z report of a two-currency shift, and an A4 print in a blocked window says why',
    async run(s) {
      const page = await s.newPage();
      await page.addInitScript(() => { window.open = () => null; });
      await openShifts(s, page);
      await page.locator('[data-testid="shift-row"][data-shift="101"] [data-testid="row-report"]').click();
      await t(page, 'z-currencies').waitFor();
      assert.match(await t(page, 'z-variance').textContent(), /-5\.00/);
      assert.match(await t(page, 'z-currencies').textContent(), /USD/);
      await s.screenshot(page, 'Z report');
      await t(page, 'print-a4').click();
      assert.match(await noticeText(page), /يرجى السماح بالنوافذ المنبثقة للطباعة/);
    },
  },
  {
    name: 'cash audit: yesterday\'s twenty cash expenses show 18 rows and one row of the other two with their sum; the vouchers',
    async run(s) {
      const page = await s.newPage();
      // Yesterday's seeded expenses are the server's yesterday; the preset is the page's.
      await pinClocks(s, NEW_YEAR, page);
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/reports/cash-audit'));
      await t(page, 'audit-preview').waitFor();
      await t(page, 'audit-preset-yesterday').click();
      await waitUntil('yesterday\'s audit', async () => /575\.00/.test(await t(page, 'audit-preview').textContent()));
      await s.screenshot(page, 'voucher 1');
      await t(page, 'view-voucher2').click();
      const table = page.locator('[data-testid="audit-preview"] section[data-table="المصروفات النقدية"]');
      await table.locator('tr.rest-row').waitFor();
      assert.equal(await table.locator('tr.detail-row').count(), 18);
      assert.match(await table.locator('tr.rest-row').textContent(), /\+2 بنداً أخرى\s*102\.50/);
      await s.screenshot(page, 'voucher 2');
      await s.shop.setOffline('api');
      await t(page, 'audit-preset-today').click();
      await t(page, 'audit-offline').waitFor();
      await s.shop.setOffline(false);
      await t(page, 'audit-retry').click();
      await t(page, 'audit-offline').waitFor({ state: 'detached' });
    },
  },
  {
    name: 'cash audit and Z report print as PDF documents: both vouchers on one roll, the A4 page, the thermal Z report',
    async run(s) {
      const page = await s.newPage();
      // Yesterday's seeded expenses are the server's yesterday; the preset is the page's.
      await pinClocks(s, NEW_YEAR, page);
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/reports/cash-audit'));
      await t(page, 'audit-preset-yesterday').click();
      await waitUntil('yesterday\'s audit', async () => /575\.00/.test(await t(page, 'audit-preview').textContent()));

      await t(page, 'print-both').click();
      const roll = keepPdf(s.dir, 'cash-audit-vouchers', await framedPdf(page, 0));
      assert.equal(roll.width, 226, 'an 80 mm roll');
      const number = /CA-\d{8}/.exec(roll.text)?.[0];
      assert.ok(number, 'the audit number on the roll');
      assert.equal(roll.text.split(number).length - 1, 2, 'the number heads each voucher');
      assert.ok(roll.text.includes('102.50'), 'the folded rows\' sum');

      await t(page, 'print-a4').click();
      const a4 = keepPdf(s.dir, 'cash-audit-a4', await framedPdf(page, 1));
      assert.deepEqual([Math.round(a4.width), Math.round(a4.height)], [595, 842]);
      assert.ok(a4.text.includes(number));

      await page.goto(s.url('/shifts'));
      await t(page, 'shifts-table').waitFor();
      await page.locator('[data-testid="shift-row"][data-shift="101"] [data-testid="row-report"]').click();
      await t(page, 'z-currencies').waitFor();
      await t(page, 'print-thermal').click();
      const z = keepPdf(s.dir, 'z-report', await framedPdf(page, 0));
      assert.equal(z.width, 226);
      assert.ok(z.text.includes('Z-Report'));
    },
  },
];
