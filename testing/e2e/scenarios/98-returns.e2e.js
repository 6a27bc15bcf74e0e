'use strict';

const assert = require('node:assert/strict');
const { chooseTillClient, managerTill } = require('../harness/till');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// Sale returns: from the till against the sale just made (and as an exchange
// linked to the next sale), against a sale still in the outbox while the
// shop is offline, and on the full form with units, limits, blockers, a
// short fund and editing.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).waitFor();
const serverNumber = (page) => page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
// The server's documents, without those it seeds for the document previews on the first one-document read.
const docs = async (s, collection) => (await s.shop.control('GET', `documents?collection=${collection}`)).filter((d) => !d.seeded_preview);
const returnPosts = async (s) => (await s.shop.requests('/api/sales/returns/', 'POST')).filter((r) => r.status === 201);

/** The return dialog from the till's tools menu. */
async function openReturnTool(page) {
  await t(page, 'till-tools').click();
  await t(page, 'tool-return').click();
  await t(page, 'pos-return-modal').waitFor();
}

/** Scans the codes and pays cash through the cash dialog. */
async function sellCash(page, codes) {
  for (const code of codes) await scan(page, code);
  await page.keyboard.press('F10');
  await t(page, 'cash-confirm').waitFor();
  await t(page, 'cash-confirm').click();
  await t(page, 'cash-dialog').waitFor({ state: 'detached' });
}

/** The outbox rows of the page's browser database. */
function queuedJobs(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('KestoWebAppDB');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction('offlineQueue').objectStore('offlineQueue').getAll();
      all.onsuccess = () => resolve(all.result);
      all.onerror = () => reject(all.error);
    };
  }));
}

