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
      headers, body: { cursors: {}, page_size: 2, labels: ['products.Product', 'clients.Client'] },
    });
    assert.equal(first.status, 200);
    const products = first.json.results['products.Product'];
    assert.equal(products.rows.length, 2);
    assert.ok(products.next_cursor);
    assert.ok(first.json.results['clients.Client'].next_cursor);
    assert.ok(first.json.window_start);
    const second = await call('GET', `/api/v2/mobile-sync/bootstrap/?cursors=${encodeURIComponent(JSON.stringify({ 'products.Product': products.next_cursor }))}&page_size=2000&labels=products.Product`, { headers });
    assert.equal(second.json.results['products.Product'].rows[0].id, 3);
    assert.ok(second.json.results['products.Product'].resume_cursor);
    const all = await call('POST', '/api/v2/mobile-sync/bootstrap/', { headers, body: { cursors: {}, page_size: 2000 } });
    const { counts } = (await control('GET', 'mirror')).json;
    for (const [label, entry] of Object.entries(all.json.results)) assert.equal(entry.rows.length, counts[label], label);
    assert.ok(all.json.results['products.Product'].rows.length > 100, 'the whole catalogue');
  });

  await t.test('pull carries changes and tombstones after the cursor', async () => {
    const start = await call('POST', '/api/v2/mobile-sync/pull/', { headers, body: { cursors: {}, page_size: 2000, labels: ['clients.Client'] } });
    const cursor = start.json.results['clients.Client'].resume_cursor;
    await control('POST', 'mirror/rows', { label: 'clients.Client', rows: [{ id: 2, client_name: 'سارة النابلسي الجديدة' }] });
    await control('POST', 'mirror/delete', { label: 'clients.Client', ids: [3] });
    const next = await call('GET', `/api/mobile-sync/pull/?cursors=${encodeURIComponent(JSON.stringify({ 'clients.Client': cursor }))}&page_size=50&labels=clients.Client`, { headers });
    assert.deepEqual(next.json.results['clients.Client'].rows.map((r) => [r.id, r.is_deleted]), [[2, false], ['3', true]]);
    const moved = await control('POST', 'mirror/min-valid-cursor', {});
    const after = await call('POST', '/api/v2/mobile-sync/pull/', { headers, body: { cursors: {} } });
    assert.equal(after.json.min_valid_cursor, moved.json.min_valid_cursor);
  });

  await t.test('a client made after the seed carries the balance its documents give it', async () => {
    const client = (await call('POST', '/api/clients/', { headers, body: { client_name: 'زبون المرآة', opening_balance: '5.00' } })).json;
    // The sale a minute later: the client's row moves, its version does not.
    await control('POST', 'clock', { advance_ms: 60_000 });
    const sale = await call('POST', '/api/sales/', { headers, body: { client: client.id, amount: '40.00', payment_type: 'credit', items: [{ product: 1, quantity: 1, price: '40.00' }] } });
    assert.equal(sale.status, 201);
    const pulled = await call('POST', '/api/v2/mobile-sync/pull/', { headers, body: { cursors: {}, page_size: 2000, labels: ['clients.Client'] } });
    const row = pulled.json.results['clients.Client'].rows.find((r) => String(r.id) === String(client.id));
    assert.equal(row.balance, '45.00');
    const own = (await call('GET', `/api/clients/${client.id}/`, { headers })).json;
    assert.equal(row.updated_at, own.updated_at, 'an edit sent with the row\'s stamp is not refused as stale');
  });

  await t.test('anchors come from the documents', async () => {
    await call('POST', '/api/sales/', { headers, body: { client: 2, amount: '4.00', payment_type: 'credit', items: [{ product: 1, quantity: 1, price: '4.00' }] } });
    await call('POST', '/api/purchases/', { headers, body: { supplier: 1, amount: '140.00', payment_type: 'credit', items: [] } });
    const r = await call('POST', '/api/v2/mobile-sync/anchors/', { headers, body: { model: 'clients.Client', ids: ['1', '2', '999'] } });
    assert.deepEqual(r.json.anchors, { 1: '0.00', 2: '154.00' }, 'an id the mirror lacks has none');
    const older = await call('GET', '/api/mobile-sync/anchors/?model=suppliers.Supplier&ids=1', { headers });
    assert.deepEqual(older.json.anchors, { 1: '140.00' });
    assert.equal((await call('POST', '/api/mobile-sync/anchors/', { headers, body: {} })).status, 405);
  });
});

