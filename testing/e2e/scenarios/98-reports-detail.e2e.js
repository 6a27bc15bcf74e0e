'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { signIn } = require('../harness/screens');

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
];
