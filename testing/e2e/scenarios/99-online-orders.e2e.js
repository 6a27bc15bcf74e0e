'use strict';

const assert = require('node:assert/strict');
const { waitUntil } = require('../harness/wait');
const { signIn } = require('../harness/screens');
const { hasValue } = require('../harness/fields');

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
      await hasValue(t(page, 'create-address'), 'الخليل — رأس الجورة');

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
  {
    name: 'online orders: a package made with its items and edited, a driver added and edited on their pages, an order collected on a client\'s account and shared to the chat',
    timeoutMs: 90_000,
    async run(s) {
      const page = await board(s);
      await t(page, 'tab-packages').click();
      await t(page, 'package-new').click();
      await page.waitForURL((u) => u.pathname === '/online-orders/packages/new');
      await t(page, 'package-save').click();
      await notice(page, 'الرجاء إدخال اسم الباقة');
      await t(page, 'package-name').fill('باقة الفطور');
      await t(page, 'package-price').fill('0');
      await t(page, 'package-save').click();
      await notice(page, 'الرجاء تحديد سعر إجمالي للباقة أكبر من صفر');
      await t(page, 'package-price').fill('22.50');
      for (let i = 0; i < 2; i++) {
        await t(page, 'package-search').fill('ح');
        await t(page, 'package-pick').nth(i).click();
        await t(page, 'package-item').nth(i).waitFor();
      }
      await t(page, 'package-item-qty').first().fill('3');
      await t(page, 'package-item-qty').first().dispatchEvent('change');
      await s.screenshot(page, 'package form');
      // Leaving with unsaved changes asks first; staying keeps them.
      await page.evaluate(() => history.back());
      await t(page, 'confirm-dialog').waitFor();
      await t(page, 'confirm-cancel').click();
      await t(page, 'confirm-dialog').waitFor({ state: 'detached' });
      assert.equal(await t(page, 'package-item').count(), 2, 'staying keeps the form');
      await t(page, 'package-save').dblclick();
      await notice(page, 'تم إنشاء ونشر الباقة "باقة الفطور" بنجاح');
      await page.waitForURL((u) => u.pathname === '/online-orders' && u.searchParams.get('tab') === 'packages');
      const made = (await s.shop.requests()).filter((r) => r.method === 'POST' && r.path === '/api/online-orders/bundles/');
      assert.equal(made.length, 1, 'a double click makes one package');
      const body = typeof made[0].body === 'string' ? JSON.parse(made[0].body) : made[0].body;
      assert.deepEqual([body.package_price, body.items.length, body.items[0].default_quantity], ['22.50', 2, 3]);

      const fresh = t(page, 'package-card').filter({ hasText: 'باقة الفطور' });
      await fresh.locator('[data-testid="package-edit"]').click();
      await t(page, 'package-item').nth(1).waitFor();
      await t(page, 'package-item-remove').nth(1).click();
      await waitUntil('one item left', async () => (await t(page, 'package-item').count()) === 1);
      await t(page, 'package-save').click();
      await notice(page, 'تم حفظ تعديلات الباقة "باقة الفطور" بنجاح');
      await t(page, 'package-card').filter({ hasText: 'باقة الفطور' }).filter({ hasText: '1 أصناف' }).waitFor();
      await page.goto(s.url('/online-orders/packages/999/edit'));
      await notice(page, 'لم يتم العثور على الباقة');

      await page.goto(s.url('/online-orders/drivers/new'));
      await t(page, 'driver-name').fill('سامر المندوب');
      await t(page, 'driver-save').click();
      await notice(page, 'الرجاء إدخال رقم الهاتف');
      await t(page, 'driver-phone').fill('0599123123');
      await t(page, 'driver-zone_coverage').fill('الخليل الشمالية');
      await t(page, 'driver-save').click();
      await notice(page, 'تم إضافة السائق "سامر المندوب" لأسطول المناديب بنجاح');
      const driverCard = t(page, 'driver-card').filter({ hasText: 'سامر المندوب' });
      await driverCard.locator('[data-testid="driver-edit"]').click();
      await page.waitForURL((u) => /\/online-orders\/drivers\/\d+\/edit$/.test(u.pathname));
      await waitUntil('the driver is loaded', async () => (await t(page, 'driver-phone').inputValue()) === '0599123123');
      await t(page, 'driver-vehicle_info').fill('دراجة نارية');
      await s.screenshot(page, 'driver form');
      await t(page, 'driver-save').click();
      await notice(page, 'تم حفظ بيانات السائق "سامر المندوب" بنجاح');
      await driverCard.filter({ hasText: 'دراجة نارية' }).waitFor();

      // A delivery on account: a client is required, and the sale names no fund.
      await page.goto(s.url('/online-orders'));
      await card(page, 'ON-0004').locator('[data-testid="order-collect"]').click();
      await t(page, 'collection-dialog').waitFor();
      await t(page, 'collection-method').selectOption('credit');
      await t(page, 'collection-confirm').click();
      await notice(page, 'البيع الآجل يتطلب اختيار زبون أولاً');
      await t(page, 'collection-client').selectOption({ index: 1 });
      await s.screenshot(page, 'collection on account');
      await t(page, 'collection-confirm').click();
      await notice(page, 'تم تحصيل الطلب بنجاح وتوليد فاتورة مبيعات رقم INV-');
      const sent = (await s.shop.requests()).find((r) => r.path.endsWith('/convert-to-sale/'));
      const collected = typeof sent.body === 'string' ? JSON.parse(sent.body) : sent.body;
      assert.equal(collected.payment_type, 'credit');
      assert.equal(collected.fund_id, null);
      assert.notEqual(collected.client_id, null);

      // With the internal chat on, the order goes to a room as its card.
      await s.shop.control('POST', 'seed-chat', {});
      await page.reload();
      await page.locator('[data-testid="board-column"][data-status="sold"] [data-code="ON-0004"] [data-testid="order-details-open"]').click();
      await t(page, 'order-details').filter({ hasText: 'على حساب الزبون' }).waitFor();
      await t(page, 'details-share').click();
      await t(page, 'chat-share').locator('[data-testid="share-card"]', { hasText: 'طلب ON-0004' }).waitFor();
      await s.screenshot(page, 'order shared to the chat');
    },
  },
];
