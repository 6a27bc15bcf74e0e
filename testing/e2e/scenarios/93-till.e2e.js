'use strict';

const assert = require('node:assert/strict');
const { fillLogin, signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// The till in web mode against the fake shop: scanning, paying, and the sale
// reaching the server exactly once.

async function openTill(s, user = 'cashier', { page: given, origin } = {}) {
  const page = given ?? (await s.newPage());
  await page.setViewportSize({ width: 1366, height: 900 });
  if (origin) {
    await page.goto(`${origin}/login`);
    await page.locator('[data-testid="login-username"]').waitFor();
    await fillLogin(page, user, 'branch1234');
    await page.waitForURL((url) => url.pathname !== '/login');
  } else {
    await signIn(s, page, user);
  }
  await page.goto(origin ? `${origin}/` : s.url('/'));
  await page.locator('[data-testid="till"]').waitFor();
  await page.locator('[data-testid="till-products"] [data-testid="product-card"]').first().waitFor();
  return page;
}

/**
 * A scanner: the code's keys 8 ms apart by their own time stamps, then
 * Enter, however long the page takes over each of them (the machine may be
 * busy; a real scanner's keys carry the time they were sent).
 */
async function scan(page, code) {
  page.cdp ??= await page.context().newCDPSession(page);
  const start = Date.now() / 1000;
  const keys = [...code].map((c) => ({ key: c, text: c, code: /\d/.test(c) ? `Digit${c}` : `Key${c.toUpperCase()}`, windowsVirtualKeyCode: c.toUpperCase().charCodeAt(0) }));
  keys.push({ key: 'Enter', text: '\r', code: 'Enter', windowsVirtualKeyCode: 13 });
  for (const [i, k] of keys.entries()) {
    const timestamp = start + i * 0.008;
    await page.cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', timestamp, ...k });
    await page.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', timestamp, key: k.key, code: k.code, windowsVirtualKeyCode: k.windowsVirtualKeyCode });
  }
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
    name: 'till: a client price, card 93.00 of 98.00 with 5.00 on the account; a double click sends one sale',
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
      await page.locator('[data-testid="till-products"] [data-testid="product-card"]').first().waitFor();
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
      await page.locator('[data-testid="till-search"]').fill('لحمة');
      await page.locator('[data-testid="till-products"] [data-testid="product-card"]').nth(1).waitFor({ state: 'detached' });
      await page.locator('[data-testid="till-products"] [data-testid="product-card"]', { hasText: 'لحمة عجل' }).click();
      await page.locator('[data-testid="amount-mode"]').click();
      await page.locator('[data-testid="weight-amount"]').fill('10');
      await page.locator('[data-testid="weight-suggested"]', { hasText: '0.154' }).waitFor();
      await s.screenshot(page, 'weight dialog');
      await page.locator('[data-testid="weight-confirm"]').click();
      await waitUntil('the amount asked', async () => (await total(page)) === '10.00');
      await scan(page, '6251003');
      await scan(page, '6251003');
      assert.equal(await total(page), '46.00');
      await page.locator('[data-testid="pay-mixed"]').click();
      assert.equal(await page.locator('[data-testid="mixed-cash"]').inputValue(), '23.00');
      await page.locator('[data-testid="mixed-transfer"]').fill('');
      await page.locator('[data-testid="mixed-card"]').fill('5');
      await page.locator('[data-testid="mixed-foreign-amount"]').fill('10');
      await page.locator('[data-testid="mixed-foreign-base"]', { hasText: '36.50' }).waitFor();
      assert.equal(await page.locator('[data-testid="mixed-surplus"]').textContent(), '18.50');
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
      await other.locator('[data-testid="till-products"] [data-testid="product-card"]').first().waitFor();
      await s.shop.setOffline('api');
      const numbers = [];
      for (const p of [page, other, page, other]) {
        await p.bringToFront();
        const pill = p.locator('[data-testid="last-sale-number"]');
        const before = (await pill.count()) ? await pill.textContent() : '';
        await p.locator('[data-testid="till-search"]').focus();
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
];
