'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  const get = (path) => s.call('GET', `/api/${path}`, { headers: auth });
  const post = (path, body) => s.call('POST', `/api/${path}`, { body, headers: auth });
  return { get, post };
}

const sale = (quantity) => ({
  client: null, amount: '150.00', discount: '0', rounding: '0.00', payment_type: 'cash', fund: 1,
  items: [{ product: 1, product_name: 'شاي أخضر', quantity: String(quantity), price: '12.50', total_price: '150.00' }],
  payments: [{ method: 'cash', amount: '150.00', fund: 1 }],
});

test('cost lots are taken oldest first by what was sold, and are the catalogue\'s layers', async (t) => {
  const { get, post } = await session(t);
  const before = (await get('movements/cost-lots/?product=1')).json;
  assert.deepEqual(before.map((l) => [l.movement_type_label, l.source_number, l.quantity, l.unit_cost]),
    [['جرد افتتاحي', 'ST-0001', '10', '7.5000'], ['مشتريات', 'PUR-0003', '20', '8.0000'], ['مشتريات', 'PUR-0007', '10', '9.2000']]);
  assert.equal(before[0].is_opening_stocktake, true);
  assert.equal((await post('sales/', sale(12))).status, 201);
  const after = (await get('movements/cost-lots/?product=1')).json;
  assert.deepEqual(after.map((l) => [l.source_number, l.quantity, l.original_quantity]), [['PUR-0003', '18', '20'], ['PUR-0007', '10', '10']]);
  const tea = (await get('products/1/')).json;
  assert.deepEqual(tea.cost_layers, [{ q: '18', c: '8.0000' }, { q: '10', c: '9.2000' }]);
  // A product without lots keeps its own field and answers an empty list.
  assert.deepEqual((await get('movements/cost-lots/?product=3')).json, []);
});

test('cost lots need a known product', async (t) => {
  const { get } = await session(t);
  const cases = [['movements/cost-lots/', 400], ['movements/cost-lots/?product=%20', 400], ['movements/cost-lots/?product=99999', 404]];
  for (const [path, status] of cases) assert.equal((await get(path)).status, status, path);
});

test('an opening lot revalued after part of it was sold: the lots, the layers and the correction of what was sold', async (t) => {
  const { get, post } = await session(t);
  assert.equal((await post('sales/', sale(4))).status, 201);
  const [opening] = (await get('inventory/movements/cost-lots/?product=1')).json;
  assert.deepEqual([opening.quantity, opening.unit_cost], ['6', '7.5000']);
  const r = await post(`inventory/movements/${opening.id}/revalue-cost/`, { unit_cost: '7.0000', note: '' });
  assert.equal(r.status, 200);
  // Four sold at 7.50 that cost 7.00: 2.00 too much.
  assert.equal(r.json.sold_cost_correction, '2.00');
  assert.equal((await get('inventory/movements/cost-lots/?product=1')).json[0].unit_cost, '7.0000');
  assert.deepEqual((await get('products/1/')).json.cost_layers[0], { q: '6', c: '7.0000' });
  const purchase = (await get('inventory/movements/cost-lots/?product=1')).json[1];
  assert.equal((await post(`inventory/movements/${purchase.id}/revalue-cost/`, { unit_cost: '7.0000' })).status, 400);
  for (const bad of ['0', '-1', 'abc', '']) assert.equal((await post(`inventory/movements/${opening.id}/revalue-cost/`, { unit_cost: bad })).status, 400, bad);
});
