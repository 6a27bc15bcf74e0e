'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

const BATCH = '/api/v2/mobile-sync/push-batch/';

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  const batch = (operations, extra = {}) => s.call('POST', BATCH, { body: { operations, ...extra }, headers: auth });
  const post = (path, body, headers = {}) => s.call('POST', `/api/${path}`, { body, headers: { ...auth, ...headers } });
  const documents = async (collection) => (await s.control('GET', `documents?collection=${collection}`)).json;
  const mutations = async () => (await s.control('GET', 'mutations')).json;
  return { ...s, auth, batch, post, documents, mutations };
}

const op = (mutation_id, path, payload, extra = {}) => ({ client_uuid: mutation_id, mutation_id, method: 'POST', path: `/api${path}`, payload, ...extra });

test('a batch runs each operation as its own request, once per mutation id, and answers one result each', async (t) => {
  const { batch, post, documents, mutations } = await session(t);
  const ops = [
    op('c1', '/clients/', { id: 'offline-c1', client_name: 'زبون الدفعة' }),
    op('s1', '/sales/', { amount: '5.00', fund: 1, sale_date: '2026-03-10', items: [{ id: 'offline-i1', product: 1, quantity: 1 }] }),
    { ...op('e1', '/clients/1/', { phone: '0590000001' }), method: 'PATCH' },
  ];
  const first = await batch(ops, { device_id: 'till-1' });
  assert.equal(first.status, 200);
  assert.deepEqual(first.json.results.map((r) => [r.mutation_id, r.status_code]), [['c1', 201], ['s1', 201], ['e1', 200]]);
  const [client, sale] = first.json.results.map((r) => r.data);
  assert.equal(client.local_id, 'offline-c1');
  assert.equal(sale.client_uuid, 's1');

  // The answer was lost: the same batch again stores nothing new and answers the same ids.
  const again = await batch(ops);
  assert.deepEqual(again.json.results.map((r) => [r.status_code, r.data.id, r.replayed]), [[201, client.id, true], [201, sale.id, true], [200, 1, true]]);
  // A single request with the same mutation id is a repeat too; on another path it is refused.
  const single = await post('sales/', { amount: '5.00', fund: 1, sale_date: '2026-03-10' }, { 'X-Offline-Mutation-Id': 's1' });
  assert.equal(single.headers['x-idempotent-replay'], 'true');
  assert.equal(single.json.id, sale.id);
  assert.equal((await post('expenses/', { amount: '1.00', fund: 1 }, { 'X-Offline-Mutation-Id': 'c1' })).status, 409);
  assert.equal((await batch([op('c1', '/expenses/', { amount: '1.00', fund: 1 })])).json.results[0].status_code, 409);

  assert.equal((await documents('sales')).length, 1);
  assert.equal((await documents('clients')).filter((c) => c.local_id === 'offline-c1').length, 1);
  const records = Object.fromEntries((await mutations()).map((r) => [r.mutation_id, r]));
  assert.deepEqual(
    { commits: records.s1.commits, replays: records.s1.replays, path: records.s1.path, server_id: records.s1.server_id, via: records.s1.via },
    { commits: 1, replays: 2, path: '/api/sales/', server_id: sale.id, via: ['batch', 'request'] },
  );
  assert.equal(records.c1.commits, 1);
  assert.equal(records.c1.refusals, 2);
});

test('refusals and rules answer the operation they concern; the others are stored', async (t) => {
  const { batch, control, documents } = await session(t);
  await control('POST', 'rules', { path: '/api/expenses/', status: 500, count: 1 });
  const { json } = await batch([
    op('p1', '/payments/', { client: 1, amount: '2.00', fund: 1, payment_date: '2026-01-10' }),
    op('x1', '/expenses/', { amount: '1.00', fund: 1 }),
    { ...op('k1', '/clients/2/', { phone: '1' }), method: 'PATCH', expected_updated_at: '2000-01-01T00:00:00.000Z' },
    op('x2', '/expenses/', { amount: '2.00', fund: 1 }),
    op('', '/expenses/', {}),
    { ...op('g1', '/expenses/', {}), method: 'GET' },
    op('q1', '/reports/', {}),
  ]);
  assert.deepEqual(json.results.map((r) => r.status_code), [409, 500, 409, 201, 400, 405, 404]);
  assert.equal(json.results[0].data.code, 'PERIOD_CLOSED');
  assert.equal(json.results[2].data.code, 'STALE_VERSION');
  assert.equal(json.results[2].data.current.id, 2);
  assert.deepEqual((await documents('expenses')).map((e) => e.client_uuid), ['x2']);
  assert.equal((await documents('payments')).length, 0);
});

