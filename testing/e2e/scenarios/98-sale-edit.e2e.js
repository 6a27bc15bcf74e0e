'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');

// Editing a sale: the checks before anything is sent (a rounding past its
// limit, a date in the future of the shop's clock) and an edit refused as
// stale because another screen saved the sale first.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const edits = async (s) => (await s.shop.requests('/api/sales/*/edit_sale/', 'POST')).filter((r) => r.status !== null);

async function openEdit(s, page, id) {
  await page.goto(s.url(`/sales/${id}/edit`));
  await t(page, 'sensitive-secret').fill('1111');
  await t(page, 'sensitive-confirm').click();
  await t(page, 'edit-line-0').waitFor();
}

/** Scans the codes, pays cash and answers the sale once the server holds it. */
async function sellCash(s, page, codes) {
  for (const code of codes) await scan(page, code);
  await page.keyboard.press('F10');
  await t(page, 'cash-confirm').click();
  await page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
  const [sale] = (await s.shop.control('GET', 'documents?collection=sales')).filter((d) => !d.seeded_preview);
  return sale;
}

module.exports = [
  {
    name: 'sale edit: a rounding past 10 % and a future date are refused before sending; a stale edit gets the conflict text',
    async run(s) {
      const page = await managerTill(s);
      const sale = await sellCash(s, page, ['6251001', '6251001']);

      await openEdit(s, page, sale.id);
      const loadedDate = await t(page, 'edit-date').inputValue();
      await t(page, 'edit-rounding').fill('5');
      await t(page, 'edit-rounding').press('Tab');
      await t(page, 'edit-save').click();
      await t(page, 'edit-error').filter({ hasText: 'فرق التقريب (5.00) يتجاوز الحد المسموح (2.50) — أزله ثم أعد الحفظ.' }).waitFor();
      await t(page, 'edit-rounding').fill('0');
      await t(page, 'edit-rounding').press('Tab');
      const nextYear = `${Number(loadedDate.slice(0, 4)) + 1}${loadedDate.slice(4)}`;
      await t(page, 'edit-date').fill(nextYear);
      await t(page, 'edit-save').click();
      await t(page, 'edit-error').filter({ hasText: 'تاريخ البيع لا يمكن أن يكون في المستقبل' }).waitFor();
      await t(page, 'edit-date').fill(loadedDate);
      assert.equal((await edits(s)).length, 0, 'nothing sent by a refused edit');
      await s.screenshot(page, 'sale edit refused');

      // Another screen saves the sale first.
      const other = await s.newPage();
      await other.setViewportSize({ width: 1366, height: 900 });
      await openEdit(s, other, sale.id);
      await t(other, 'edit-qty-0').fill('3');
      await t(other, 'edit-qty-0').press('Tab');
      await t(other, 'edit-net').filter({ hasText: /^37\.50$/ }).waitFor();
      await t(other, 'edit-save').click();
      await other.waitForURL((u) => u.pathname === '/reports/daily-sales');

      await t(page, 'edit-qty-0').fill('1');
      await t(page, 'edit-qty-0').press('Tab');
      await t(page, 'edit-save').click();
      await t(page, 'edit-error').filter({ hasText: 'تعارض في النسخة' }).waitFor();
      const [first, second] = await edits(s);
      assert.equal(first.status, 200);
      assert.equal(second.status, 409);
      assert.equal(first.body.items[0].conversion_factor, sale.items[0].conversion_factor ?? 1, 'the factor goes back as loaded');
      const [now] = (await s.shop.control('GET', 'documents?collection=sales')).filter((d) => d.id === sale.id);
      assert.equal(now.items[0].quantity, '3');
      await s.screenshot(page, 'stale sale edit');
    },
  },
  {
    name: 'sale edit: a line moved to the pack unit merges with the pack line, another client says what moves, a bank account made on the spot pays it',
    async run(s) {
      const page = await managerTill(s);
      await scan(page, '6290000009001');
      await scan(page, '6290000009001');
      await scan(page, '6290000009018');
      // The pack's own code asks how many of each unit; one pack is offered.
      await page.keyboard.press('Enter');
      await t(page, 'posCartQty-1').waitFor();
      const sale = await sellCash(s, page, []);
      assert.equal(sale.items.length, 2);

      await openEdit(s, page, sale.id);
      await t(page, 'edit-unit-0').locator('option').nth(1).waitFor({ state: 'attached' });
      assert.deepEqual(await t(page, 'edit-unit-0').locator('option').allTextContents(), ['قطعة (1.50)', 'شدّة × 6 (8.00)']);
      await t(page, 'edit-unit-0').selectOption({ index: 1 });
      await page.locator('[data-testid="notice"]', { hasText: 'دُمج "ماء معدني ٥٠٠ مل" مع السطر المطابق بوحدة "شدّة"' }).waitFor();
      await t(page, 'edit-line-1').waitFor({ state: 'detached' });
      await t(page, 'edit-net').filter({ hasText: /^24\.00$/ }).waitFor();

      await t(page, 'edit-client').locator('option').nth(1).waitFor({ state: 'attached' });
      const name = (await t(page, 'edit-client').locator('option').nth(1).textContent()).trim();
      await t(page, 'edit-client').selectOption({ index: 1 });
      await t(page, 'edit-client-move').filter({ hasText: `من «زبون عام نقدي» ← إلى «${name}»` }).waitFor();
      await t(page, 'edit-client-move').filter({ hasText: 'دون تغيير رصيد الصندوق' }).waitFor();
      await t(page, 'edit-suggested-reason').click();
      await page.waitForFunction(() => document.querySelector('[data-testid="edit-reason"]')?.value === 'تصحيح اسم العميل');
      await t(page, 'edit-payment').selectOption('credit');
      await t(page, 'edit-client-move').filter({ hasText: 'فتنتقل الذمّة وكشف الحساب تلقائياً' }).waitFor();

      await t(page, 'edit-payment').selectOption('bank_transfer');
      await t(page, 'edit-new-bank-save').click();
      await page.locator('[data-testid="notice"]', { hasText: 'يرجى إدخال اسم الحساب البنكي أو المحفظة' }).waitFor();
      await t(page, 'edit-new-bank-name').fill('محفظة جوال');
      await t(page, 'edit-new-bank-save').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تم تعريف "محفظة جوال" وتعيينه لهذه الفاتورة' }).waitFor();
      const chosen = await t(page, 'edit-fund').evaluate((el) => ({ value: el.value, text: el.selectedOptions[0]?.textContent.trim() }));
      assert.equal(chosen.text, 'محفظة جوال');
      await s.screenshot(page, 'sale edit with a merged unit and a client move');
      await t(page, 'edit-save').click();
      await page.waitForURL((u) => u.pathname === '/reports/daily-sales');

      const funds = await s.shop.requests('/api/funds/', 'POST');
      const created = funds.find((r) => r.status === 201);
      assert.deepEqual([created.body.fund_name, created.body.fund_type, created.body.is_default, created.body.is_active], ['محفظة جوال', 'bank', false, true]);
      const [edit] = await edits(s);
      assert.equal(edit.status, 200);
      assert.equal(edit.body.payment_type, 'bank_transfer');
      assert.equal(String(edit.body.fund), chosen.value);
      assert.deepEqual(edit.body.items.map((i) => [i.product_unit, i.quantity, i.price, i.total_price]), [[9002, '3', '8.00', '24.00']]);
    },
  },
  {
    name: 'sale edit: a sale still in the outbox opens from the device',
    async run(s) {
      const page = await managerTill(s);
      // The server keeps refusing the sale for a while, so it stays queued on the device.
      await s.shop.rule({ path: '/api/sales/', method: 'POST', count: 1000, status: 503, body: { detail: 'busy' } });
      await scan(page, '6251001');
      await page.keyboard.press('F10');
      await t(page, 'cash-confirm').click();
      await t(page, 'last-sale-offline').waitFor();
      const id = await page.evaluate(() => new Promise((resolve, reject) => {
        const open = indexedDB.open('KestoWebAppDB');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const all = open.result.transaction('offlineQueue').objectStore('offlineQueue').getAll();
          all.onsuccess = () => resolve(all.result.find((j) => j.type === 'sale').id);
        };
      }));
      await page.evaluate((path) => { history.pushState(null, '', path); dispatchEvent(new PopStateEvent('popstate')); }, `/sales/offline-${id}/edit`);
      const secret = t(page, 'sensitive-secret');
      const line = t(page, 'edit-line-0');
      await Promise.race([secret.waitFor(), line.waitFor()]);
      if (await secret.count()) {
        await secret.fill('1111');
        await t(page, 'sensitive-confirm').click();
      }
      await line.filter({ hasText: 'شاي أخضر' }).waitFor();
      await t(page, 'edit-net').filter({ hasText: /^12\.50$/ }).waitFor();
    },
  },
  {
    name: 'sale edit: a mixed payment paid beyond the total puts the surplus on the client\'s account as a receipt, once its switch is on',
    async run(s) {
      const page = await managerTill(s);
      const sale = await sellCash(s, page, ['6251001']);

      await openEdit(s, page, sale.id);
      await t(page, 'edit-client').locator('option').nth(1).waitFor({ state: 'attached' });
      await t(page, 'edit-client').selectOption({ index: 1 });
      const client = await t(page, 'edit-client').inputValue();
      await t(page, 'edit-payment').selectOption('mixed');
      await t(page, 'edit-row-0').waitFor();
      await t(page, 'edit-row-add').click();
      await t(page, 'edit-row-method-1').selectOption('card');
      await t(page, 'edit-row-amount-1').fill('5');
      await t(page, 'edit-row-amount-1').press('Tab');
      await t(page, 'edit-surplus').waitFor();
      await t(page, 'edit-save').click();
      await t(page, 'edit-error').filter({ hasText: 'فعّل إضافة الزيادة لحساب العميل أو خفّض المبلغ المدفوع ليطابق صافي الفاتورة' }).waitFor();
      await t(page, 'edit-surplus-to-account').check();
      await s.screenshot(page, 'sale edit mixed with a surplus');
      await t(page, 'edit-save').click();
      // Online or kept on the device first by the shop's policy, the notice names the amount put on the account.
      await page.locator('[data-testid="notice"]', { hasText: /وإضافة 5\.00 إلى حساب العميل/ }).first().waitFor();
      await waitUntil('the receipt reaches the server', async () => (await s.shop.requests('/api/payments/', 'POST')).some((r) => r.status === 201));

      const [edit] = await edits(s);
      assert.equal(edit.body.payment_type, 'mixed');
      assert.equal(edit.body.fund, null);
      assert.deepEqual(edit.body.payments.map((p) => [p.payment_method, p.amount]), [['cash', '12.50']]);
      const receipts = (await s.shop.requests('/api/payments/', 'POST')).filter((r) => r.status === 201);
      assert.equal(receipts.length, 1);
      assert.equal(String(receipts[0].body.client), client);
      assert.deepEqual([receipts[0].body.transaction_type, receipts[0].body.payment_method, receipts[0].body.amount], ['receipt', 'card', '5.00']);
      assert.match(receipts[0].body.notes, /^فائض تعديل الفاتورة INV-\d{4}-\d{5} — دفعة على حساب الزبون$/);
    },
  },
  {
    name: 'sale edit: a changed unit takes the client\'s special price; products are added by search and by a unit barcode, a second scan adds one',
    async run(s) {
      const page = await managerTill(s);
      // A product with packs asks how many of each unit; one piece is offered.
      await scan(page, '6290000009001');
      await page.keyboard.press('Enter');
      await t(page, 'posCartQty-0').waitFor();
      const sale = await sellCash(s, page, []);

      await openEdit(s, page, sale.id);
      const option = t(page, 'edit-client').locator('option').nth(1);
      await option.waitFor({ state: 'attached' });
      const client = await option.getAttribute('value');
      await s.shop.control('POST', 'documents', { collection: 'client_prices', fields: { client: Number(client), product: sale.items[0].product, product_unit: 9002, price: '7.00' } });
      await t(page, 'edit-client').selectOption(client);
      await t(page, 'edit-unit-0').locator('option', { hasText: 'شدّة × 6 (7.00)' }).waitFor({ state: 'attached' });
      await t(page, 'edit-unit-0').selectOption({ index: 1 });
      await t(page, 'edit-net').filter({ hasText: /^7\.00$/ }).waitFor();

      await t(page, 'edit-search').fill('قهوة');
      await t(page, 'edit-search-hit-0').filter({ hasText: 'قهوة' }).click();
      await page.locator('[data-testid="notice"]', { hasText: 'تمت إضافة "قهوة" للفاتورة' }).waitFor();
      await t(page, 'edit-line-1').filter({ hasText: 'قهوة' }).waitFor();
      for (const round of [1, 2]) {
        await t(page, 'edit-search').fill('7004567');
        await t(page, 'edit-search').press('Enter');
        await t(page, 'edit-net').filter({ hasText: round === 1 ? /^279\.00$/ : /^529\.00$/ }).waitFor();
      }
      await page.locator('[data-testid="notice"]', { hasText: 'تمت إضافة "قهوة (كرتونة)" للفاتورة' }).first().waitFor();
      assert.equal(await t(page, 'edit-line-3').count(), 0, 'the second scan adds to the carton line');
      await s.screenshot(page, 'sale edit with added products');
      await t(page, 'edit-save').click();
      await page.waitForURL((u) => u.pathname === '/reports/daily-sales');
      const [edit] = await edits(s);
      assert.equal(edit.status, 200);
      assert.deepEqual(edit.body.items.map((i) => [i.product_unit, i.quantity, i.price, i.total_price]),
        [[9002, '1', '7.00', '7.00'], [null, '1', '22.00', '22.00'], [9001, '2', '250.00', '500.00']]);
    },
  },
];
