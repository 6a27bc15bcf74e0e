'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// The operations log's detail panel: the whole sale with its lines and
// profit, printed and shared; a return opening the sale it came from.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

async function api(s, path, body) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  const res = await fetch(s.url(`/api/${path}`), { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${access}` }, body: JSON.stringify(body) });
  assert.ok(res.ok, `${path}: ${res.status}`);
  return res.json();
}

const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const now = () => new Date().toISOString();

module.exports = [
  {
    name: 'reports detail: a sale\'s lines, profit, receipt, serial, timeline and chat share; its return opens the sale it came from',
    timeoutMs: 150_000,
    async run(s) {
      const sale = await api(s, 'sales/', {
        amount: '27.00', discount: '1.00', payment_type: 'cash', fund: 1, client: 1, sale_date: now(),
        items: [{ product: 1, product_name: 'أرز مصري', quantity: 2, unit_name: 'كيس', price: '12.50', total_price: '25.00', cost_price: '9.00' },
          { product: 2, product_name: 'سكر', quantity: 1, price: '3.00', total_price: '3.00', cost_price: '2.00' }],
      });
      await api(s, 'sales/returns/', { sale: sale.id, client: 1, refund_method: 'cash', fund: 1, return_date: now(), items: [{ product: 2, product_name: 'سكر', quantity: 1, price: '3.00' }] });
      await s.shop.control('POST', 'seed-chat', {});
      const page = await s.newPage();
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
      assert.equal(await t(page, 'ops-search').inputValue(), sale.serial);
      assert.equal(await t(page, 'ops-period-all').getAttribute('aria-pressed'), 'true');
      await s.screenshot(page, 'the original sale opened from its return');
    },
  },
  {
    name: 'reports detail: the dashboard hides its amounts with the header\'s figures, prints itself, reprints a sale and a voucher, and shows the radar',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const sale = await api(s, 'sales/', { amount: '12.50', payment_type: 'cash', fund: 1, sale_date: now(), items: [{ product: 1, quantity: 1, price: '12.50' }] });
      const page = await s.newPage();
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

      // With no sale in the period the recent operations list the vouchers; one prints as its voucher.
      const voucher = await api(s, 'payments/', { client: 1, amount: '6.00', transaction_type: 'receipt', payment_method: 'cash', fund: 1, payment_date: new Date(Date.now() - 86_400_000).toISOString() });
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
];