module.exports = [
  {
    name: 'returns: the till returns one of two sold lines, a double click refunds once; an exchange is linked to the next sale',
    async run(s) {
      // Without the code question, so that the second click of a double click reaches the button.
      await s.shop.control('PATCH', 'store-settings', { confirm_sensitive_with_pin: false });
      const page = await managerTill(s);
      await sellCash(page, ['6251001', '6251001', '6251002']);
      await serverNumber(page);
      const [sale] = await docs(s, 'sales');

      await openReturnTool(page);
      await t(page, 'return-pick-0').waitFor();
      await t(page, 'return-pick-0').click();
      const tea = t(page, 'return-line-0');
      await tea.locator('[data-testid="line-available"]', { hasText: '2' }).waitFor();
      // A price above what was paid blocks the save with its reason.
      await t(page, 'line-price-0').fill('20');
      await t(page, 'line-price-0').press('Tab');
      await t(page, 'return-confirm').click();
      await t(page, 'return-error').filter({ hasText: 'سعر الردّ أعلى ممّا دفعه الزبون' }).waitFor();
      await t(page, 'line-price-0').fill('12.50');
      await t(page, 'line-price-0').press('Tab');
      await t(page, 'return-total').filter({ hasText: /^18\.50$/ }).waitFor();
      await s.screenshot(page, 'till return dialog');
      await t(page, 'return-confirm').dblclick();
      await notice(page, /تم تسجيل المرتجع RET-\d{4}-\d{5} بقيمة 18\.50/);
      await t(page, 'pos-return-modal').waitFor({ state: 'detached' });
      const posts = await returnPosts(s);
      assert.equal(posts.length, 1, 'one refund for a double click');
      assert.equal(posts[0].body.sale, sale.id);
      assert.deepEqual(posts[0].body.items.map((i) => [i.sale_item, i.quantity, i.price]),
        [[sale.items[0].id, '1', '12.50'], [sale.items[1].id, '1', '6.00']]);

      // What is left: one tea and no sugar. The second return goes on as an exchange.
      await openReturnTool(page);
      await t(page, 'return-sale-filter').fill(sale.serial);
      await t(page, 'return-pick-1').waitFor({ state: 'detached' });
      await t(page, 'return-pick-0').click();
      await t(page, 'return-line-0').locator('[data-testid="line-available"]', { hasText: '1' }).waitFor();
      assert.equal(await t(page, 'return-line-1').locator('[data-testid="line-available"]').textContent(), '0');
      await t(page, 'return-exchange').click();
      await t(page, 'exchange-banner').waitFor();
      assert.match(await t(page, 'exchange-banner').textContent(), /حالة استبدال نشطة.*12\.50.*رُدّت القيمة للزبون \(نقداً\)/);
      await scan(page, '6251003');
      await t(page, 'exchange-difference').filter({ hasText: 'المتبقي للتحصيل: 5.50' }).waitFor();
      await s.screenshot(page, 'exchange banner');
      await page.keyboard.press('F10');
      await t(page, 'cash-confirm').click();
      await t(page, 'exchange-banner').waitFor({ state: 'detached' });
      await waitUntil('the return linked to the new sale', async () => (await s.shop.requests('/api/sales/returns/*/link-exchange/', 'POST')).some((r) => r.status === 200));
      const sales = await docs(s, 'sales');
      const exchangeSale = sales.find((x) => x.id !== sale.id);
      assert.match(exchangeSale.note, /استبدال لمرتجع RET-\d{4}-\d{5}$/);
      const returns = await docs(s, 'sale_returns');
      assert.equal(returns.find((r) => r.exchange_sale !== undefined).exchange_sale, exchangeSale.id);
    },
  },
  {
    name: 'returns: offline, a sale still in the outbox is returned by its client uuid and both arrive in order once back',
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { confirm_sensitive_with_pin: false });
      const page = await managerTill(s);
      await s.shop.setOffline('api');
      await sellCash(page, ['6251001']);
      await t(page, 'last-sale-offline').waitFor();
      await openReturnTool(page);
      await t(page, 'return-pick-0').waitFor();
      await t(page, 'return-pick-0').click();
      await t(page, 'return-offline-note').waitFor();
      await t(page, 'return-confirm').click();
      await notice(page, 'حُفظ المرتجع على الجهاز بقيمة 12.50');
      const jobs = await queuedJobs(page);
      assert.deepEqual(jobs.map((j) => j.type), ['sale', 'sale_return']);
      const [saleJob, returnJob] = jobs;
      assert.equal(returnJob.payload.sale, null);
      assert.equal(returnJob.payload.sale_client_uuid, saleJob.payload.client_uuid);
      assert.equal(returnJob.payload.recorded_on_device, true);
      await s.screenshot(page, 'return queued offline');

      await s.shop.setOffline(false);
      await waitUntil('both sent', async () => (await queuedJobs(page)).length === 0, { timeoutMs: 30_000 });
      const sale = (await docs(s, 'sales')).find((d) => d.client_uuid === saleJob.payload.client_uuid);
      const ret = (await docs(s, 'sale_returns')).find((d) => d.client_uuid === returnJob.client_uuid);
      assert.equal(ret.sale, sale.id, 'the return names the sale by its server id');
      const order = (await s.shop.requests(null, 'POST')).filter((r) => r.status === 201 && /^\/api\/sales\/(returns\/)?$/.test(r.path)).map((r) => r.path);
      assert.deepEqual(order, ['/api/sales/', '/api/sales/returns/']);
    },
  },
  {
    name: 'returns: the form returns 5 pieces of 2 cartons, leaves 1.583 cartons, blocks a higher price, lets a short fund go negative, and an edit counts its own back',
    async run(s) {
      const page = await managerTill(s);
      // Two cartons of 12: the carton's barcode, then one more on the line.
      await scan(page, '7004567');
      await page.locator('[data-testid="unit-picker"]').waitFor();
      await page.keyboard.press('Enter');
      await page.locator('[data-testid="till-total"]', { hasText: /^250\.00$/ }).waitFor();
      await page.keyboard.press('NumpadAdd');
      await page.locator('[data-testid="till-total"]', { hasText: /^500\.00$/ }).waitFor();
      await sellCash(page, []);
      await serverNumber(page);
      const [sale] = await docs(s, 'sales');
      assert.equal(sale.items[0].conversion_factor, 12);

      await page.goto(s.url(`/sales/returns/new?sale=${sale.id}`));
      await t(page, 'return-line-0').waitFor();
      // The sale at a glance, its line ticked as reviewed.
      await t(page, 'return-preview-sale').click();
      await t(page, 'quick-tick-0').check();
      await t(page, 'quick-reviewed').filter({ hasText: 'تمت مراجعة 1 من 1' }).waitFor();
      await waitUntil('the tick sent', async () => (await s.shop.requests('/api/sales/*/toggle-item-check/', 'POST')).some((r) => r.status === 200));
      assert.equal(await t(page, 'line-available').textContent(), '2');
      await hasValue(t(page, 'line-qty-0'), '1', 'a sale of one line starts at quantity 1');
      await t(page, 'line-unit-0').selectOption({ label: 'حبة' });
      await t(page, 'line-available').filter({ hasText: /^24$/ }).waitFor();
      await t(page, 'line-qty-0').fill('5');
      await t(page, 'line-qty-0').press('Tab');
      await t(page, 'return-method').selectOption('bank');
      // The bank fund is empty: the refund is refused, then the fund may go negative.
      await t(page, 'return-save').click();
      await t(page, 'sensitive-secret').fill('1111');
      await t(page, 'sensitive-confirm').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'رصيد الصندوق غير كافٍ' }).waitFor();
      await s.screenshot(page, 'fund too short');
      await page.locator('[data-testid="confirm-accept"]').click();
      await notice(page, /تم تسجيل المرتجع RET-\d{4}-\d{5} — 104\.15/);
      await page.waitForURL((u) => u.pathname === '/operations' && /RET-/.test(u.search));
      const [ret] = await docs(s, 'sale_returns');
      assert.deepEqual([ret.total_amount, ret.items[0].quantity, ret.items[0].conversion_factor], ['104.15', '5', 1]);
      assert.equal((await docs(s, 'funds')).find((f) => f.id === 3).allow_negative_balance, true);

      await page.goto(s.url(`/sales/returns/new?sale=${sale.id}`));
      await t(page, 'line-available').filter({ hasText: '1.583' }).waitFor();
      const cases = [['250.01', '0', 'سعر الردّ أعلى ممّا دفعه الزبون'], ['250', '251', 'خصم السطر أكبر من إجماليه'], ['-1', '0', 'سعر الردّ لا يكون سالباً']];
      for (const [price, discount, text] of cases) {
        await t(page, 'line-price-0').fill(price);
        await t(page, 'line-discount-0').fill(discount);
        await t(page, 'line-discount-0').press('Tab');
        await t(page, 'return-save').click();
        await t(page, 'return-error').filter({ hasText: text }).waitFor();
      }
      await s.screenshot(page, 'return form blocked');
      assert.equal((await docs(s, 'sale_returns')).length, 1, 'nothing saved by a blocked form');

      // Editing: the return's own 5 pieces come back to what may be returned.
      await page.goto(s.url(`/sales/returns/${ret.id}/edit`));
      await t(page, 'line-available').filter({ hasText: /^24$/ }).waitFor();
      await t(page, 'line-qty-0').fill('6');
      await t(page, 'line-qty-0').press('Tab');
      await t(page, 'return-save').click();
      await page.locator('[data-testid="sensitive-dialog"]', { hasText: 'تعديل المرتجع' }).waitFor();
      await t(page, 'sensitive-secret').fill('1111');
      await t(page, 'sensitive-confirm').click();
      await notice(page, /تم تعديل المرتجع RET-\d{4}-\d{5} — 124\.98/);
      const [edited] = await docs(s, 'sale_returns');
      assert.equal(edited.items[0].quantity, '6');
    },
  },
  {
    name: 'returns: a free return takes a line from the client\'s invoices and the client\'s last price for another, refuses linking one sale line twice, then prints once saved',
    async run(s) {
      const page = await managerTill(s);
      await chooseTillClient(page, 'سارة النابلسي');
      await sellCash(page, ['6251001', '6251001']);
      await serverNumber(page);
      const [sale] = await docs(s, 'sales');

      await page.goto(s.url(`/sales/returns/new?client=${sale.client}`));
      await t(page, 'return-side').waitFor();
      const item = t(page, 'return-invoice-item').filter({ hasText: 'شاي أخضر' }).first();
      await item.waitFor();
      await item.click();
      await t(page, 'return-line-0').filter({ hasText: `مربوط بـ ${sale.serial}` }).waitFor();
      // The same product typed in: a free line at what the client last paid for it.
      await t(page, 'return-product-search').fill('شاي أخضر');
      await t(page, 'return-product-search').press('Enter');
      await t(page, 'return-line-1').filter({ hasText: `آخر فاتورة ${sale.serial}` }).waitFor();
      await t(page, 'return-tab-history').click();
      await t(page, 'return-history-row').first().waitFor();
      await s.screenshot(page, 'free return with the client panel');
      await t(page, 'return-history-link').first().click();
      await notice(page, 'سطر هذه الفاتورة مربوطٌ بالفعل في سطرٍ آخر من المرتجع');

      await t(page, 'return-save').click();
      await t(page, 'sensitive-secret').fill('1111');
      await t(page, 'sensitive-confirm').click();
      await notice(page, /تم تسجيل المرتجع RET-\d{4}-\d{5} — 25\.00/);
      const [ret] = await docs(s, 'sale_returns');
      assert.equal(ret.sale ?? null, null);
      assert.deepEqual(ret.items.map((i) => [i.sale_item ?? null, i.quantity, i.price]), [[sale.items[0].id, '1', '12.50'], [null, '1', '12.50']]);

      await page.goto(s.url(`/sales/returns/${ret.id}/edit`));
      await t(page, 'return-line-0').waitFor();
      const frames = await page.locator('iframe[src^="blob:"]').count();
      await t(page, 'return-print').click();
      const { text } = keepPdf(s.dir, 'saved-return', await framedPdf(page, frames));
      assert.match(text, new RegExp(ret.return_serial));
      assert.ok((await s.shop.requests(`/api/sales/returns/${ret.id}/`, 'GET')).some((r) => r.query.with_balance === '1'));
    },
  },
  {
    name: 'returns: offline, the client\'s invoices are read on the device, a sale still in the outbox among them',
    async run(s) {
      const page = await managerTill(s);
      await chooseTillClient(page, 'سارة النابلسي');
      await s.shop.setOffline('api');
      await sellCash(page, ['00123', '00123']);
      await t(page, 'last-sale-offline').waitFor();
      const [job] = await queuedJobs(page);
      await page.evaluate((path) => { history.pushState(null, '', path); dispatchEvent(new PopStateEvent('popstate')); }, `/sales/returns/new?client=${job.payload.client}`);
      await t(page, 'return-side').waitFor();
      const invoice = t(page, 'return-invoice').filter({ hasText: job.payload.local_receipt_number }).filter({ hasText: 'حليب طازج' });
      await invoice.filter({ hasText: 'المتبقي 2' }).waitFor();
      await s.screenshot(page, 'client invoices read offline');
      // Its lines have no server ids to link to yet.
      await invoice.locator('[data-testid="return-invoice-item"]').click();
      await notice(page, `الفاتورة ${job.payload.local_receipt_number} لم تُرفع بعد — سجّل مرتجعها من الفاتورة نفسها`);
      assert.equal(await t(page, 'return-line-0').count(), 0);
    },
  },
];
