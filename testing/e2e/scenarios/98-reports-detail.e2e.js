'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { postAsManager } = require('../harness/shop-api');
const { connectionIs, signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { outbox } = require('../harness/outbox');
const { pinClocks } = require('../harness/clock');
const { hasValue } = require('../harness/fields');

// The reports' tools: the operations log's open row (the whole sale, its
// profit, print and shares, a return opening its sale), the dashboard's
// privacy switch, print, reprint and radar, the sales report's charts,
// history, filters, invoice and cancels, and the gate of a device that
// never synced.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

const api = postAsManager;

const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
// 22:15 UTC on 31 December: 00:15 on 1 January in Hebron, another day, month and year than UTC's.
const NEW_YEAR = '2026-12-31T22:15:00Z';
const DAY = 86_400_000;

module.exports = [
  {
    name: 'reports detail: a sale\'s lines, profit, receipt, serial, timeline and chat share; its return opens the sale it came from',
    timeoutMs: 150_000,
    async run(s) {
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      const sale = await api(s, 'sales/', {
        amount: '27.00', discount: '1.00', payment_type: 'cash', fund: 1, client: 1, sale_date: at(),
        items: [{ product: 1, product_name: 'أرز مصري', quantity: 2, unit_name: 'كيس', price: '12.50', total_price: '25.00', cost_price: '9.00' },
          { product: 2, product_name: 'سكر', quantity: 1, price: '3.00', total_price: '3.00', cost_price: '2.00' }],
      });
      await api(s, 'sales/returns/', { sale: sale.id, client: 1, refund_method: 'cash', fund: 1, return_date: at(1000), items: [{ product: 2, product_name: 'سكر', quantity: 1, price: '3.00' }] });
      await s.shop.control('POST', 'seed-chat', {});
      await page.setViewportSize({ width: 1366, height: 900 });
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.url('') });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/operations'));

      const row = page.locator(`[data-testid="ops-row"][data-type="sale"][data-id="${sale.id}"]`);
      await row.locator('.ops__main').click();
      const lines = row.locator('[data-testid="ops-detail-line"]');
      await lines.nth(1).waitFor();
      assert.deepEqual(await lines.allInnerTexts(), ['أرز مصري\t2\tكيس\t25.00 ₪', 'سكر\t1\t—\t3.00 ₪']);
      await row.locator('[data-testid="ops-detail-profit-toggle"]').click();
      // 28.00 sold, 20.00 cost, 1.00 discount.
      await row.locator('[data-testid="ops-detail-profit"]', { hasText: '7.00' }).waitFor();
      await s.screenshot(page, 'sale detail with profit');

      await row.locator('[data-testid="ops-detail-print"]').click();
      const receipt = keepPdf(s.dir, 'log-receipt', await framedPdf(page, 0));
      assert.ok(receipt.text.includes(sale.serial), `${sale.serial} on the receipt`);
      assert.ok(receipt.text.includes('27.00'));

      await row.locator('[data-testid="ops-detail-copy"]').click();
      await notice(page, 'نُسخ رقم المستند');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), sale.serial);

      await row.locator('[data-testid="ops-detail-timeline"]').click();
      await t(page, 'invoice-timeline').waitFor();
      await page.keyboard.press('Escape');
      await t(page, 'invoice-timeline').waitFor({ state: 'detached' });

      await row.locator('[data-testid="ops-detail-chat"]', { hasText: 'مشاركة الفاتورة في المحادثة' }).click();
      await t(page, 'chat-share').locator('[data-testid="share-card"]', { hasText: 'أحمد' }).waitFor();
      await s.screenshot(page, 'sale shared to the chat');
      await page.keyboard.press('Escape');
      await t(page, 'chat-share').waitFor({ state: 'detached' });

      // From the return, the sale it came from: every period and type, searched by its number, opened.
      const ret = page.locator('[data-testid="ops-row"][data-type="sale_return"]').first();
      await ret.locator('.ops__main').click();
      await ret.locator('[data-testid="ops-detail-line"]', { hasText: 'سكر' }).waitFor();
      await ret.locator('[data-testid="ops-detail-original"]').click();
      await page.locator(`[data-testid="ops-row"][data-type="sale"][data-id="${sale.id}"] [data-testid="ops-detail-line"]`).first().waitFor();
      await hasValue(t(page, 'ops-search'), sale.serial);
      assert.equal(await t(page, 'ops-period-all').getAttribute('aria-pressed'), 'true');
      await s.screenshot(page, 'the original sale opened from its return');
    },
  },
  {
    name: 'reports detail: the dashboard hides its amounts with the header\'s figures, prints itself, reprints a sale and a voucher, and shows the radar',
    timeoutMs: 150_000,
    async run(s) {
      const page = await s.newPage();
      const at = await pinClocks(s, NEW_YEAR, page);
      await s.shop.control('POST', 'seed-chat', {});
      const sale = await api(s, 'sales/', { amount: '12.50', payment_type: 'cash', fund: 1, sale_date: at(), items: [{ product: 1, quantity: 1, price: '12.50' }] });
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/dashboard'));
      await page.locator('[data-testid="dash-sales-total"]', { hasText: '12.50' }).waitFor();
      // A device that never chose keeps the figures hidden; the dashboard's switch shows both.
      assert.equal(await t(page, 'dash-privacy').getAttribute('aria-pressed'), 'true');
      assert.match(await t(page, 'daily-sales').textContent(), /••••/);
      await t(page, 'dash-privacy').click();
      await page.locator('[data-testid="dash-privacy"][aria-pressed="false"]').waitFor();
      await waitUntil('the header\'s figures shown', async () => !/••••/.test(await t(page, 'daily-sales').textContent()));
      await waitUntil('the amounts drawn sharp', async () => (await t(page, 'dash-sales-total').evaluate((el) => getComputedStyle(el).filter)) === 'none');
      await t(page, 'dash-radar').locator('[data-testid="dash-radar-open"]', { hasText: /\d/ }).waitFor();
      await s.screenshot(page, 'dashboard revealed with the radar');

      await t(page, 'dash-print').click();
      await waitUntil('the report in the print frame', async () => page.evaluate(() => [...document.querySelectorAll('iframe')].some((f) => {
        const d = f.contentDocument;
        return d?.title === 'تقرير المدير التنفيذي' && d.body.textContent.includes('12.50') && !d.querySelector('[data-testid="dash-print"]:not(.no-print *)');
      })), { timeoutMs: 10_000 });

      const before = await page.locator('iframe[src^="blob:"]').count();
      await page.locator('[data-testid="dash-op"][data-type="sale"] [data-testid="dash-op-print"]').click();
      const receipt = keepPdf(s.dir, 'dashboard-reprint', await framedPdf(page, before));
      assert.ok(receipt.text.includes(sale.serial), `${sale.serial} reprinted`);

      // With no sale in the period the recent operations list the vouchers; one prints as its voucher
      // (the preview documents the reprint seeded stay on the shop's today, 1 January).
      const voucher = await api(s, 'payments/', { client: 1, amount: '6.00', transaction_type: 'receipt', payment_method: 'cash', fund: 1, payment_date: at(-DAY) });
      await t(page, 'dash-preset-yesterday').click();
      const voucherRow = page.locator('[data-testid="dash-op"][data-type="client_payment"]');
      await voucherRow.waitFor();
      const n = await page.locator('iframe[src^="blob:"]').count();
      await voucherRow.locator('[data-testid="dash-op-print"]').click();
      const pdf = keepPdf(s.dir, 'dashboard-voucher', await framedPdf(page, n));
      assert.ok(pdf.text.includes(voucher.serial), `${voucher.serial} on the voucher`);
      assert.ok(pdf.text.includes('6.00'));
    },
  },
  {
    name: 'reports detail: the sales report\'s charts and history, the cost filter, an invoice opened, and a cancel online, queued offline and folded into a sale still on the device',
    timeoutMs: 180_000,
    async run(s) {
      // Thursday 5 March 2026, 12:00 in Hebron.
      await s.shop.clock({ now: '2026-03-05T10:00:00Z' });
      const costless = await api(s, 'sales/', { amount: '30.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T07:00:00Z', items: [
        { product: 1, product_name: 'أرز مصري', quantity: 2, price: '15', total_price: '30.00' }] });
      const costed = await api(s, 'sales/', { amount: '10.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-02T09:00:00Z', items: [
        { product: 2, product_name: 'سكر', quantity: 1, price: '10', total_price: '10.00', cost_price: '7' }] });
      await api(s, 'sales/', { amount: '20.00', payment_type: 'cash', fund: 1, sale_date: '2026-02-24T09:00:00Z', items: [{ product: 2, quantity: 2, price: '10', total_price: '20.00', cost_price: '7' }] });
      const page = await s.newPage();
      await page.clock.install({ time: new Date('2026-03-05T10:00:00Z') });
      await page.clock.resume();
      await page.setViewportSize({ width: 1366, height: 1000 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/reports/daily-sales?period=week&date=2026-03-05'));
      await page.locator('[data-testid="ds-net"]', { hasText: '40.00' }).waitFor();
      // The mirror on the device, for the report built there once offline.
      await waitUntil('the mirror bootstrapped', () => page.evaluate(() => Object.entries(localStorage).some(([k, v]) => k.startsWith('kesto_mirror_bootstrapped::') && v === '1')), { timeoutMs: 30_000 });
      await t(page, 'ds-daily').waitFor();
      assert.equal(await t(page, 'ds-daily').locator('.kc__col').count(), 7, 'Saturday to Friday');
      const history = t(page, 'ds-history-row');
      await history.nth(5).waitFor();
      // Newest first: this week 40 against last week's 20.
      assert.match(await history.first().textContent(), /40\.00.*2 فاتورة.*\+100\.0%/);
      assert.match(await t(page, 'ds-best-day').textContent(), /2026-03-05/);
      await s.screenshot(page, 'sales report week with charts and history');

      await t(page, 'ds-cost').selectOption('uncosted');
      await waitUntil('only the sale without a cost', async () => (await t(page, 'ds-row').count()) === 1);
      assert.equal(await t(page, 'ds-row').first().getAttribute('data-id'), String(costless.id));
      await t(page, 'ds-cost').selectOption('all');
      await waitUntil('every row back', async () => (await t(page, 'ds-row').count()) === 2);

      const row = (sale) => page.locator(`[data-testid="ds-row"][data-type="sale"][data-id="${sale.id}"]`);
      await row(costless).locator('[data-testid="ds-view"]').click();
      await t(page, 'ds-invoice').locator('[data-testid="ds-invoice-line"]', { hasText: 'أرز مصري' }).waitFor();
      assert.match(await t(page, 'ds-invoice-total').textContent(), /30\.00/);
      // The sale's time in the shop's formats, not the stored UTC text.
      assert.doesNotMatch(await t(page, 'ds-invoice').textContent(), /\d{4}-\d{2}-\d{2} \d{2}:\d{2}/);
      await s.screenshot(page, 'invoice opened from the report');
      await t(page, 'ds-invoice').locator('[data-testid="dialog-close"]').click();
      await t(page, 'ds-invoice').waitFor({ state: 'detached' });

      const cancel = async (r, reason) => {
        await r.locator('[data-testid="ds-cancel"]').click();
        await t(page, 'confirm-input').fill(reason);
        await t(page, 'confirm-accept').click();
      };
      // A reason too short is refused before anything is sent.
      await cancel(row(costless), 'لا');
      await notice(page, 'يجب إدخال سبب صريح ومفصل لإلغاء الفاتورة');
      await cancel(row(costless), 'خطأ في التسعير');
      await t(page, 'sensitive-secret').fill('1111');
      await t(page, 'sensitive-confirm').click();
      await notice(page, 'تم الإلغاء بنجاح');
      await row(costless).filter({ hasText: 'ملغاة' }).waitFor();
      const posted = await s.shop.requests('/api/sales/*/cancel/', 'POST');
      assert.deepEqual(posted.map((p) => p.body.reason), ['خطأ في التسعير']);

      // Offline the cancel of a server sale waits in the queue; the row stays, cancelled and pending.
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await connectionIs(page, 'offline');
      // Offline the device checks the user's own password from its vault.
      await cancel(row(costed), 'مرتجع كامل');
      await t(page, 'sensitive-secret').fill('admin1234');
      await t(page, 'sensitive-confirm').click();
      await notice(page, 'تم الإلغاء محلياً (بانتظار المزامنة)');
      await row(costed).filter({ hasText: 'بانتظار المزامنة' }).waitFor();
      assert.deepEqual((await outbox(page)).map((j) => j.type), ['sale_cancel']);
      await s.screenshot(page, 'a cancel queued offline');

      // A sale made offline at the till and cancelled before it left: folded away on the device.
      // Within the page (a reload offline would wait for the device's mirror to open again).
      await t(page, 'ds-till').click();
      // The till asks for a shift first; it opens on the device too.
      await t(page, 'open-float').fill('0');
      await t(page, 'open-submit').click();
      await t(page, 'open-submit').waitFor({ state: 'detached' });
      await t(page, 'product-card').first().click();
      await t(page, 'posCartQty-0').waitFor();
      await t(page, 'pay-cash').click();
      await t(page, 'cash-confirm').click();
      await t(page, 'last-sale-offline').waitFor();
      await page.goBack();
      await t(page, 'ds-title').waitFor();
      // The sale still on the device, by the till's own number.
      const local = page.locator('[data-testid="ds-row"][data-type="sale"]', { hasText: /INV-\d{4}-[A-Z0-9]{4}-\d{6}/ });
      await local.filter({ hasText: 'بانتظار المزامنة' }).waitFor({ timeout: 20_000 });
      const localId = await local.getAttribute('data-id');
      assert.equal(localId, (await outbox(page)).find((j) => j.type === 'sale').client_uuid);
      await cancel(local, 'زبون تراجع');
      await t(page, 'sensitive-secret').fill('admin1234');
      await t(page, 'sensitive-confirm').click();
      await notice(page, 'تم الإلغاء محلياً');
      await page.locator(`[data-testid="ds-row"][data-id="${localId}"]`).waitFor({ state: 'detached' });
      assert.deepEqual((await outbox(page)).map((j) => j.type).filter((type) => type.startsWith('sale')), ['sale_cancel'], 'the local sale and its cancel fold away, the queued cancel stays');
      await s.shop.setOffline(false);
    },
  },
  {
    name: 'reports detail: on a device that never synced, with nothing queued, the dashboard and the sales report gate offline and come back by themselves',
    timeoutMs: 120_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      // This device never receives the shop's mirror, nor the dashboard's answer on the landing screen (it would keep a copy).
      await page.route('**/api/v2/mobile-sync/**', (route) => route.abort());
      await page.route('**/api/audit/dashboard-summary/**', (route) => route.abort());
      await signIn(s, page, 'admin');
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await connectionIs(page, 'offline');
      assert.equal(await page.evaluate(() => Object.keys(localStorage).some((k) => k.startsWith('kesto_mirror_bootstrapped::'))), false);

      await page.goto(s.url('/dashboard'));
      await t(page, 'offline-gate').waitFor({ timeout: 20_000 });
      assert.equal(await t(page, 'dash-sales-total').count(), 0, 'no figures invented');
      await s.screenshot(page, 'dashboard gated on a device never synced');
      await t(page, 'offline-gate-retry').click();
      await t(page, 'offline-gate').waitFor();

      await page.goto(s.url('/reports/daily-sales'));
      await t(page, 'offline-gate').waitFor({ timeout: 20_000 });
      assert.equal(await t(page, 'ds-net').count(), 0);

      // Back online, the screen reloads without being asked.
      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await t(page, 'ds-net').waitFor({ timeout: 30_000 });
      assert.equal(await t(page, 'offline-gate').count(), 0);
    },
  },
];
