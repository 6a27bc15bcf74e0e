'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function as(s, username, password) {
  const { json } = await signIn(s.call, username, password);
  const headers = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body, extra = {}) => s.call(method, `/api/${path}`, { body, headers: { ...headers, ...extra } });
  return { get: (p) => call('GET', p), post: (p, b) => call('POST', p, b), put: (p, b, h) => call('PUT', p, b, h), call };
}

const stockIn = async (api, product, warehouse) => (await api.get(`inventory/product-warehouses/${product}/`)).json.find((w) => w.warehouse === warehouse).quantity;

test('stock per warehouse follows adjustments, damages, transfers and their cancels', async (t) => {
  const s = await startServer(t);
  const api = await as(s, 'admin');
  assert.equal(await stockIn(api, 1, 1), '40');
  assert.equal((await api.post('inventory/movements/', { product: 1, quantity_delta: '-2.5', movement_type: 'adjustment', warehouse: 1, note: 'تسوية' })).status, 201);
  assert.equal((await api.post('inventory/movements/', { product: 1, quantity_delta: '-6', movement_type: 'damage', warehouse: 1, note: 'كسر' })).status, 201);
  const moved = await api.post('inventory/transfers/', { from_warehouse: 1, to_warehouse: 3, items: [{ product: 1, quantity: 10 }], note: '' });
  assert.equal(moved.status, 201);
  assert.deepEqual([await stockIn(api, 1, 1), await stockIn(api, 1, 3), (await api.get('products/1/')).json.stock_quantity], ['21.5', '10', 31.5]);
  assert.equal((await api.post(`inventory/transfers/${moved.json.id}/cancel/`, {})).status, 200);
  assert.deepEqual([await stockIn(api, 1, 1), await stockIn(api, 1, 3)], ['31.5', '0']);
  const ledger = (await api.get('inventory/movements/?product=1')).json.results;
  assert.deepEqual(ledger.slice(0, 6).map((r) => r.movement_type), ['transfer_out', 'transfer_in', 'transfer_in', 'transfer_out', 'damage', 'adjustment']);
  assert.equal(ledger[0].balance_after, '31.5');
  // A damage is reversed once.
  const damage = ledger.find((r) => r.movement_type === 'damage');
  assert.equal((await api.post(`inventory/movements/${damage.id}/reverse/`, {})).status, 201);
  assert.equal((await api.post(`inventory/movements/${damage.id}/reverse/`, {})).status, 400);
  assert.equal(await stockIn(api, 1, 1), '37.5');
});

test('bad movements and transfers are refused with their texts', async (t) => {
  const s = await startServer(t);
  const api = await as(s, 'admin');
  const cases = [
    ['inventory/movements/', { product: 1, quantity_delta: '0', warehouse: 1 }, 'الرجاء إدخال كمية تسوية صالحة غير الصفر.'],
    ['inventory/transfers/', { from_warehouse: 1, to_warehouse: 1, items: [{ product: 1, quantity: 1 }] }, 'لا يمكن النقل من وإلى نفس المستودع'],
    ['inventory/transfers/', { from_warehouse: 1, to_warehouse: 2, items: [] }, 'الرجاء إضافة صنف واحد على الأقل للمناقلة'],
  ];
  for (const [path, body, text] of cases) {
    const res = await api.post(path, body);
    assert.equal(res.status, 400);
    assert.ok(JSON.stringify(res.json).includes(text), res.text);
  }
});

