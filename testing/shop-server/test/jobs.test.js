'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = (extra = {}) => ({ Authorization: `Bearer ${json.access}`, ...extra });
  const post = (path, body, headers) => s.call('POST', `/api/${path}`, { body, headers: auth(headers) });
  const patch = (path, body, headers) => s.call('PATCH', `/api/${path}`, { body, headers: auth(headers) });
  const get = (path) => s.call('GET', `/api/${path}`, { headers: auth() });
  const balances = async () => (await s.control('GET', 'balances')).json;
  return { ...s, auth, get, post, patch, balances };
}

test('documents move balances and stock; lists show them computed', async (t) => {
  const { get, post, balances, control } = await session(t);
  const client = await post('clients/', { client_name: 'زبون جديد', phone: '0590000000' });
  assert.equal(client.status, 201);
  const sale = await post('sales/', { client: client.json.id, amount: '30.00', payment_type: 'credit', sale_date: '2026-03-10', items: [{ product: 1, quantity: 2 }] });
  assert.equal(sale.status, 201);
  await post('payments/', { client: client.json.id, amount: '10.00', discount: '2.00', fund: 1, payment_date: '2026-03-10' });
  await post('funds/transfers/', { source_fund: 1, dest_fund: 2, amount: '100.00', dest_amount: '27.00', date: '2026-03-10' });
  const b = await balances();
  assert.equal(b.clients[String(client.json.id)], '18.00');
  assert.equal(b.funds['1'], '910.00');
  assert.equal(b.funds['2'], '227.00');
  assert.equal(b.stock['1'], 38);
  const { json: products } = await get('products/');
  assert.equal(products.find((p) => p.id === 1).stock_quantity, 38);
  const sales = (await control('GET', 'documents?collection=sales')).json;
  assert.equal(sales.length, 1);
});

test('refusals: a closed period, a stale version with the current record, a second open shift, a sale without a shift', async (t) => {
  const { post, patch, control } = await session(t);
  const closed = await post('expenses/', { fund: 1, amount: '5.00', expense_date: '2026-01-15' });
  assert.equal(closed.status, 409);
  assert.deepEqual(closed.json, { code: 'PERIOD_CLOSED', detail: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ.' });
  assert.equal((await control('GET', 'documents?collection=expenses')).json.length, 0);

  const stale = await patch('clients/1/', { phone: '1' }, { 'X-Expected-Updated-At': '2000-01-01T00:00:00.000Z' });
  assert.equal(stale.status, 409);
  assert.equal(stale.json.code, 'STALE_VERSION');
  assert.equal(stale.json.current.client_name, 'أحمد الخليلي');
  assert.equal((await patch('clients/1/', { phone: '1' }, { 'X-Expected-Updated-At': stale.json.current.updated_at })).status, 200);

  const shift = await post('shifts/', { opening_float: '100.00' });
  assert.equal(shift.status, 201);
  const again = await post('shifts/', { opening_float: '50.00' });
  assert.equal(again.status, 409);
  assert.equal(again.json.code, 'SHIFT_ALREADY_OPEN');
  assert.equal(again.json.shift.id, shift.json.id);
  assert.equal((await post(`shifts/${shift.json.id}/close/`, { counted_cash: '100.00' })).status, 200);
  await control('POST', 'shift-required', { required: true });
  const noShift = await post('sales/', { amount: '1.00', fund: 1, sale_date: '2026-03-10' });
  assert.equal(noShift.status, 409);
  assert.equal(noShift.json.code, 'SHIFT_REQUIRED');
});

test('a refused job sent again after its cause is fixed runs; a success is replayed, not run twice', async (t) => {
  const { post, control } = await session(t);
  const m = { 'X-Offline-Mutation-Id': 'a7e1c9b2-0000-4000-8000-000000000001' };
  assert.equal((await post('sales/', { amount: '4.00', fund: 1, sale_date: '2026-01-10' }, m)).status, 409);
  const ok = await post('sales/', { amount: '4.00', fund: 1, sale_date: '2026-03-10' }, m);
  assert.equal(ok.status, 201);
  const replay = await post('sales/', { amount: '4.00', fund: 1, sale_date: '2026-03-10' }, m);
  assert.equal(replay.headers['x-idempotent-replay'], 'true');
  assert.equal((await control('GET', 'documents?collection=sales')).json.length, 1);
});

test('a reply lost after the commit, and an offline API that still serves the page', async (t) => {
  const { call, control, port, auth } = await session(t);
  await control('POST', 'rules', { path: '/api/expenses/', action: 'drop_after_commit', count: 1 });
  const whole = await new Promise((resolve) => {
    const body = JSON.stringify({ fund: 1, amount: '3.00', expense_date: '2026-03-10' });
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: '/api/expenses/', agent: false,
      headers: { ...auth(), 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } }, (res) => {
      res.on('end', () => resolve(true));
      res.on('aborted', () => resolve(false));
      res.on('error', () => resolve(false));
      res.resume();
    });
    req.on('error', () => resolve(false));
    req.end(body);
  });
  assert.equal(whole, false, 'the answer never arrives whole');
  assert.equal((await control('GET', 'documents?collection=expenses')).json.length, 1);

  await control('POST', 'offline', { offline: 'api' });
  assert.equal((await call('GET', '/api/health/')).status, 0);
  assert.notEqual((await call('GET', '/')).status, 0);
  assert.equal((await control('POST', 'offline', { offline: 'nope' })).status, 400);
});
