'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { outbox } = require('../harness/outbox');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const stockAt = async (s, product, warehouse) => {
  const res = await fetch(`${s.shop.origin}/api/inventory/product-warehouses/${product}/`, { headers: { Authorization: `Bearer ${await token(s)}` } });
  return (await res.json()).find((w) => w.warehouse === warehouse).quantity;
};
async function token(s) {
  const res = await fetch(`${s.shop.origin}/api/auth/login/`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  return (await res.json()).access;
}

async function open(s, page, route, user = 'admin') {
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, user);
  await page.goto(s.url(route));
  await t(page, 'inventory-workspace').waitFor();
}

/** The form's product search has the cursor and the address has dropped its create=1. */
async function formReady(page, form, tab) {
  await page.waitForFunction(([f, q]) => document.activeElement?.matches(`[data-testid="${f}"] [data-testid="pick-search"]`) && location.search.includes(q) && !location.search.includes('create'), [form, tab]);
}

async function pick(page, scope, name) {
  await scope.locator('[data-testid="pick-search"]').fill(name);
  await scope.locator('[data-testid="pick-hit"]', { hasText: name }).first().click();
}

module.exports = [
  {
    name: 'inventory: an adjustment, a damage beyond the stock confirmed, a transfer and its cancel, a pending transfer folded away offline',
    timeoutMs: 150_000,
    async run(s) {
      const page = await s.newPage();
      await open(s, page, '/inventory?tab=stock');
      await t(page, 'stock-search').fill('شاي أخضر');
      const tea = t(page, 'stock-table').locator('[role="row"]', { has: page.locator('[data-testid="stock-name"]', { hasText: 'شاي أخضر' }) });
      await tea.locator('[data-testid="stock-quantity"]', { hasText: '40' }).waitFor();
      await tea.locator('[data-testid="stock-adjust"]').click();
      await t(page, 'adjust-quantity').fill('0');
      await t(page, 'adjust-save').click();
      await t(page, 'dialog-error').filter({ hasText: 'الرجاء إدخال كمية تسوية صالحة غير الصفر.' }).waitFor();
      await t(page, 'adjust-quantity').fill('-2.5');
      await t(page, 'adjust-result').filter({ hasText: '37.5' }).waitFor();
      await t(page, 'adjust-save').click();
      await notice(page, /تمت تسوية الرصيد بنجاح وتسجيل الحركة في الدفتر/);
      await waitUntil('the adjustment at the server', async () => (await stockAt(s, 1, 1)) === '37.5');
      await s.screenshot(page, 'stock after an adjustment');

      // The menu's "new damage" address opens the damages tab with its form ready to type in.
      await page.goto(s.url('/inventory/damages/new'));
      const form = t(page, 'damage-form');
      await form.waitFor();
      await formReady(page, 'damage-form', 'tab=damages');
      await pick(page, form, 'شاي أخضر');
      await t(page, 'damage-quantity').fill('50');
      await t(page, 'damage-reason').selectOption('انتهاء صلاحية');
      await t(page, 'damage-save').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'الكمية التالفة أكبر من الرصيد المتوفّر' }).filter({ hasText: '-12.5' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, /سُجّل تالف 50 من «شاي أخضر»/);
      await waitUntil('the damage at the server', async () => (await stockAt(s, 1, 1)) === '-12.5');
      await t(page, 'damage-row').filter({ hasText: 'انتهاء صلاحية' }).locator('[data-testid="damage-reverse"]').click();
      await notice(page, /عُكست حركة التالف/);
      await waitUntil('the reversal', async () => (await stockAt(s, 1, 1)) === '37.5');

      await page.goto(s.url('/inventory/transfers/new'));
      const tf = t(page, 'transfer-form');
      await tf.waitFor();
      await formReady(page, 'transfer-form', 'tab=transfers');
      await t(page, 'transfer-to').selectOption('1');
      await pick(page, tf, 'سكر أبيض');
      await t(page, 'transfer-save').click();
      await t(page, 'transfer-error').filter({ hasText: 'لا يمكن النقل من وإلى نفس المستودع' }).waitFor();
      await t(page, 'transfer-to').selectOption('3');
      await pick(page, tf, 'سكر أبيض');
      await hasValue(t(page, 'transfer-quantity'), '2', 'adding a product twice adds the quantities');
      await t(page, 'transfer-quantity').fill('5');
      await t(page, 'transfer-save').click();
      await notice(page, /نُفّذت المناقلة TR-0001/);
      await waitUntil('stock moved', async () => (await stockAt(s, 2, 3)) === '5');
      await s.screenshot(page, 'transfer');
      const [pdf] = await Promise.all([page.waitForEvent('download'), t(page, 'transfer-row').filter({ hasText: 'TR-0001' }).locator('[data-testid="transfer-pdf"]').click()]);
      assert.equal(pdf.suggestedFilename(), 'stock_transfer_TR-0001.pdf');
      await t(page, 'transfer-row').filter({ hasText: 'TR-0001' }).locator('[data-testid="transfer-cancel"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, /أُلغي التحويل/);
      await waitUntil('stock moved back', async () => (await stockAt(s, 2, 3)) === '0');

      // With the server unreachable the transfer waits on the device; cancelling it sends nothing.
      await s.shop.setOffline('api');
      await pick(page, tf, 'أرز بسمتي');
      await t(page, 'transfer-save').click();
      await t(page, 'transfer-pending').first().waitFor({ timeout: 40_000 });
      await t(page, 'transfer-row').filter({ has: page.locator('[data-testid="transfer-pending"]') }).locator('[data-testid="transfer-cancel"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, /أُلغي التحويل المحلي قبل المزامنة وعُكس أثره فوراً/);
      await s.shop.setOffline(false);
      await page.waitForTimeout(500);
      const cancels = (await s.shop.requests('/api/inventory/transfers/*/cancel/', 'POST')).length;
      assert.equal(cancels, 1, 'only the first cancel reached the server');
      const queued = (await outbox(page)).filter((j) => j.type === 'stock_transfer');
      assert.deepEqual(queued, [], 'no transfer job left');

      // A quick count of 97 where 100 are recorded, its shortage split into two reasons.
      await page.goto(s.url('/inventory/count-now'));
      await t(page, 'qc-search').fill('سكر أبيض');
      await t(page, 'qc-row').filter({ hasText: 'سكر أبيض' }).locator('[data-testid="qc-count"]').click();
      await t(page, 'qc-unit-1').fill('97');
      await t(page, 'qc-figures').filter({ hasText: 'الفرق -3' }).waitFor();
      await t(page, 'qc-reason').filter({ hasText: 'بيع غير مفصّل' }).waitFor();
      await t(page, 'qc-reason').filter({ hasText: 'بيع غير مفصّل' }).locator('input').fill('2');
      await t(page, 'qc-add-reason').selectOption('damage');
      await t(page, 'qc-reason').filter({ hasText: 'تالف' }).waitFor();
      await s.screenshot(page, 'quick count');
      await t(page, 'qc-submit').click();
      await notice(page, /جُرد «سكر أبيض ١ كغ» في «المعرض الرئيسي»: 97 حبة — عجز 3 \(2 بيع غير مفصّل، 1 تالف\)/);
      assert.equal(await stockAt(s, 2, 1), '97');
    },
  },
  {
    name: 'inventory offline: two damages of 6 on a stock of 10, the second confirmed against the device\'s balance; the stock tab reads the device; both go up once',
    timeoutMs: 90_000,
    async run(s) {
      const NAME = 'لبن رائب ٥٠٠ غ';
      const auth = { headers: { Authorization: `Bearer ${await token(s)}` } };
      const [yoghurt] = (await (await fetch(`${s.shop.origin}/api/products/?pagination=false&q=${encodeURIComponent(NAME)}`, auth)).json()).filter((p) => p.product_name === NAME);
      assert.equal(await stockAt(s, yoghurt.id, 1), '10');
      const page = await s.newPage();
      await open(s, page, '/inventory?tab=damages');
      const form = t(page, 'damage-form');
      await form.locator('[data-testid="pick-search"]').fill(NAME);
      await form.locator('[data-testid="pick-hit"]', { hasText: NAME }).waitFor();

      await s.shop.setOffline('api');
      await form.locator('[data-testid="pick-hit"]', { hasText: NAME }).first().click();
      await t(page, 'damage-quantity').fill('6');
      await t(page, 'damage-save').click();
      await notice(page, `سُجّل تالف 6 من «${NAME}»`);
      await t(page, 'damage-quantity').fill('6');
      await t(page, 'damage-save').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'الرصيد المتوفّر 4' }).filter({ hasText: '-2' }).waitFor();
      await t(page, 'confirm-accept').click();
      await t(page, 'confirm-dialog').waitFor({ state: 'detached' });
      await waitUntil('two damages waiting', async () => (await outbox(page)).filter((j) => j.type === 'stock_movement').length === 2);

      await t(page, 'tab-stock').click();
      await t(page, 'inventory-offline').waitFor();
      await t(page, 'stock-search').fill(NAME);
      await t(page, 'stock-table').locator('[role="row"]', { has: page.locator('[data-testid="stock-name"]', { hasText: NAME }) })
        .locator('[data-testid="stock-quantity"]', { hasText: '-2' }).waitFor();
      await s.screenshot(page, 'stock offline after two damages');
      await s.shop.setOffline(false);
      // Each damage posted once: 10 − 6 − 6.
      await waitUntil('both damages at the server', async () => (await stockAt(s, yoghurt.id, 1)) === '-2', { timeoutMs: 40_000 });
    },
  },
  {
    name: 'inventory: two devices count one stocktake, offline counts go up on reconnection, a note leaves a line uncounted, the manager commits',
    timeoutMs: 150_000,
    async run(s) {
      const page = await s.newPage();
      await open(s, page, '/inventory?tab=stocktakes');
      await t(page, 'stocktake-warehouse').selectOption('1');
      await t(page, 'stocktake-name').fill('جرد رف الشاي');
      await t(page, 'stocktake-start').click();
      await t(page, 'stocktake-panel').waitFor();
      await t(page, 'stocktake-location').fill('م'.repeat(61));
      await t(page, 'stocktake-location').press('Tab');
      await t(page, 'stocktake-error').filter({ hasText: 'اسم الموقع لا يتجاوز 60 حرفاً.' }).waitFor();
      await t(page, 'stocktake-scan').fill('99887766');
      await t(page, 'stocktake-scan').press('Enter');
      await t(page, 'stocktake-error').filter({ hasText: 'باركود غير معروف: 99887766' }).waitFor();
      await t(page, 'stocktake-location').fill('رف ١');
      await t(page, 'stocktake-location').press('Tab');
      await t(page, 'stocktake-search').fill('شاي أخضر');
      await t(page, 'sheet-row').filter({ hasText: 'شاي أخضر' }).click();
      await t(page, 'count-unit-1').fill('5');
      await t(page, 'count-add').click();
      await t(page, 'sheet-row').filter({ hasText: 'شاي أخضر' }).locator('[data-testid="sheet-counted"]', { hasText: /^5$/ }).waitFor();
      await t(page, 'count-unit-1').fill('-7');
      await t(page, 'count-add').click();
      await t(page, 'sheet-row').filter({ hasText: 'شاي أخضر' }).locator('[data-testid="sheet-counted"]', { hasText: /^0$/ }).waitFor();

      // A second device joins the open session on the same warehouse.
      const other = await s.browser.newContext();
      const second = await other.newPage();
      await open(s, second, '/inventory?tab=stocktakes');
      await second.locator('[data-testid="stocktake-warehouse"]').selectOption('1');
      await second.locator('[data-testid="stocktake-start"]').click();
      await second.locator('[data-testid="confirm-dialog"]', { hasText: 'توجد جلسة جرد مفتوحة' }).waitFor();
      await second.locator('[data-testid="confirm-accept"]').click();
      await second.locator('[data-testid="confirm-dialog"]').waitFor({ state: 'detached' });
      await second.locator('[data-testid="stocktake-location"]').fill('مستودع');
      await second.locator('[data-testid="stocktake-location"]').press('Tab');
      await second.locator('[data-testid="stocktake-search"]').fill('شاي أخضر');
      await second.locator('[data-testid="sheet-row"]', { hasText: 'شاي أخضر' }).click();
      await second.locator('[data-testid="count-unit-1"]').fill('12');
      await second.locator('[data-testid="count-set"]').click();
      await second.locator('[data-testid="sheet-row"]', { hasText: 'شاي أخضر' }).locator('[data-testid="sheet-counted"]', { hasText: /^12$/ }).waitFor();

      // Offline on the first device: the counts wait in its op log, then go up.
      await s.shop.setOffline('api');
      await t(page, 'count-unit-1').fill('3');
      await t(page, 'count-add').click();
      await t(page, 'stocktake-search').fill('سكر أبيض');
      await t(page, 'sheet-row').filter({ hasText: 'سكر أبيض' }).click();
      await t(page, 'count-note').fill('العبوات مبللة');
      await t(page, 'count-note-save').click();
      await t(page, 'stocktake-pending').filter({ hasText: '2 عملية معلّقة' }).waitFor();
      assert.equal(await t(page, 'sheet-row').filter({ hasText: 'سكر أبيض' }).locator('[data-testid="sheet-counted"]').innerText(), '—', 'a note does not count the line');
      await s.screenshot(page, 'counting offline');
      await s.shop.setOffline(false);
      await notice(page, /تم رفع 2 عملية عدّ معلّقة بنجاح/);
      await second.locator('[data-testid="sheet-row"]', { hasText: 'شاي أخضر' }).locator('[data-testid="sheet-counted"]', { hasText: /^15$/ }).waitFor({ timeout: 20_000 });
      await s.screenshot(second, 'the second device sees both counts');

      await t(page, 'stocktake-commit').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'شاي أخضر' }).waitFor();
      assert.equal(await t(page, 'confirm-rows').filter({ hasText: 'سكر أبيض' }).count(), 0, 'the noted line is no difference');
      await t(page, 'confirm-accept').click();
      await notice(page, /اعتُمد الجرد — 1 حركة مقيَّدة/);
      await t(page, 'stocktake-readonly').waitFor();
      assert.equal(await stockAt(s, 1, 1), '15');
      assert.equal(await stockAt(s, 2, 1), '100');
      await other.close();

      const clerk = await s.browser.newContext();
      const view = await clerk.newPage();
      await open(s, view, '/inventory?tab=stock', 'clerk');
      await view.locator('[data-testid="stock-name"]').first().waitFor();
      assert.equal(await view.locator('[data-testid="tab-stocktakes"]').count(), 0);
      assert.equal(await view.locator('[data-testid="stock-adjust"]').count(), 0);
      await clerk.close();
    },
  },
];