test('a stocktake merges counts per user and location; a note leaves a line uncounted; commit needs the permission', async (t) => {
  const s = await startServer(t);
  const admin = await as(s, 'admin');
  const clerk = await as(s, 'clerk');
  const made = await admin.post('inventory/stocktakes/', { warehouse: 1, mode: 'partial' });
  assert.equal(made.status, 201);
  const again = await admin.post('inventory/stocktakes/', { warehouse: 1 });
  assert.equal(again.status, 409);
  assert.equal(again.json.session.id, made.json.id);
  const id = made.json.id;
  const ops = (api, writer, list) => api.post(`inventory/stocktakes/${id}/ops/`, { writer, ops: list });
  await ops(admin, 'w1', [{ seq: 1, op: 'add', product: 1, location: 'رف ١', value: 5 }, { seq: 2, op: 'add', product: 1, location: 'رف ١', value: -7 },
    { seq: 3, op: 'add', product: 1, location: 'رف ١', value: 12 }, { seq: 4, op: 'note', product: 2, location: '', note: 'لم يُعدّ بعد' }]);
  // The same ops again (a retry of the batch) change nothing.
  const retry = await ops(admin, 'w1', [{ seq: 3, op: 'add', product: 1, location: 'رف ١', value: 12 }]);
  assert.equal(retry.json.applied, 0);
  await ops(clerk, 'w2', [{ seq: 1, op: 'set', product: 1, location: 'مستودع', value: 3 }]);
  const lines = (await admin.get(`inventory/stocktakes/${id}/sheet/`)).json.lines;
  const tea = lines.find((l) => l.product === 1);
  const sugar = lines.find((l) => l.product === 2);
  assert.equal(tea.counted_quantity, '15');
  assert.deepEqual(tea.contributions.map((c) => [c.location, c.quantity]), [['رف ١', '12'], ['مستودع', '3']]);
  assert.deepEqual([sugar.counted_quantity, sugar.note], [null, 'لم يُعدّ بعد']);
  const long = await ops(admin, 'w1', [{ seq: 5, op: 'set', product: 3, location: 'م'.repeat(61), value: 1 }]);
  assert.equal(long.status, 400);
  assert.equal((await clerk.post(`inventory/stocktakes/${id}/commit/`, {})).status, 403);
  const preview = (await admin.get(`inventory/stocktakes/${id}/preview/`)).json;
  assert.deepEqual(preview.differences.map((d) => [d.product, d.difference]), [[1, '-25']]);
  const done = await admin.post(`inventory/stocktakes/${id}/commit/`, {});
  assert.deepEqual([done.status, done.json.posted], [200, 1]);
  assert.equal(await stockIn(admin, 1, 1), '15');
  assert.equal(await stockIn(admin, 2, 1), '100');
});

test('a manager asks for a line to be counted again and withdraws it; a counter may not; the pulse carries the change', async (t) => {
  const s = await startServer(t);
  const admin = await as(s, 'admin');
  const clerk = await as(s, 'clerk');
  const id = (await admin.post('inventory/stocktakes/', { warehouse: 1, mode: 'partial' })).json.id;
  const cursor = (await admin.get(`inventory/stocktakes/${id}/sheet/`)).json.cursor;
  assert.equal((await clerk.post(`inventory/stocktakes/${id}/recount/`, { product: 1, note: 'x' })).status, 403);
  assert.equal((await admin.post(`inventory/stocktakes/${id}/recount/`, { product: 999999 })).status, 400);
  const asked = await admin.post(`inventory/stocktakes/${id}/recount/`, { product: 1, note: 'راجع الرف الخلفي' });
  assert.deepEqual([asked.json.line.recount_requested, asked.json.line.recount_note], [true, 'راجع الرف الخلفي']);
  const beat = (await clerk.post(`inventory/stocktakes/${id}/pulse/`, { since: cursor })).json;
  assert.deepEqual([beat.progress.recount, beat.lines.map((l) => [l.product, l.recount_requested])], [1, [[1, true]]]);
  const withdrawn = await admin.post(`inventory/stocktakes/${id}/recount/`, { product: 1, cancel: true });
  assert.deepEqual([withdrawn.json.line.recount_requested, withdrawn.json.line.recount_note], [false, '']);
});

