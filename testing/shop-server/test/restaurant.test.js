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
      get: (path) => s.call('GET', `/api/restaurant/${path}`, { headers }),
      send: (method, path, body = {}) => s.call(method, `/api/restaurant/${path}`, { body, headers }),
      raw: (method, path, body) => s.call(method, `/api/${path}`, { body, headers }),
    };
  };
  return { ...s, as };
}

test('a round goes from the waiter to the kitchen and the bill is settled once as a sale of the open shift', async (t) => {
  const s = await shop(t);
  const waiter = await s.as('waiter');
  const kitchen = await s.as('kitchen');
  const admin = await s.as('admin');

  const opened = await waiter.send('POST', 'orders/', { table: 1, guests_count: 2 });
  assert.equal(opened.status, 201);
  const id = opened.json.id;
  const coffee = (await admin.raw('GET', `products/?q=${encodeURIComponent('قهوة عربية وسط')}`)).json[0];
  const noSugar = await waiter.send('POST', `orders/${id}/items/`, { product: coffee.id, quantity: 1, modifier_ids: [] });
  assert.deepEqual([noSugar.status, noSugar.json.error], [400, 'يرجى اختيار 1 على الأقل من «السكر»']);
  const twoSugars = await waiter.send('POST', `orders/${id}/items/`, { product: coffee.id, quantity: 1, modifier_ids: [1, 3] });
  assert.equal(twoSugars.json.error, 'الحد الأقصى للخيارات في «السكر» هو 1');
  const added = await waiter.send('POST', `orders/${id}/items/`, { product: coffee.id, quantity: 3, modifier_ids: [2] });
  assert.equal(added.status, 201);
  assert.deepEqual(added.json.items.map((i) => [i.status, i.modifiers]), [['draft', ['وسط']]]);

  const sent = await waiter.send('POST', `orders/${id}/send-to-kitchen/`);
  assert.deepEqual(sent.json.tickets.map((k) => [k.station_name, k.round_number, k.table_label]), [['البار', 1, '1']]);
  assert.equal((await waiter.send('POST', `orders/${id}/send-to-kitchen/`)).status, 400, 'nothing new to send');
  const ticket = sent.json.tickets[0].id;
  assert.equal((await kitchen.send('POST', `tickets/${ticket}/ready/`)).status, 400, 'a new ticket is started before it is ready');
  await kitchen.send('POST', `tickets/${ticket}/start/`);
  await kitchen.send('POST', `tickets/${ticket}/ready/`);
  const ready = (await waiter.get(`orders/${id}/`)).json;
  assert.deepEqual(ready.items.map((i) => i.status), ['ready']);
  assert.equal((await s.as('waiter').then((w) => w.get('tables/'))).json.find((x) => x.id === 1).open_order.ready_count, 1);

  // Three coffees at the menu's price with the 10 % service charge.
  const unit = Number(coffee.sale_price);
  assert.equal(ready.subtotal, (unit * 3).toFixed(2));
  assert.equal(ready.total_amount, (Math.round(unit * 3 * 110) / 100).toFixed(2));

  assert.equal((await waiter.send('POST', `orders/${id}/settle/`, { payment_type: 'cash' })).status, 403);
  await admin.raw('POST', 'shifts/', { opening_float: '100' });
  const pay = { payment_type: 'cash', payments: [{ method: 'cash', amount: ready.total_amount, fund: 1 }], fund: 1 };
  const short = await admin.send('POST', `orders/${id}/settle/`, { ...pay, payments: [{ method: 'cash', amount: '1.00', fund: 1 }] });
  assert.equal(short.status, 400);
  const settled = await admin.send('POST', `orders/${id}/settle/`, pay);
  assert.equal(settled.status, 200);
  assert.equal(settled.json.sale.amount, ready.total_amount);
  assert.equal((await admin.send('POST', `orders/${id}/settle/`, pay)).json.error, 'أُقفل هذا الحساب من قبل.');
  const shift = (await admin.raw('GET', 'shifts/current/')).json.shift;
  assert.equal(Number(shift.totals.total_cash_sales), Number(ready.total_amount));
  assert.equal((await admin.get('tables/')).json.find((x) => x.id === 1).state, 'cleaning');
});

