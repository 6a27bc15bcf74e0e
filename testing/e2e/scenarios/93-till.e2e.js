'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { chooseTillClient, openTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');
const { scan } = require('../harness/scanner');
const { hasValue } = require('../harness/fields');

// The till in web mode against the fake shop: scanning, paying, and the sale
// reaching the server exactly once.

const total = (page) => page.locator('[data-testid="till-total"]').textContent();
const totalIs = (page, value) => page.locator('[data-testid="till-total"]', { hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();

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
      await page.locator('[data-testid="catalog-search"]').focus();
      await scan(page, '6251001');
      await page.locator('[data-testid="posCartQty-0"]').waitFor();
      await waitUntil('two scans merge into one line', async () => (await page.locator('[data-testid="posCartQty-0"]').inputValue()) === '2');
      await hasValue(page.locator('[data-testid="catalog-search"]'), '', 'the code is not left in the search box');
      // A leading-zero barcode and a weight label (item 42, 0.750 kg at 32.00).
      await scan(page, '123');
      await scan(page, '2000042007509');
      await page.locator('[data-testid="last-code"]', { hasText: 'تم مسح ميزان: جبنة نابلسية' }).waitFor();
      await scan(page, '0106291234567890172001011');
      await page.locator('[data-testid="last-code"]', { hasText: 'لا يمكن بيع عبوة منتهية الصلاحية: دواء مسكن للألم (انتهت 2020-01-01)' }).waitFor();
      assert.equal(await page.locator('[data-testid="cart-lines"] [role="row"][data-row]').count(), 3);
      // 25.00 + 4.50 + 24.00
      await totalIs(page, '53.50');
      await s.screenshot(page, 'cart after scans');

      await page.locator('[data-testid="pay-cash"]').click();
      const received = page.locator('[data-testid="cash-received"]');
      await received.fill('١٠٠');
      await page.locator('[data-testid="cash-change"]', { hasText: '46.50' }).waitFor();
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
      await totalIs(page, '0.00');
    },
  },
  {
    name: 'till: a client price, card 93.00 of 98.00 with 5.00 on the account; a double click sends one sale',
    async run(s) {
      const page = await openTill(s);
      await chooseTillClient(page, 'أحمد الخليلي');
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
      await page.locator('[data-testid="catalog-search"]').focus();
      await scan(page, '6251002');
      await scan(page, '6251002');
      await scan(page, '6251002');
      await totalIs(page, '98.00');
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
      await page.locator('[data-testid="product-card"]').first().waitFor();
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
  {
    name: 'till: a dinar shop keeps three decimals: 10.125 by card is one line of 10.125',
    async run(s) {
      const page = await openTill(s, 'admin', { origin: s.url('').replace('127.0.0.1', 'localhost') });
      await scan(page, '6251004');
      await waitUntil('the dinar total', async () => (await total(page)) === '10.125');
      await page.locator('[data-testid="pay-card"]').click();
      await page.locator('[data-testid="bank-confirm"]').click();
      await serverNumber(page);
      const [post] = await s.shop.requests('/api/sales/', 'POST');
      assert.equal(post.host.split(':')[0], 'localhost');
      assert.equal(post.body.amount, '10.125');
      assert.deepEqual(post.body.items.map((i) => [i.price, i.total_price]), [['10.125', '10.125']]);
      assert.deepEqual(noIds(post.body.payments).map((p) => [p.method, p.amount]), [['card', '10.125']]);
    },
  },
  {
    name: 'till: weight by amount; mixed with a dollar tender and the surplus returned by transfer',
    async run(s) {
      const page = await openTill(s);
      await page.locator('[data-testid="catalog-search"]').fill('لحمة');
      await page.locator('[data-testid="catalog-grid"][data-query="لحمة"]').waitFor();
      await page.locator('[data-testid="product-card"]', { hasText: 'لحمة عجل' }).click();
      await page.locator('[data-testid="amount-mode"]').click();
      await page.locator('[data-testid="weight-amount"]').fill('10');
      await page.locator('[data-testid="weight-suggested"]', { hasText: '0.154' }).waitFor();
      await s.screenshot(page, 'weight dialog');
      await page.locator('[data-testid="weight-confirm"]').click();
      await waitUntil('the amount asked', async () => (await total(page)) === '10.00');
      await scan(page, '6251003');
      await scan(page, '6251003');
      await totalIs(page, '46.00');
      await page.locator('[data-testid="pay-mixed"]').click();
      await waitUntil('half in cash', async () => (await page.locator('[data-testid="mixed-cash"]').inputValue()) === '23.00');
      await page.locator('[data-testid="mixed-transfer"]').fill('');
      await page.locator('[data-testid="mixed-card"]').fill('5');
      await page.locator('[data-testid="mixed-foreign-amount"]').fill('10');
      await page.locator('[data-testid="mixed-foreign-base"]', { hasText: '36.50' }).waitFor();
      await page.locator('[data-testid="mixed-surplus"]', { hasText: '18.50' }).waitFor();
      await page.locator('[data-testid="mixed-return-reference"]').fill('R-9');
      await s.screenshot(page, 'mixed dialog');
      await page.locator('[data-testid="mixed-confirm"]').click();
      await serverNumber(page);
      const [post] = await s.shop.requests('/api/sales/', 'POST');
      assert.deepEqual(post.body.items[0], { ...post.body.items[0], product_name: 'لحمة عجل', quantity: '0.154', total_price: '10.01' });
      assert.equal(post.body.rounding, '-0.01');
      assert.equal(post.body.amount, '46.00');
      assert.deepEqual(noIds(post.body.payments), [
        { method: 'cash', amount: '23.00', fund: 1, return_amount: '18.50', return_method: 'bank_transfer', return_fund: 3, reference_number: 'R-9' },
        { method: 'cash', amount: '36.50', fund: 2, payment_currency: 'USD', foreign_amount: '10', exchange_rate: '3.65', base_amount: '36.50' },
        { method: 'card', amount: '5.00', fund: 3 },
      ]);
    },
  },
  {
    name: 'till: an answer lost after the server booked the sale leaves one sale; two tabs offline never share a number',
    async run(s) {
      const page = await openTill(s);
      await s.shop.rule({ path: '/api/sales/', method: 'POST', count: 1, action: 'drop_after_commit' });
      await scan(page, '6251002');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await serverNumber(page);
      assert.equal((await sales(s)).length, 1, 'one sale at the server');
      const posts = await salePosts(s);
      assert.ok(posts.length >= 2 && new Set(posts.map((p) => p.mutation_id)).size === 1, 'the retry carries the same mutation id');

      const other = await s.context.newPage();
      await other.setViewportSize({ width: 1366, height: 900 });
      await other.goto(s.url('/'));
      await other.locator('[data-testid="product-card"]').first().waitFor();
      await s.shop.setOffline('api');
      const numbers = [];
      for (const p of [page, other, page, other]) {
        await p.bringToFront();
        const pill = p.locator('[data-testid="last-sale-number"]');
        const before = (await pill.count()) ? await pill.textContent() : '';
        await p.locator('[data-testid="catalog-search"]').focus();
        await scan(p, '6251001');
        await p.locator('[data-testid="pay-cash"]').click();
        await p.locator('[data-testid="cash-confirm"]').click();
        await waitUntil('the new sale\'s number', async () => (await pill.count()) && (await pill.textContent()) !== before);
        numbers.push(await pill.textContent());
      }
      assert.equal(new Set(numbers).size, 4, numbers.join(' '));
      await s.shop.setOffline(false);
    },
    timeoutMs: 90_000,
  },
  {
    name: 'till: a shop that requires shifts asks for one before the first payment, and the sale names it',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/'));
      const gate = page.locator('[data-testid="open-float"]');
      await gate.waitFor();
      await s.screenshot(page, 'shift gate');
      await page.keyboard.press('Escape');
      await page.locator('[data-testid="product-card"]').first().waitFor();
      assert.equal(await gate.count(), 1, 'the gate is not dismissed by Escape');
      await page.locator('[data-testid="open-shift-dialog"] [data-testid="dialog-close"]').click();
      await gate.waitFor({ state: 'detached' });
      await scan(page, '6251002');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'يرجى فتح وردية أولاً للمتابعة' }).waitFor();
      await gate.fill('100');
      await page.locator('[data-testid="open-submit"]').click();
      await gate.waitFor({ state: 'detached' });
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await serverNumber(page);
      const shifts = await s.shop.control('GET', 'documents?collection=shifts');
      const mine = shifts.find((x) => x.status === 'open' && x.user === 1);
      const [post] = await salePosts(s);
      assert.equal(String(post.body.shift), String(mine.id));
    },
  },
  {
    name: 'till: a discount preset and the round-down, then credit past the debt limit after the cashier confirms it',
    async run(s) {
      const page = await openTill(s);
      await chooseTillClient(page, 'سارة النابلسي');
      for (let i = 0; i < 6; i++) await scan(page, '6251003');
      await waitUntil('six bags of rice', async () => (await total(page)) === '108.00');
      await page.locator('[data-testid="till-discount-button"]').click();
      await page.locator('[data-testid="discount-5"]').click();
      await waitUntil('the 5 % preset', async () => (await page.locator('[data-testid="discount-value"]').inputValue()) === '5.40');
      await s.screenshot(page, 'discount dialog');
      await page.locator('[data-testid="discount-apply"]').click();
      await waitUntil('the discounted total', async () => (await total(page)) === '102.60');
      // The demo shop rounds to half a shekel.
      await page.locator('[data-testid="till-round-down"]').click();
      await waitUntil('the rounded total', async () => (await total(page)) === '102.50');
      await page.locator('[data-testid="pay-credit"]').click();
      // 150.00 owed, limit 200.00.
      await page.locator('[data-testid="debt-projected"]', { hasText: '252.50' }).waitFor();
      await page.locator('[data-testid="debt-excess"]', { hasText: '52.50' }).waitFor();
      await s.screenshot(page, 'debt limit');
      await page.locator('[data-testid="debt-continue"]').click();
      await serverNumber(page);
      const [post] = await salePosts(s);
      assert.deepEqual([post.body.client, post.body.amount, post.body.discount, post.body.rounding, post.body.payment_type, post.body.fund],
        [2, '102.50', '5.40', '-0.10', 'credit', null]);
      assert.deepEqual(noIds(post.body.payments), [{ method: 'credit', amount: '102.50', fund: null }]);
      await page.locator('[data-testid="till-client-balance"]', { hasText: '252.50' }).waitFor();
    },
  },
];
