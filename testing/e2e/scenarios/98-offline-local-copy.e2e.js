'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// Offline in a browser the screens read the page's copy of the mirror: an
// expense recorded online is listed and opens for editing, a sale already on
// the server is returned against its own lines, and an expense dated in a
// closed period is refused at once by the queue's period check.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
// 12:00 in Hebron on 10 March 2026; January 2026 is a closed period of the shop.
const NOON = '2026-03-10T10:00:00Z';

/** The shop's API as the admin, from the test itself. */
async function api(s) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  return (method, path, body) => fetch(s.url(`/api/${path}`), { method, headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
    .then((r) => r.json());
}

/** Signed in with the clocks pinned, the page's mirror loaded, then the server away. */
async function offlineWithMirror(s, path) {
  await s.shop.clock({ now: NOON });
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 900 });
  await page.clock.install({ time: new Date(NOON) });
  await page.clock.resume();
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  await waitUntil('the mirror bootstrapped', () => page.evaluate(() => Object.entries(localStorage).some(([k, v]) => k.startsWith('kesto_mirror_bootstrapped::') && v === '1')),
    { timeoutMs: 40_000 });
  await s.shop.setOffline('api');
  await page.evaluate(() => window.dispatchEvent(new Event('offline')));
  return page;
}

/** Moves inside the page (a reload would need the server). */
const within = (page, path) => page.evaluate((p) => { history.pushState(null, '', p); dispatchEvent(new PopStateEvent('popstate')); }, path);

module.exports = [
  {
    name: 'offline local copy: an expense recorded online is listed offline and opens for editing; one dated in a closed period is refused at once',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.clock({ now: NOON });
      const call = await api(s);
      const category = (await call('GET', 'expenses/categories/')).find(Boolean).id;
      await call('POST', 'expenses/', { category, fund: 1, amount: 40, description: 'صيانة المكيّف', expense_date: '2026-03-02T10:00:00Z' });
      const page = await offlineWithMirror(s, '/expenses');
      await t(page, 'period-all').click();
      const row = t(page, 'expense-row').filter({ hasText: 'صيانة المكيّف' });
      await row.waitFor();
      await s.screenshot(page, 'expense from the local copy offline');
      assert.equal(await t(page, 'no-local-copy').count(), 0, 'a browser with its copy says nothing is missing');
      await row.locator('[data-testid="expense-edit"]').click();
      await t(page, 'expense-form').waitFor();
      await waitUntil('the expense loaded', async () => (await t(page, 'expense-description').inputValue()) === 'صيانة المكيّف');
      await hasValue(t(page, 'expense-amount'), '40.00');
      await page.keyboard.press('Escape');
      await t(page, 'expense-form').waitFor({ state: 'detached' }).catch(() => undefined);

      await within(page, '/expenses');
      await t(page, 'expense-new').click();
      await t(page, 'expense-form').waitFor();
      await t(page, 'expense-amount').fill('15');
      await t(page, 'expense-date').fill('2026-01-15');
      await t(page, 'expense-description').fill('فاتورة قديمة');
      await t(page, 'expense-save').click();
      await t(page, 'expense-error').filter({ hasText: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ.' }).waitFor();
      assert.equal((await outbox(page)).filter((j) => j.type === 'expense').length, 0, 'nothing queued in a closed period');
    },
  },
  {
    name: 'offline local copy: a sale already on the server is returned offline against its own line, what is left counted from the local copy',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.clock({ now: NOON });
      const call = await api(s);
      const sale = await call('POST', 'sales/', {
        client: null, amount: '18.00', discount: '0', rounding: '0', payment_type: 'cash', fund: 1, client_uuid: 'offline-copy-sale', sale_date: NOON,
        items: [{ id: 'line-sugar', product: 2, product_name: 'سكر أبيض ١ كغ', quantity: '3', price: '6.00', total_price: '18.00' }],
        payments: [{ method: 'cash', amount: '18.00', fund: 1 }],
      });
      // Without the code question: the device holds no quick code of its own yet.
      await s.shop.control('PATCH', 'store-settings', { confirm_sensitive_with_pin: false });
      await call('POST', 'sales/returns/', { sale: sale.id, client: null, refund_method: 'cash', fund: 1, reason: '', items: [{ sale_item: 'line-sugar', product: 2, quantity: '1', price: '6.00', total_price: '6.00' }] });
      const page = await offlineWithMirror(s, '/expenses');
      await within(page, `/sales/returns/new?sale=${sale.id}`);
      await t(page, 'line-available').filter({ hasText: /^2$/ }).waitFor();
      await t(page, 'line-qty-0').fill('5');
      await t(page, 'line-qty-0').press('Tab');
      await hasValue(t(page, 'line-qty-0'), '2');
      await s.screenshot(page, 'server sale returned offline');
      await t(page, 'return-save').click();
      await waitUntil('the return queued', async () => (await outbox(page)).some((j) => j.type === 'sale_return'));
      const [job] = (await outbox(page)).filter((j) => j.type === 'sale_return');
      assert.equal(String(job.payload.sale), String(sale.id));
      assert.deepEqual(job.payload.items.map((i) => [i.sale_item, Number(i.quantity)]), [['line-sugar', 2]]);
    },
  },
  {
    name: 'offline local copy: a browser that has no browser database says so on each offline list instead of an empty list',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.clock({ now: NOON });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await page.clock.install({ time: new Date(NOON) });
      await page.clock.resume();
      // A browser that offers no IndexedDB (storage turned off by policy).
      await page.addInitScript(() => Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }));
      await signIn(s, page, 'admin');
      await page.goto(s.url('/expenses'));
      await t(page, 'expenses-workspace').waitFor();
      assert.equal(await t(page, 'no-local-copy').count(), 0, 'nothing is said while the server answers');
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      const said = (name) => t(page, 'no-local-copy').filter({ hasText: 'لا توجد نسخة محلية على هذا المتصفح' }).filter({ hasText: `«${name}»` }).waitFor();
      await said('المصاريف');
      assert.equal(await t(page, 'expenses-empty').count(), 0, 'the notice stands instead of the empty list');
      await s.screenshot(page, 'expenses offline without a local copy');
      await within(page, '/inventory?tab=stock');
      await said('المنتجات، مخزون المستودعات');
      assert.equal(await t(page, 'table-empty').count(), 0);
      await within(page, '/inventory?tab=movements');
      await said('حركة المخزون');
      await within(page, '/inventory?tab=transfers');
      await said('تحويلات المخزون، أصناف تحويلات المخزون');
      assert.equal(await t(page, 'inventory-offline').count(), 0, 'no claim of local data beside the notice');
      await s.screenshot(page, 'transfers offline without a local copy');
      await within(page, '/purchases');
      await said('المشتريات');
      assert.equal(await t(page, 'table-empty').count(), 0);
      await within(page, '/clients-page');
      await said('الزبائن');
      assert.equal(await t(page, 'clients-offline').count(), 0);
      await s.screenshot(page, 'clients offline without a local copy');
    },
  },
];
