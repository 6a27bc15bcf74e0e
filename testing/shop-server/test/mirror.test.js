'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('./helpers');

async function signIn(call) {
  const login = await call('POST', '/api/auth/login/', { body: { username: 'admin', password: 'admin1234' } });
  return { Authorization: `Bearer ${login.json.access}` };
}

test('mirror endpoints', async (t) => {
  const { call, control } = await startServer(t);
  const headers = await signIn(call);

  await t.test('need a signed-in user', async () => {
    const r = await call('POST', '/api/v2/mobile-sync/pull/', { body: { cursors: {} } });
    assert.equal(r.status, 401);
  });

  await t.test('bootstrap pages every label and goes on from its cursor', async () => {
    const first = await call('POST', '/api/v2/mobile-sync/bootstrap/', {
      headers, body: { cursors: {}, page_size: 3, labels: ['products.Product', 'clients.Client'] },
    });
    assert.equal(first.status, 200);
    const products = first.json.results['products.Product'];
    assert.equal(products.rows.length, 3);
    assert.ok(products.next_cursor);
    assert.ok(first.json.results['clients.Client'].next_cursor);
    assert.ok(first.json.window_start);
    const second = await call('GET', `/api/v2/mobile-sync/bootstrap/?cursors=${encodeURIComponent(JSON.stringify({ 'products.Product': products.next_cursor }))}&page_size=10&labels=products.Product`, { headers });
    assert.equal(second.json.results['products.Product'].rows[0].id, 4);
    assert.ok(second.json.results['products.Product'].resume_cursor);
    const all = await call('POST', '/api/v2/mobile-sync/bootstrap/', { headers, body: { cursors: {}, page_size: 2000 } });
    for (const [label, entry] of Object.entries(all.json.results)) assert.ok(entry.rows.length > 0, label);
  });

  await t.test('pull carries changes and tombstones after the cursor', async () => {
    const start = await call('POST', '/api/v2/mobile-sync/pull/', { headers, body: { cursors: {}, page_size: 2000, labels: ['clients.Client'] } });
    const cursor = start.json.results['clients.Client'].resume_cursor;
    await control('POST', 'mirror/rows', { label: 'clients.Client', rows: [{ id: 2, client_name: 'أحمد خليل الجديد' }] });
    await control('POST', 'mirror/delete', { label: 'clients.Client', ids: [4] });
    const next = await call('GET', `/api/mobile-sync/pull/?cursors=${encodeURIComponent(JSON.stringify({ 'clients.Client': cursor }))}&page_size=50&labels=clients.Client`, { headers });
    assert.deepEqual(next.json.results['clients.Client'].rows.map((r) => [r.id, r.is_deleted]), [[2, false], ['4', true]]);
    const moved = await control('POST', 'mirror/min-valid-cursor', {});
    const after = await call('POST', '/api/v2/mobile-sync/pull/', { headers, body: { cursors: {} } });
    assert.equal(after.json.min_valid_cursor, moved.json.min_valid_cursor);
  });

  await t.test('a client made after the seed carries the balance its documents give it', async () => {
    const client = (await call('POST', '/api/clients/', { headers, body: { client_name: 'زبون المرآة', opening_balance: '5.00' } })).json;
    const sale = await call('POST', '/api/sales/', { headers, body: { client: client.id, amount: '40.00', payment_type: 'credit', items: [{ product: 1, quantity: 1, price: '40.00' }] } });
    assert.equal(sale.status, 201);
    const pulled = await call('POST', '/api/v2/mobile-sync/pull/', { headers, body: { cursors: {}, page_size: 2000, labels: ['clients.Client'] } });
    const row = pulled.json.results['clients.Client'].rows.find((r) => String(r.id) === String(client.id));
    assert.equal(row.balance, '45.00');
  });

  await t.test('anchors come from the documents', async () => {
    const r = await call('POST', '/api/v2/mobile-sync/anchors/', { headers, body: { model: 'clients.Client', ids: ['2', '3'] } });
    assert.deepEqual(r.json.anchors, { 2: '34.00', 3: '150.00' });
    const older = await call('GET', '/api/mobile-sync/anchors/?model=suppliers.Supplier&ids=2', { headers });
    assert.deepEqual(older.json.anchors, { 2: '140.00' });
    assert.equal((await call('POST', '/api/mobile-sync/anchors/', { headers, body: {} })).status, 405);
  });
});
