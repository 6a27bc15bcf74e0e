'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// The till in web mode against the fake shop: scanning, paying, and the sale
// reaching the server exactly once.

async function openTill(s, user = 'cashier') {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, user);
  await page.goto(s.url('/'));
  await page.locator('[data-testid="till"]').waitFor();
  await page.locator('[data-testid="till-products"] button').first().waitFor();
  return page;
}

/** A scanner: the code's keys a few milliseconds apart, then Enter. */
async function scan(page, code) {
  await page.keyboard.type(code, { delay: 5 });
  await page.keyboard.press('Enter');
}

const total = (page) => page.locator('[data-testid="till-total"]').textContent();
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).last();

const noIds = (lines) => lines.map(({ id: _id, ...rest }) => rest);
/** The pill shows the server's number once the outbox has sent the sale. */
const serverNumber = (page) => page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
const sales = (s) => s.shop.control('GET', 'documents?collection=sales');
const salePosts = (s) => s.shop.requests('/api/sales/', 'POST');

module.exports = [
  {
    name: 'till: scans in and outside the search box, a scale label and an expired pack; cash with change',
    async run(s) {
      const page = await openTill(s);
      await s.screenshot(page, 'empty till');
      // Outside the search box, then inside it: each code resolves once.
      await page.locator('[data-testid="till-total"]').click();
      await scan(page, '6251001');
      await page.locator('[data-testid="till-search"]').focus();
      await scan(page, '6251001');
      await page.locator('[data-testid="posCartQty-0"]').waitFor();
      await waitUntil('two scans merge into one line', async () => (await page.locator('[data-testid="posCartQty-0"]').inputValue()) === '2');
      assert.equal(await page.locator('[data-testid="till-search"]').inputValue(), '', 'the code is not left in the search box');
      // A leading-zero barcode and a weight label (item 42, 0.750 kg at 32.00).
      await scan(page, '123');
      await scan(page, '2000042007509');
      await notice(page, 'تم مسح ميزان: جبنة نابلسية').waitFor();
      await scan(page, '0106291234567890172001011');
      await notice(page, 'لا يمكن بيع عبوة منتهية الصلاحية').waitFor();
      assert.equal(await page.locator('[data-testid="cart-lines"] [role="row"][data-row]').count(), 3);
      // 25.00 + 4.50 + 24.00
      assert.equal(await total(page), '53.50');
      await s.screenshot(page, 'cart after scans');

      await page.locator('[data-testid="pay-cash"]').click();
      const received = page.locator('[data-testid="cash-received"]');
      await received.fill('١٠٠');
      assert.equal(await page.locator('[data-testid="cash-change"]').textContent(), '46.50');
      await s.screenshot(page, 'cash dialog');
      await page.locator('[data-testid="cash-confirm"]').click();
      await page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-00001$/ }).waitFor();
      await s.screenshot(page, 'completed sale');
      const posts = await salePosts(s);
      assert.equal(posts.length, 1);
      const body = posts[0].body;
      assert.deepEqual(Object.keys(body).slice(0, 9), ['client', 'amount', 'discount', 'rounding', 'payment_type', 'fund', 'note', 'internal_note', 'purchaser']);
      assert.equal(body.amount, '53.50');
      assert.deepEqual(body.items.map((i) => [i.product_name, i.quantity, i.total_price]),
        [['شاي أخضر', '2', '25.00'], ['حليب طازج', '1', '4.50'], ['جبنة نابلسية', '0.75', '24.00']]);
      assert.deepEqual(noIds(body.payments), [{ method: 'cash', amount: '53.50', fund: 1 }]);
      assert.equal(await total(page), '0.00');
    },
  },
  {
    name: 'till: a client's price, card 93.00 of 98.00 with 5.00 on the account; a double click sends one sale',
    async run(s) {
      const page = await openTill(s);
      await page.locator('[data-testid="till-client"]').selectOption('1');
      await scan(page, '6251003');
      await scan(page, '6251003');
      await scan(page, '6251001');
      await scan(page, '6251001');
      await scan(page, '6251001');
      await scan(page, '6251001');
      // 2 × 18.00 + 4 × 11.00 (the client's price for the tea)
      await waitUntil('the client price applies', async () => (await total(page)) === '80.00');
      await scan(page, '6251002');
      await scan(page, '6251002');
      await scan(page, '6251002');
      await waitUntil('the total', async () => (await total(page)) === '98.00');
      await scan(page, '6251002');
      await page.locator('[data-testid="remove-line-2"]').click();
      await page.locator('[data-testid="till-search"]').focus();
      await scan(page, '6251002');
      await scan(page, '6251002');
      await scan(page, '6251002');
      assert.equal(await total(page), '98.00');
      await page.locator('[data-testid="pay-card"]').click();
      await page.locator('[data-testid="bank-paid"]').fill('93');
      await page.locator('[data-testid="bank-reference"]').fill('A-77');
      await s.screenshot(page, 'card dialog');
      await page.locator('[data-testid="bank-confirm"]').dblclick();
      await serverNumber(page);
      const posts = await salePosts(s);
      assert.equal(posts.length, 1, 'one request for a double click');
      assert.deepEqual(noIds(posts[0].body.payments), [
        { method: 'card', fund: 3, reference_number: 'A-77', card_type: 'visa', amount: '93.00' },
        { method: 'credit', amount: '5.00', fund: null },
      ]);
      assert.equal(posts[0].body.payment_type, 'mixed');
      assert.equal(posts[0].body.fund, null);
    },
  },
  {
    name: 'till: offline sale keeps its local number, survives a reload and reaches the server once',
    async run(s) {
      const page = await openTill(s);
      await s.shop.setOffline('api');
      await scan(page, '6251001');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await page.locator('[data-testid="last-sale-offline"]').waitFor();
      const number = await page.locator('[data-testid="last-sale-number"]').textContent();
      assert.match(number, /^INV-\d{4}-[A-Z0-9]{4}-000001$/);
      await s.screenshot(page, 'offline sale');
      await page.reload();
      await page.locator('[data-testid="till"]').waitFor();
      await page.locator('[data-testid="till-products"] button').first().waitFor();
      await scan(page, '6251002');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await page.locator('[data-testid="last-sale-number"]', { hasText: /-000002$/ }).waitFor();
      await s.shop.setOffline(false);
      await waitUntil('both sales reach the server', async () => (await salePosts(s)).filter((r) => r.status === 201).length === 2, { timeoutMs: 45_000 });
      const kept = await sales(s);
      assert.equal(kept.length, 2);
      assert.deepEqual(kept.map((x) => x.local_receipt_number).sort(), [number, number.replace(/1$/, '2')]);
    },
    timeoutMs: 90_000,
  },
];
