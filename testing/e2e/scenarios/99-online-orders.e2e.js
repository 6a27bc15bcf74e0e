'use strict';

const assert = require('node:assert/strict');
const { waitUntil } = require('../harness/wait');
const { signIn } = require('../harness/screens');

// Delivery orders in web mode: the board, a new order with a customer
// look-up and a driver that cannot be assigned, a webhook order arriving live,
// and a collection with an item returned.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => t(page, 'notice').filter({ hasText: text }).first().waitFor();
const card = (page, code) => page.locator(`[data-testid="order-card"][data-code="${code}"]`);

async function board(s) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1500, height: 950 });
  await signIn(s, page, 'admin');
  await page.goto(s.url('/online-orders'));
  await t(page, 'order-card').first().waitFor();
  return page;
}

module.exports = [
  {
    name: 'online orders: a new order looks the customer up at the 7th digit, its driver fails to assign, a webhook order arrives live',
    timeoutMs: 90_000,
    async run(s) {
      const page = await board(s);
      await s.screenshot(page, 'board');
      await t(page, 'new-online-order').click();
      await t(page, 'create-phone').waitFor();
      await t(page, 'create-phone').pressSequentially('059900');
      await page.waitForTimeout(300);
      const lookups = () => s.shop.requests().then((log) => log.filter((r) => r.path.endsWith('orders/customer-lookup/')));
      assert.equal((await lookups()).length, 0, 'six digits look nothing up');
      await t(page, 'create-phone').pressSequentially('0003');
      await t(page, 'create-lookup').filter({ hasText: 'هالة ناصر' }).waitFor();
      await t(page, 'create-lookup-apply').click();
      await notice(page, 'تم استرجاع بيانات العميل (1 طلبات سابقة)');
      assert.equal(await t(page, 'create-address').inputValue(), 'الخليل — رأس الجورة');

      await t(page, 'create-custom').click();
      await t(page, 'create-save').click();
      await notice(page, 'يرجى ملء اسم الصنف المخصص في السلة');
      await t(page, 'line-name').first().fill('طرد هدايا');
      await t(page, 'line-price').first().fill('12.5');
      await t(page, 'line-qty').first().fill('2');
      await t(page, 'create-total').filter({ hasText: '40.00' }).waitFor();
      await t(page, 'create-driver').selectOption({ label: 'أبو خليل السائق' });
      await s.shop.rule({ path: '/api/online-orders/orders/*/assign-driver/', method: 'POST', count: 1, status: 500, body: { error: 'boom' } });
      await t(page, 'create-save').dblclick();
      await notice(page, 'لكن تعذّر إسناده للسائق — أسنده من لوحة الطلبات');
      await page.waitForURL((u) => u.pathname === '/online-orders');
      const created = (await s.shop.requests()).filter((r) => r.method === 'POST' && r.path === '/api/online-orders/orders/');
      assert.equal(created.length, 1, 'a double click makes one order');
      await card(page, 'ON-0008').waitFor();
      assert.match(await card(page, 'ON-0008').innerText(), /غير مسند/);

      // An outside tool posts an order with the shop's key: it reaches the board live with the alert.
      const reply = await fetch(`${s.shop.origin}/api/online-orders/webhooks/inbound/`, {
        method: 'POST', headers: { 'Content-Type': 'application/json', 'X-API-Key': 'key_demo0000000000000000000000000000000000' },
        body: JSON.stringify({ customer_name: 'طلب من الموقع', primary_phone: '0599888777', delivery_address: 'الخليل', delivery_fee: '10', items: [{ product_name: 'علبة حلويات', quantity: 1, unit_price: '30' }] }),
      });
      assert.equal(reply.status, 201);
      await t(page, 'order-arrival').waitFor();
      await card(page, 'ON-0009').waitFor();
      await s.screenshot(page, 'webhook order arrived');
    },
  },
  {
    name: 'online orders: an order with a driver is collected with one item returned and becomes a sale',
    timeoutMs: 90_000,
    async run(s) {
      const page = await board(s);
      const order = card(page, 'ON-0004');
      await order.locator('[data-testid="order-collect"]').click();
      await t(page, 'collection-dialog').waitFor();
      const before = await t(page, 'collection-amount').innerText();
      await t(page, 'collection-accept').nth(1).uncheck();
      await waitUntil('the amount follows the returned item', async () => (await t(page, 'collection-amount').innerText()) !== before);
      await s.screenshot(page, 'collection');
      await t(page, 'collection-confirm').click();
      await notice(page, 'تم تحصيل الطلب بنجاح وتوليد فاتورة مبيعات رقم INV-');
      await page.locator('[data-testid="board-column"][data-status="sold"] [data-code="ON-0004"]').waitFor();
      const sent = (await s.shop.requests()).find((r) => r.path.endsWith('/convert-to-sale/'));
      const body = typeof sent.body === 'string' ? JSON.parse(sent.body) : sent.body;
      assert.deepEqual(body.delivered_items.map((d) => d.delivered_quantity), [1, 0]);

      // The notification centre: the gateway token and the webhook secret are masked; the address names the page's origin.
      await t(page, 'tab-notifications').click();
      await t(page, 'notif-webhook-tab').click();
      assert.equal(await t(page, 'webhook-secret').getAttribute('type'), 'password');
      assert.equal((await t(page, 'webhook-address').innerText()).trim(), `${s.shop.origin}/api/online-orders/webhooks/inbound/`);
      await t(page, 'notif-settings-tab').click();
      assert.equal(await t(page, 'gateway-token').getAttribute('type'), 'password');
    },
  },
];
