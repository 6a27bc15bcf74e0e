'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  return {
    get: (path) => s.call('GET', `/api/${path}`, { headers: auth }),
    send: (method, path, body) => s.call(method, `/api/${path}`, { body, headers: auth }),
  };
}

test('an employee\'s client account is opened once and lists with the clients', async (t) => {
  const { get, send } = await session(t);
  const active = (await get('hr/employees/?is_active=true')).json.results;
  assert.deepEqual(active.slice(0, 2).map((e) => [e.name, e.client]), [['خالد العامل', null], ['ريم المحاسبة', null]]);
  assert.ok(!active.some((e) => e.name === 'موظف سابق'));
  const first = await send('POST', 'hr/employees/1/link_client/', { create: true });
  assert.equal(first.status, 200);
  assert.equal(first.json.client_name, 'خالد العامل');
  const again = await send('POST', 'hr/employees/1/link_client/', { create: true });
  assert.equal(again.json.client, first.json.client);
  const clients = (await get('clients/')).json;
  const rows = Array.isArray(clients) ? clients : clients.results;
  assert.equal(rows.filter((c) => c.client_name === 'خالد العامل').length, 1);
  assert.equal((await send('POST', 'hr/employees/1/link_client/', {})).status, 400);
  assert.equal((await send('POST', 'hr/employees/99/link_client/', { create: true })).status, 404);
});

test('staff accounts carry the salary and what the member owes; the account is opened once', async (t) => {
  const { get, send } = await session(t);
  const staff = (await get('hr/pos-employees/')).json;
  // The salary is the monthly contract's; a daily or hourly one gives none. Advances still owed count.
  assert.deepEqual(staff.slice(0, 2).map((e) => [e.name, e.salary, e.advances_outstanding, e.client_id]), [['خالد العامل', '2600.00', '600.00', null], ['ريم المحاسبة', '3900.00', '0.00', null]]);
  assert.equal(staff.find((e) => e.name === 'سامر الكاشير').salary, null);
  const first = await send('POST', 'hr/pos-employees/1/account/', {});
  assert.equal(first.json.created, true);
  const again = await send('POST', 'hr/pos-employees/1/account/', {});
  assert.deepEqual([again.json.created, again.json.client.id], [false, first.json.client.id]);
  await send('POST', 'sales/', {
    client: first.json.client.id, amount: '40.00', discount: '0', rounding: '0.00', payment_type: 'credit',
    items: [{ product: 1, product_name: 'شاي أخضر', quantity: '4', price: '10.00', total_price: '40.00' }], payments: [{ method: 'credit', amount: '40.00', fund: null }],
  });
  assert.equal(Number((await get('hr/pos-employees/')).json[0].client_debt), 40);
  assert.equal((await send('POST', 'hr/pos-employees/3/account/', {})).status, 404);
});

test('a damage posted by its signed delta lowers the stock by that much', async (t) => {
  const { get, send } = await session(t);
  const before = Number((await get('products/2/')).json.stock_quantity);
  const r = await send('POST', 'inventory/movements/', { product: 2, movement_type: 'damage', quantity_delta: '-2.5', note: 'تسجيل تالف من نقطة البيع' });
  assert.equal(r.status, 201);
  assert.equal(Number((await get('products/2/')).json.stock_quantity), before - 2.5);
});

test('insurance companies come with their policies, and a sale on one raises its account by the company\'s share', async (t) => {
  const { get, send } = await session(t);
  const list = (await get('pharmacy/insurance-companies/?pagination=false')).json;
  assert.deepEqual(list.map((c) => [c.name, c.is_active, c.policies.length]), [['شركة التأمين الوطنية', true, 2], ['تأمين المستقبل', false, 0], ['ميدكير', true, 1]]);
  const sale = await send('POST', 'sales/', {
    client: 50, amount: '100.00', discount: '0', rounding: '0.00', payment_type: 'mixed', fund: 3, purchaser: 'سامي',
    items: [{ product: 1, product_name: 'شاي أخضر', quantity: '8', price: '12.50', total_price: '100.00' }],
    payments: [{ method: 'card', amount: '40.00', fund: 3 }, { method: 'credit', amount: '60.00', fund: null }],
    insurance_claim: { policy_id: 11, card_number: 'C-778', patient_share: '40.00' },
  });
  assert.equal(sale.status, 201);
  assert.equal(sale.json.insurance_claim.card_number, 'C-778');
  // The seeded account owes the 150.00 of its two open claims.
  assert.equal((await get('clients/50/')).json.balance, '210.00');
});
