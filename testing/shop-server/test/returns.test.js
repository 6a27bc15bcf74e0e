'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  const get = (path) => s.call('GET', `/api/${path}`, { headers: auth });
  const send = (method, path, body, extra = {}) => s.call(method, `/api/${path}`, { body, headers: { ...auth, ...extra } });
  return { s, get, send };
}

// Two cartons of 12 (tea, 12.00 a carton) and one bottle of oil to client 1, on credit.
const cartonSale = {
  client: 1, amount: '34.125', discount: '0', rounding: '0', payment_type: 'credit', fund: null, client_uuid: 'sale-u-1',
  items: [
    { id: 'line-tea', product: 1, product_name: 'شاي أخضر', product_unit: 9, unit_name: 'كرتونة', conversion_factor: 12, quantity: '2', price: '12.000', total_price: '24.000' },
    { id: 'line-oil', product: 4, product_name: 'زيت زيتون ١ لتر', quantity: '1', price: '10.125', total_price: '10.125' },
  ],
  payments: [{ method: 'credit', amount: '34.125' }],
};
const piece = (quantity, price = '1.00') => ({ sale_item: 'line-tea', product: 1, unit_name: 'حبة', conversion_factor: 1, quantity, price, total_price: String(Number(price) * Number(quantity)) });
const ret = (items, over = {}) => ({ sale: null, sale_client_uuid: 'sale-u-1', client: 1, refund_method: 'credit', fund: null, reason: 'بضاعة تالفة', items, ...over });

test('a return is checked against what is left of each sale line, in base units, and edits count their own quantity back', async (t) => {
  const { get, send } = await session(t);
  const sale = (await send('POST', 'sales/', cartonSale)).json;
  const first = await send('POST', 'sales/returns/', ret([piece('5')]), { 'X-Offline-Mutation-Id': 'r-1' });
  assert.equal(first.status, 201);
  assert.match(first.json.return_serial, /^RET-\d{4}-\d{5}$/);
  assert.equal(first.json.sale, sale.id, 'the sale named by its client uuid is linked by its server id');
  assert.equal(first.json.total_amount, '5.00');
  const invoices = (await get('sales/returns/client-invoices/?client=1')).json;
  const tea = invoices.results[0].items.find((i) => i.id === 'line-tea');
  assert.deepEqual([invoices.results[0].return_status, tea.returned_quantity, tea.remaining_quantity], ['partial', '0.417', '1.583']);
  const cases = [
    ['20 pieces where 19 are left', [piece('20')], 400],
    ['two cartons where 1.583 are left', [{ ...piece('2', '12'), unit_name: 'كرتونة', conversion_factor: 12 }], 400],
    ['a price above what was paid', [piece('1', '1.01')], 400],
    ['a negative price', [piece('1', '-1')], 400],
    ['a discount above the line', [{ ...piece('1'), discount: '2' }], 400],
    ['nineteen pieces', [piece('19')], 201],
  ];
  for (const [what, items, status] of cases) assert.equal((await send('POST', 'sales/returns/', ret(items))).status, status, what);
  // Editing the first return may use its own five pieces again, not more.
  assert.equal((await send('PUT', `sales/returns/${first.json.id}/`, ret([piece('6')]))).status, 400);
  const edited = await send('PUT', `sales/returns/${first.json.id}/`, ret([piece('5', '0.50')]));
  assert.equal(edited.status, 200);
  assert.equal(edited.json.total_amount, '2.50');
  const one = (await get(`sales/returns/${first.json.id}/?with_balance=1`)).json;
  assert.deepEqual([one.items[0].sale_item_sold, one.items[0].sale_item_conversion_factor, one.sale_serial ?? one.items[0].sale_serial], ['2', '12', sale.serial]);
  assert.equal(typeof one.client_balance, 'string');
  assert.equal((await get(`sales/returns/?sale=${sale.id}`)).json.length, 2);
});

test('an edited sale keeps its line ids, so what was returned of a line still counts against what is left of it', async (t) => {
  const { get, send } = await session(t);
  const sale = (await send('POST', 'sales/', cartonSale)).json;
  assert.equal((await send('POST', 'sales/returns/', ret([piece('5')]))).status, 201);
  const [tea, oil] = cartonSale.items;
  const cases = [
    ['sent with its ids', [{ ...tea, quantity: '1' }, oil]],
    ['sent without ids, as an older page does', [{ ...tea, id: undefined, quantity: '1' }, { ...oil, id: undefined }]],
  ];
  for (const [what, items] of cases) {
    const edited = await send('POST', `sales/${sale.id}/edit_sale/`, { items, amount: '22.125' });
    assert.equal(edited.status, 200, what);
    assert.deepEqual(edited.json.items.map((i) => i.id), ['line-tea', 'line-oil'], what);
    const left = (await get('sales/returns/client-invoices/?client=1')).json.results[0].items.find((i) => i.id === 'line-tea');
    assert.deepEqual([left.returned_quantity, left.remaining_quantity], ['0.417', '0.583'], what);
    assert.equal((await send('POST', 'sales/returns/', ret([piece('8')]))).status, 400, `${what}: 8 pieces where 7 are left`);
  }
  // A line added by the edit gets an id of its own.
  const added = await send('POST', `sales/${sale.id}/edit_sale/`, { items: [...cartonSale.items, { product: 2, quantity: '1', price: '3.00', total_price: '3.00' }] });
  assert.equal(typeof added.json.items[2].id, 'string');
  assert.ok(!['line-tea', 'line-oil'].includes(added.json.items[2].id));
});

