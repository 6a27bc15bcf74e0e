'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function shop(t) {
  const s = await startServer(t);
  const as = async (username) => {
    const { json } = await signIn(s.call, username);
    const headers = { Authorization: `Bearer ${json.access}` };
    return {
      get: (path) => s.call('GET', `/api/online-orders/${path}`, { headers }),
      send: (method, path, body = {}) => s.call(method, `/api/online-orders/${path}`, { body, headers }),
      raw: (method, path, body) => s.call(method, `/api/${path}`, { body, headers }),
    };
  };
  return { ...s, as };
}

const order = {
  customer_name: 'نور', primary_phone: '0599000001', delivery_address: 'الخليل', delivery_fee: '15', discount_amount: '0',
  items: [{ product: null, product_name: 'طرد خاص', quantity: 2, unit_price: '10.25' }, { product: null, product_name: 'كيس', quantity: 1, unit_price: '5' }],
};

test('an order goes through its states and its collection with an item rejected becomes a sale of the open shift', async (t) => {
  const s = await shop(t);
  const admin = await s.as('admin');
  const created = await admin.send('POST', 'orders/', order);
  assert.equal(created.status, 201);
  assert.deepEqual([created.json.status, created.json.subtotal, created.json.total_amount], ['pending', '25.50', '40.50']);
  const id = created.json.id;
  assert.equal((await admin.send('POST', `orders/${id}/postpone/`, {})).json.status, 'postponed');
  assert.equal((await admin.send('POST', `orders/${id}/mark-ready/`)).status, 400, 'only a pending order is packed');
  const assigned = await admin.send('POST', `orders/${id}/assign-driver/`, { driver_id: 1 });
  assert.deepEqual([assigned.json.status, assigned.json.driver_name], ['with_driver', 'أبو خليل السائق']);
  await admin.raw('POST', 'shifts/', { opening_float: '50' });
  const [first, second] = created.json.items;
  const sale = await admin.send('POST', `orders/${id}/convert-to-sale/`, {
    payment_type: 'cash', fund_id: 1, client_id: null, note: 'x', payments: [], delivered_items: [{ item_id: first.id, delivered_quantity: 2 }, { item_id: second.id, delivered_quantity: 0 }],
  });
  assert.equal(sale.status, 200);
  assert.match(sale.json.sale_serial, /^INV-/);
  assert.equal(sale.json.order.status, 'partially_delivered');
  const shift = (await admin.raw('GET', 'shifts/current/')).json.shift;
  assert.equal(Number(shift.totals.total_cash_sales), 35.5, '2 × 10.25 + the 15 delivery fee');
  assert.equal((await admin.send('POST', `orders/${id}/convert-to-sale/`, { payment_type: 'cash', delivered_items: [] })).status, 400, 'collected once');
});

test('a collection on account goes on the client\'s balance, and needs a client', async (t) => {
  const s = await shop(t);
  const admin = await s.as('admin');
  const id = (await admin.send('POST', 'orders/', order)).json.id;
  const balance = async () => Number((await admin.raw('GET', 'clients/1/')).json.balance);
  const before = await balance();
  const refused = await admin.send('POST', `orders/${id}/convert-to-sale/`, { payment_type: 'credit', fund_id: 1, client_id: null, delivered_items: [] });
  assert.deepEqual([refused.status, refused.json.error], [400, 'البيع الآجل يتطلب اختيار زبون.']);
  const sale = await admin.send('POST', `orders/${id}/convert-to-sale/`, { payment_type: 'credit', fund_id: null, client_id: 1, payments: [], delivered_items: [] });
  assert.equal(sale.status, 200);
  assert.equal(sale.json.order.payment_status_display, 'على حساب الزبون');
  assert.equal(await balance(), before + 40.5, 'the whole order with its delivery fee');
});

test('bad orders, a stopped driver and a missing permission are refused with their texts', async (t) => {
  const s = await shop(t);
  const admin = await s.as('admin');
  const blank = await admin.send('POST', 'orders/', { ...order, items: [{ product_name: ' ', quantity: 1, unit_price: '1' }] });
  assert.deepEqual(blank.json.items, ['الصنف 1 بلا اسم.']);
  assert.deepEqual((await admin.send('POST', 'orders/', { ...order, customer_name: '' })).json.customer_name, ['اسم العميل مطلوب.']);
  await admin.send('PUT', 'drivers/2/', { is_active: false });
  assert.equal((await admin.send('POST', 'orders/1/assign-driver/', { driver_id: 2 })).json.error, 'السائق غير موجود أو موقوف.');
  const kitchen = await s.as('kitchen');
  assert.equal((await kitchen.get('orders/')).status, 403);
  const lookup = (phone) => admin.get(`orders/customer-lookup/?phone=${phone}`).then((r) => r.json);
  assert.deepEqual(await lookup('059900'), { found: false });
  assert.equal((await lookup('0599000003')).customer_name, 'هالة ناصر');
});

test('the inbound webhook takes an order only with the shop\'s key', async (t) => {
  const s = await shop(t);
  const post = (key) => s.call('POST', '/api/online-orders/webhooks/inbound/', { body: order, headers: key ? { 'X-API-Key': key } : {} });
  assert.equal((await post(null)).status, 401);
  assert.equal((await post('key_wrong')).status, 401);
  const admin = await s.as('admin');
  const secret = (await admin.get('settings/')).json.webhook_secret_key;
  const ok = await post(secret);
  assert.equal(ok.status, 201);
  const board = (await admin.get('orders/')).json.results;
  assert.equal(board[0].order_code, ok.json.order_code);
  assert.equal(board[0].source_display, 'Webhook');
  assert.equal((await admin.get('notifications/')).json.results[0].direction, 'inbound');
});