test('a prepared item is voided only with a manager\'s code when the shop asks one, and a bill on account goes on the client', async (t) => {
  const s = await shop(t);
  const admin = await s.as('admin');
  const kitchen = await s.as('kitchen');
  await admin.send('PUT', 'settings/', { require_manager_pin_for_void: true });
  const id = (await admin.send('POST', 'orders/', { table: 2, guests_count: 2 })).json.id;
  const coffee = (await admin.raw('GET', `products/?q=${encodeURIComponent('قهوة عربية وسط')}`)).json[0];
  await admin.send('POST', `orders/${id}/items/`, { product: coffee.id, quantity: 1, modifier_ids: [2] });
  await admin.send('POST', `orders/${id}/items/`, { product: coffee.id, quantity: 2, modifier_ids: [2] });
  const sent = await admin.send('POST', `orders/${id}/send-to-kitchen/`);
  const [first, second] = sent.json.order.items;
  // Still "sent": no code is asked.
  assert.equal((await admin.send('POST', `orders/${id}/void-item/`, { item: first.id, reason: 'خطأ' })).status, 200);
  await kitchen.send('POST', `tickets/${sent.json.tickets[0].id}/start/`);
  const voidIt = (body) => admin.send('POST', `orders/${id}/void-item/`, { item: second.id, reason: 'تأخر', ...body });
  assert.deepEqual((await voidIt({})).json, { error: 'إلغاء بندٍ حُضّر يحتاج رمز مدير.' });
  const wrong = await voidIt({ manager_pin: '2222' });
  assert.deepEqual([wrong.status, wrong.json.error], [403, 'رمز المدير غير صحيح.'], "the cashier's code is not a manager's");
  const done = await voidIt({ manager_pin: '1111' });
  assert.deepEqual(done.json.items.map((i) => i.status), ['void', 'void']);

  await admin.send('POST', `orders/${id}/items/`, { product: coffee.id, quantity: 1, modifier_ids: [2] });
  const bill = (await admin.get(`orders/${id}/`)).json;
  await admin.raw('POST', 'shifts/', { opening_float: '100' });
  const balance = async () => Number((await admin.raw('GET', 'clients/1/')).json.balance);
  const before = await balance();
  assert.equal((await admin.send('POST', `orders/${id}/settle/`, { payment_type: 'credit', client: null })).json.error, 'البيع الآجل يتطلب اختيار زبون أولاً');
  const settled = await admin.send('POST', `orders/${id}/settle/`, {
    payment_type: 'credit', client: 1, fund: null, payments: [{ method: 'credit', amount: bill.total_amount, fund: null }], purchaser: 'أبو سامي',
  });
  assert.equal(settled.status, 200);
  assert.equal(settled.json.sale.purchaser, 'أبو سامي');
  assert.equal(await balance(), before + Number(bill.total_amount));
});

test('another waiter\'s order, a missing permission and unsafe changes are refused with their texts', async (t) => {
  const s = await shop(t);
  const waiter = await s.as('waiter');
  const admin = await s.as('admin');
  const cashier = await s.as('cashier');
  const mine = (await admin.send('POST', 'orders/', { table: 2, guests_count: 1 })).json;
  const refused = await waiter.send('PATCH', `orders/${mine.id}/`, { guests_count: 4 });
  assert.deepEqual([refused.status, refused.json.detail], [403, 'هذه الطاولة يعمل عليها سامر الإداري']);
  assert.equal((await cashier.send('POST', 'orders/', { table: 4 })).status, 403);
  assert.equal((await cashier.get('tickets/')).json.detail, 'ليس لديك صلاحية للقيام بهذا الإجراء.');

  const area = await admin.send('DELETE', 'areas/1/');
  assert.deepEqual([area.status, area.json.error], [400, 'في «الصالة الرئيسية» 6 طاولة — انقلها أو احذفها أوّلاً.']);
  assert.equal((await admin.send('POST', 'tables/', { label: ' ', area: 1 })).json.label[0], 'رقم الطاولة مطلوب.');
  assert.equal((await admin.send('POST', 'orders/', { table: 9 })).json.error, 'هذه الطاولة خارج الخدمة');
  // The seeded order has a round in the kitchen: cancelling it needs the right to void.
  const seeded = (await waiter.get('orders/my/')).json.results[0];
  assert.equal((await waiter.send('DELETE', `orders/${seeded.id}/`, { reason: 'غادروا' })).status, 403);
  assert.equal((await waiter.send('POST', `orders/${seeded.id}/settle/`, {})).status, 403);
  const zero = await admin.send('POST', `orders/${mine.id}/settle/`, { payment_type: 'cash' });
  assert.equal(zero.json.error, 'لا يمكن إقفال حسابٍ بقيمة صفر — راجع البنود أو الخصم');
});

test('a guest orders from the table\'s QR token without signing in and a waiter accepts it onto the table', async (t) => {
  const s = await shop(t);
  const menu = await s.call('GET', '/api/restaurant/public/menu/demo-table-4/');
  assert.equal(menu.status, 200);
  assert.deepEqual(menu.json.table, { area_name: 'الصالة الرئيسية', label: '4' });
  assert.equal((await s.call('GET', '/api/restaurant/public/menu/nope/')).status, 404);
  const dish = menu.json.items[0];
  const bad = await s.call('POST', '/api/restaurant/public/order/demo-table-4/', { body: { items: [{ product: 1, quantity: 1 }] } });
  assert.equal(bad.json.error, 'في الطلب صنفٌ غير صالح.', 'only dishes on the menu');
  const sent = await s.call('POST', '/api/restaurant/public/order/demo-table-4/', { body: { items: [{ product: dish.id, quantity: 2 }], guest_name: 'ريم' } });
  assert.deepEqual([sent.status, sent.json.message], [201, 'وصل طلبك']);

  const waiter = await s.as('waiter');
  const waiting = (await waiter.get('self-orders/')).json;
  const request = waiting.find((r) => r.table_label === '4');
  const accepted = await waiter.send('POST', `self-orders/${request.id}/accept/`);
  assert.equal(accepted.json.table, 4);
  assert.deepEqual(accepted.json.order.items.map((i) => [i.product, i.quantity, i.status]), [[dish.id, 2, 'draft']]);
  assert.equal((await waiter.send('POST', `self-orders/${request.id}/accept/`)).status, 400);
});