test('money leaving a short fund is refused with the fund error, then goes through when the fund may go negative or is fed', async (t) => {
  const { get, send } = await session(t);
  // Paid in cash into the main fund; the refund leaves the empty bank fund.
  await send('POST', 'sales/', { ...cartonSale, client: null, payment_type: 'cash', fund: 1, payments: [{ method: 'cash', amount: '34.125', fund: 1 }] });
  const bank = async () => (await get('funds/')).json.find((f) => f.id === 3).balance;
  const cash = ret([piece('19')], { client: null, refund_method: 'bank', fund: 3 });
  const refused = await send('POST', 'sales/returns/', cash);
  assert.equal(refused.status, 400);
  assert.match(refused.json.fund[0], /غير كاف/);
  const fed = await send('POST', 'sales/returns/', { ...cash, items: [piece('1')], auto_feed: true });
  assert.equal(fed.status, 201);
  assert.equal((await bank()), '0.00', 'fed by the difference, so nothing is left below zero');
  await send('PATCH', 'funds/3/', { allow_negative_balance: true });
  const negative = await send('POST', 'sales/returns/', { ...cash, items: [piece('18')] });
  assert.equal(negative.status, 201);
  assert.equal((await bank()), '-18.00');
});

test('the client product history, the exchange link and a sale line tick', async (t) => {
  const { get, send } = await session(t);
  const sale = (await send('POST', 'sales/', cartonSale)).json;
  const history = (await get('sales/returns/client-product-history/?client=1&products=1,4&limit=20')).json.products;
  assert.deepEqual([history['1'].purchase_count, history['1'].last_refundable_base_price, history['4'].last_price], [1, '1.0000', '10.125']);
  const r = (await send('POST', 'sales/returns/', ret([piece('1')]))).json;
  const next = (await send('POST', 'sales/', { ...cartonSale, client_uuid: 'sale-u-2' })).json;
  assert.equal((await send('POST', `sales/returns/${r.id}/link-exchange/`, { sale: next.id })).json.exchange_sale, next.id);
  assert.equal((await send('POST', `sales/returns/${r.id}/link-exchange/`, { sale: 'nope' })).status, 400);
  const tick = await send('POST', `sales/${sale.id}/toggle-item-check/`, { item_id: 'line-oil', is_checked: true });
  assert.deepEqual(tick.json, { item_id: 'line-oil', is_checked: true });
});

test('key overrides: each user keeps their own, the shop layer needs settings.manage', async (t) => {
  const { get, send } = await session(t);
  assert.deepEqual((await get('auth/me/pos-shortcuts/')).json, { overrides: {} });
  await send('PUT', 'auth/me/pos-shortcuts/', { overrides: { 'tools.mute': ['Ctrl+KeyF'] } });
  assert.deepEqual((await get('auth/me/pos-shortcuts/')).json.overrides, { 'tools.mute': ['Ctrl+KeyF'] });
  assert.equal((await send('PUT', 'store-settings/pos-shortcuts/', { overrides: ['x'] })).status, 400);
  assert.equal((await send('PUT', 'store-settings/pos-shortcuts/', { overrides: { 'pay.cash': ['F5'] } })).status, 200);
  assert.deepEqual((await get('store-settings/pos-shortcuts/')).json.overrides, { 'pay.cash': ['F5'] });
});

test('a free return\'s line linked to a sale line of the client is held to what is left of it, and reads back with that sale', async (t) => {
  const { get, send } = await session(t);
  const sale = (await send('POST', 'sales/', cartonSale)).json;
  const free = (items) => ret(items, { sale_client_uuid: null });
  assert.equal((await send('POST', 'sales/returns/', free([piece('25')]))).status, 400, 'more pieces than the two cartons');
  const made = await send('POST', 'sales/returns/', free([piece('4')]));
  assert.equal(made.status, 201);
  assert.equal(made.json.sale, null);
  const one = (await get(`sales/returns/${made.json.id}/?with_balance=1`)).json;
  assert.deepEqual([one.items[0].sale_serial, one.items[0].sale_item_returned_quantity], [sale.serial, '0.333']);
  assert.equal(typeof one.client_balance, 'string');
  assert.equal((await send('POST', 'sales/returns/', free([piece('21')]))).status, 400, 'the four returned count');
});