test('the mirror holds the shop\'s documents: its seed, the balances and stock they give, what is seeded later, each document once', async (t) => {
  const { call, control } = await startServer(t);
  const headers = await signIn(call);
  const boot = async () => (await call('POST', '/api/v2/mobile-sync/bootstrap/', { headers, body: { cursors: {}, page_size: 2000 } })).json.results;
  const rowOf = (results, label, id) => results[label].rows.find((r) => String(r.id) === String(id));
  const first = await boot();
  assert.deepEqual(['clients.Client', 'suppliers.Supplier', 'funds.Fund'].map((l) => first[l].rows.map((r) => r.id).sort((a, b) => a - b)), [[1, 2, 3], [1], [1, 2, 3]]);
  assert.deepEqual([rowOf(first, 'clients.Client', 2).balance, rowOf(first, 'funds.Fund', 1).balance, rowOf(first, 'products.Product', 1).stock_quantity], ['150.00', '1000.00', '40']);
  const coffee = first['products.Product'].rows.find((p) => p.product_name === 'قهوة');
  assert.deepEqual([rowOf(first, 'products.ProductUnit', 9001).product, coffee.units], [coffee.id, undefined], 'a product\'s units are rows of their own');

  // A cash sale moves the fund and the product; the rows are written again with the new figures, the sale with its lines.
  const sale = (await call('POST', '/api/sales/', { headers, body: { amount: '25.00', payment_type: 'cash', fund: 1, items: [{ product: 1, quantity: 2, price: '12.50' }] } })).json;
  const after = await boot();
  assert.deepEqual([rowOf(after, 'funds.Fund', 1).balance, rowOf(after, 'products.Product', 1).stock_quantity, rowOf(after, 'inventory.ProductStock', 1).quantity], ['1025.00', '38', '38']);
  assert.deepEqual(after['sales.QuickSaleItem'].rows.filter((l) => l.sale === sale.id).map((l) => l.quantity), [2]);
  // A voucher's number goes in the column the mirror's table has for it.
  const voucher = (await call('POST', '/api/payments/', { headers, body: { client: 1, amount: '3.00', transaction_type: 'receipt', payment_method: 'cash', fund: 1 } })).json;
  assert.equal(rowOf(await boot(), 'payments.ClientPayment', voucher.id).reference_number, voucher.serial);

  // Documents seeded later (the demo's parties with their trade) enter too; the server's dashboard and the mirror's rows agree.
  await control('POST', 'seed-parties');
  const seeded = await boot();
  const huda = seeded['clients.Client'].rows.find((c) => c.client_name === 'هدى البرغوثي');
  assert.equal(huda.balance, '195.50');
  const login = (await call('POST', '/api/auth/login/', { body: { username: 'admin', password: 'admin1234' } })).json;
  const dash = (await call('GET', '/api/audit/dashboard-summary/', { headers: { Authorization: `Bearer ${login.access}` } })).json;
  const owed = seeded['clients.Client'].rows.map((c) => Math.round(Number(c.balance) * 100)).filter((b) => b > 0);
  assert.deepEqual([dash.debts.clients.count, Math.round(Number(dash.debts.clients.total) * 100)], [owed.length, owed.reduce((a, b) => a + b, 0)]);
  assert.equal(dash.sales.count, seeded['sales.QuickSale'].rows.length);
});

test('after a reset the mirror is seeded on the clock set before its first read: the attendance up to the shop\'s today, the window a year back', async (t) => {
  const { call, control } = await startServer(t);
  const bootAt = async (now) => {
    await control('POST', 'reset');
    await control('POST', 'clock', { now });
    const headers = await signIn(call);
    return (await call('POST', '/api/v2/mobile-sync/bootstrap/', { headers, body: { cursors: {}, page_size: 2000, labels: ['hr.Attendance'] } })).json;
  };
  // 22:15 UTC on 4 March is 00:15 on 5 March in Hebron: four days of the month are over there, three in UTC.
  const march = await bootAt('2026-03-04T22:15:00Z');
  assert.ok(march.window_start.startsWith('2025-03-04T22:15'), march.window_start);
  assert.deepEqual([...new Set(march.results['hr.Attendance'].rows.map((r) => r.date))].sort(), ['2026-03-01', '2026-03-02', '2026-03-03', '2026-03-04']);
  assert.ok(march.results['hr.Attendance'].rows.every((r) => r.updated_at.startsWith('2026-03-04T22:15')));
  // 00:15 on 1 January in Hebron: a new month, with nothing over yet.
  const newYear = await bootAt('2026-12-31T22:15:00Z');
  assert.deepEqual(newYear.results['hr.Attendance'].rows, []);
});