test('a connection cut at an operation: after its commit keeps it, before it does not; later operations never run', async (t) => {
  const { batch, control, documents, call, auth } = await session(t);
  const ops = ['a', 'b', 'c'].map((m) => op(m, m === 'b' ? '/funds/deposits/' : '/expenses/', { amount: '1.00', fund: 1 }));
  await control('POST', 'rules', { path: '/api/funds/deposits/', action: 'drop_after_commit', count: 1 });
  assert.equal((await batch(ops)).status, 0);
  assert.deepEqual((await documents('expenses')).map((e) => e.client_uuid), ['a']);
  assert.equal((await documents('fund_deposits')).length, 1);

  await control('POST', 'rules', { path: '/api/expenses/', method: 'POST', action: 'drop', count: 1 });
  assert.equal((await batch(ops)).status, 0);
  assert.deepEqual((await documents('expenses')).map((e) => e.client_uuid), ['a']);

  const whole = await batch(ops);
  assert.deepEqual(whole.json.results.map((r) => [r.status_code, r.replayed === true]), [[201, true], [201, true], [201, false]]);
  assert.deepEqual((await documents('expenses')).map((e) => e.client_uuid), ['a', 'c']);

  // A malformed answer after the operations ran; a rule on the batch itself.
  await control('POST', 'rules', { path: '/api/expenses/', action: 'malformed', count: 1 });
  const cut = await batch([op('d', '/expenses/', { amount: '1.00', fund: 1 })]);
  assert.equal(cut.status, 200);
  assert.equal(cut.json, undefined);
  await control('POST', 'rules', { path: BATCH, status: 503, count: 1 });
  assert.equal((await batch([op('e', '/expenses/', { amount: '1.00', fund: 1 })])).status, 503);
  assert.deepEqual((await documents('expenses')).map((e) => e.client_uuid), ['a', 'c', 'd']);

  const logged = (await control('GET', 'requests?path=/api/expenses/')).json;
  assert.ok(logged.every((e) => e.batch === true));
  assert.equal(logged.filter((e) => e.fault !== null).length, 2);
  assert.equal((await call('POST', BATCH, { body: { operations: [] }, headers: { Authorization: 'Bearer nope' } })).status, 401);
  assert.equal((await call('POST', BATCH, { body: { operations: {} }, headers: auth })).status, 400);
});

test('stored documents come back in the pull under their server ids with the job\'s client uuid and their lines', async (t) => {
  const { batch, call, auth, post } = await session(t);
  const pull = async (labels) => (await call('POST', '/api/v2/mobile-sync/pull/', { body: { cursors, labels }, headers: auth })).json;
  const cursors = {};
  const before = await pull(['sales.QuickSale', 'sales.QuickSaleItem', 'clients.Client']);
  for (const [label, page] of Object.entries(before.results)) cursors[label] = page.resume_cursor ?? page.next_cursor;

  const { json } = await batch([op('s9', '/sales/', { id: 'offline-s9', amount: '7.00', fund: 1, sale_date: '2026-03-10', items: [{ id: 'offline-i9', product: 2, quantity: 1 }] })]);
  const sale = json.results[0].data;
  await post(`sales/${sale.id}/cancel/`, {});
  const pulled = await pull(['sales.QuickSale', 'sales.QuickSaleItem', 'clients.Client']);
  const [row] = pulled.results['sales.QuickSale'].rows;
  assert.equal(row.id, sale.id);
  assert.equal(row.client_uuid, 's9');
  assert.equal(row.local_id, 'offline-s9');
  assert.equal(row.is_cancelled, true);
  assert.equal(row.items, undefined);
  const [item] = pulled.results['sales.QuickSaleItem'].rows;
  assert.deepEqual({ sale: item.sale, product: item.product, local_id: item.local_id }, { sale: sale.id, product: 2, local_id: 'offline-i9' });
  assert.deepEqual(pulled.results['clients.Client'].rows, []);

  // A note, then its removal: a row, then its tombstone.
  const notes = () => pull(['notes.GeneralNote']).then((p) => p.results['notes.GeneralNote']);
  cursors['notes.GeneralNote'] = (await notes()).resume_cursor;
  const note = (await post('notes/', { text: 'تذكير' }, { 'X-Offline-Mutation-Id': 'n1' })).json;
  const [noted] = (await notes()).rows;
  assert.deepEqual({ id: noted.id, client_uuid: noted.client_uuid }, { id: note.id, client_uuid: 'n1' });
  await post(`notes/${note.id}/remove/`, {});
  assert.deepEqual((await notes()).rows, [{ id: String(note.id), is_deleted: true }]);
});

test('a job with files arrives as a multipart form: its text fields and every file', async (t) => {
  const { call, auth, documents } = await session(t);
  const boundary = 'kesto-boundary';
  const part = (head, data) => `--${boundary}\r\n${head}\r\n\r\n${data}\r\n`;
  const body = part('Content-Disposition: form-data; name="amount"', '4.50') +
    part('Content-Disposition: form-data; name="fund"', '1') +
    part('Content-Disposition: form-data; name="tags"', '["a","b"]') +
    part('Content-Disposition: form-data; name="receipt"; filename="r.png"\r\nContent-Type: image/png', 'PNG') +
    part('Content-Disposition: form-data; name="receipt"; filename="r2.pdf"', 'PDF!') + `--${boundary}--\r\n`;
  const res = await call('POST', '/api/expenses/', {
    body,
    headers: { ...auth, 'Content-Type': `multipart/form-data; boundary=${boundary}`, 'X-Offline-Mutation-Id': 'm-files' },
  });
  assert.equal(res.status, 201);
  const [expense] = await documents('expenses');
  assert.deepEqual({ amount: expense.amount, tags: expense.tags, client_uuid: expense.client_uuid }, { amount: '4.50', tags: ['a', 'b'], client_uuid: 'm-files' });
  assert.deepEqual(expense.attachments, [
    { field: 'receipt', filename: 'r.png', content_type: 'image/png', size: 3 },
    { field: 'receipt', filename: 'r2.pdf', content_type: null, size: 4 },
  ]);
});