test('the team: candidates are the active users; a manager assigns categories and products, an empty one removes it', async (t) => {
  const s = await startServer(t);
  const admin = await as(s, 'admin');
  const clerk = await as(s, 'clerk');
  const id = (await admin.post('inventory/stocktakes/', { warehouse: 1, mode: 'partial' })).json.id;
  const team = (await admin.get(`inventory/stocktakes/${id}/team-candidates/`)).json;
  const member = team.find((u) => u.username === 'clerk');
  assert.ok(member);
  assert.equal((await clerk.post(`inventory/stocktakes/${id}/assignments/`, { user: member.id, categories: [10] })).status, 403);
  assert.equal((await admin.post(`inventory/stocktakes/${id}/assignments/`, { user: 999, categories: [10] })).status, 400);
  const given = (await admin.post(`inventory/stocktakes/${id}/assignments/`, { user: member.id, categories: [10], products: [1] })).json;
  assert.deepEqual(given.assignments.map((a) => [a.user, a.categories, a.products]), [[member.id, [10], [1]]]);
  assert.deepEqual((await clerk.get(`inventory/stocktakes/${id}/`)).json.assignments.length, 1);
  const removed = (await admin.post(`inventory/stocktakes/${id}/assignments/`, { user: member.id, categories: [], products: [] })).json;
  assert.deepEqual(removed.assignments, []);
});

test('a product edit against an old version is refused with the current copy; units and barcodes are checked', async (t) => {
  const s = await startServer(t);
  const api = await as(s, 'admin');
  const made = await api.post('products/', { product_name: 'عسل جبلي', barcode: '2900000000017', sale_price: '40.00', purchase_price: '30.00',
    units_data: [{ unit_name: 'كرتونة', conversion_factor: 12, barcode: '2900000000024', sale_price: '450.00' }] });
  assert.equal(made.status, 201);
  assert.equal(made.json.units[0].conversion_factor, '12');
  const first = await api.put(`products/${made.json.id}/`, { product_name: 'عسل جبلي أصلي' }, { 'X-Expected-Updated-At': made.json.updated_at });
  assert.equal(first.status, 200);
  const stale = await api.put(`products/${made.json.id}/`, { product_name: 'عسل' }, { 'X-Expected-Updated-At': made.json.updated_at });
  assert.deepEqual([stale.status, stale.json.code, stale.json.current.product_name], [409, 'STALE_VERSION', 'عسل جبلي أصلي']);
  const cases = [
    [{ product_name: 'x', barcode: '6251001' }, 'barcode'],
    [{ product_name: 'x', units_data: [{ unit_name: 'علبة', conversion_factor: 2.5 }] }, 'units_data'],
    [{ product_name: '' }, 'product_name'],
  ];
  for (const [body, field] of cases) {
    const res = await api.post('products/', body);
    assert.equal(res.status, 400);
    assert.ok(field in res.json, res.text);
  }
});

test('the retail balance counts sales by amount with no items, less what a quick count matched as unitemized sales', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const send = (method, path, body) => s.call(method, `/api/${path}`, { body, headers: h });
  for (const amount of ['30.00', '20.00']) assert.equal((await send('POST', 'sales/', { amount, payment_type: 'cash', fund: 1, items: [] })).status, 201);
  let b = (await send('GET', 'inventory/retail-balance/?warehouse=1')).json;
  assert.deepEqual([b.retail_sales_total, b.matched_total, b.unmatched_total, b.unmatched_count, b.estimated_cost], ['50.00', '0.00', '50.00', 2, undefined]);
  // Tea sells at 12.50: two counted missing and put down to unitemized sales match 25.00.
  const count = await send('POST', 'inventory/quick-count/', { product: 1, warehouse: 1, quantity: '38', reasons: [{ reason: 'unitemized_sale', quantity: '2' }] });
  assert.equal(count.status, 201);
  await s.control('PATCH', 'store-settings', { estimate_unitemized_cost: true });
  b = (await send('GET', 'inventory/retail-balance/?warehouse=1')).json;
  assert.deepEqual([b.matched_total, b.unmatched_total, b.estimated_cost], ['25.00', '25.00', '17.50']);
  assert.equal((await send('GET', 'inventory/retail-balance/?warehouse=2')).json.retail_sales_total, '0.00');
});
