'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { startServer, signIn } = require('./helpers');

/** A POST whose answer may be cut short: true when it arrived whole. */
function whole(port, path, body, headers) {
  return new Promise((resolve) => {
    const text = JSON.stringify(body);
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path, agent: false,
      headers: { ...headers, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) } }, (res) => {
      res.on('end', () => resolve(true));
      res.on('aborted', () => resolve(false));
      res.on('error', () => resolve(false));
      res.resume();
    });
    req.on('error', () => resolve(false));
    req.end(text);
  });
}

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const headers = { Authorization: `Bearer ${json.access}` };
  const batch = (operations) => s.call('POST', '/api/v2/mobile-sync/push-batch/', { body: { operations }, headers });
  return { ...s, headers, batch };
}

const sale = (n, extra = {}) => ({
  mutation_id: `m-${n}`, client_uuid: `m-${n}`, type: 'sale', method: 'POST', path: '/api/sales/',
  payload: { amount: '5.00', fund: 1, sale_date: '2026-03-10', client_uuid: `m-${n}` }, ...extra,
});

test('a batch runs each operation as its single request, once per mutation id', async (t) => {
  const { batch, call, headers, control } = await session(t);
  const first = await batch([sale(1), sale(2), { ...sale(3), payload: { amount: '5.00', fund: 1, sale_date: '2026-01-15' } }]);
  assert.equal(first.status, 200);
  assert.deepEqual(first.json.results.map((r) => r.status_code), [201, 201, 409]);
  assert.equal(first.json.results[2].data.code, 'PERIOD_CLOSED');
  // The same operations again, alone and in a batch: the first answers come back.
  const again = await batch([sale(1), sale(2)]);
  assert.deepEqual(again.json.results.map((r) => [r.status_code, r.replayed, r.data.id]), [[201, true, first.json.results[0].data.id], [201, true, first.json.results[1].data.id]]);
  const single = await call('POST', '/api/sales/', { body: sale(1).payload, headers: { ...headers, 'X-Offline-Mutation-Id': 'm-1' } });
  assert.equal(single.json.id, first.json.results[0].data.id);
  assert.equal((await control('GET', 'documents?collection=sales')).json.length, 2);
});

test('a lost batch answer sent again leaves one document each', async (t) => {
  const { batch, control, port, headers } = await session(t);
  await control('POST', 'rules', { path: '/api/v2/mobile-sync/push-batch/', action: 'drop_after_commit', count: 1 });
  assert.equal(await whole(port, '/api/v2/mobile-sync/push-batch/', { operations: [sale(1), sale(2)] }, headers), false);
  const resent = await batch([sale(1), sale(2)]);
  assert.deepEqual(resent.json.results.map((r) => r.replayed), [true, true]);
  assert.equal((await control('GET', 'documents?collection=sales')).json.length, 2);
});

test('refusals: a dead token, a bad body, a fault rule on an operation\'s path', async (t) => {
  const { call, batch, control } = await session(t);
  assert.equal((await call('POST', '/api/v2/mobile-sync/push-batch/', { body: { operations: [sale(1)] }, headers: { Authorization: 'Bearer nope' } })).status, 401);
  assert.equal((await batch([])).status, 400);
  assert.equal((await batch([{ ...sale(1), path: '/elsewhere/' }])).json.results[0].status_code, 400);
  await control('POST', 'rules', { path: '/api/sales/', status: 429, count: 1, body: { detail: 'مهلاً' } });
  const limited = await batch([sale(1), sale(2)]);
  assert.deepEqual(limited.json.results.map((r) => r.status_code), [429, 201]);
});

test('the sync status, a round on demand, and the alerts resolved', async (t) => {
  const { call, headers } = await session(t);
  const status = await call('GET', '/api/sync/status/', { headers });
  assert.deepEqual([status.json.open_conflicts, status.json.total_dirty_records, status.json.node_role], [2, 4, 'shop']);
  const round = await call('POST', '/api/sync/trigger/', { body: {}, headers });
  assert.deepEqual(round.json, { status: 'ok', push: { pushed: 4 }, pull: { applied: 2 } });
  const open = await call('GET', '/api/sync/conflicts/?status=open&kind=duplicate', { headers });
  assert.equal(open.json.length, 1);
  assert.equal((await call('POST', '/api/sync/conflicts/1/resolve/', { body: { cancel_id: 'nope', status: 'resolved' }, headers })).status, 400);
  const resolved = await call('POST', '/api/sync/conflicts/1/resolve/', { body: { cancel_id: 'P-502', status: 'resolved', note: '' }, headers });
  assert.equal(resolved.json.sides[1].is_cancelled, true);
  assert.equal((await call('POST', '/api/sync/conflicts/2/resolve/', { body: { cancel_id: null, status: 'ignored', note: '' }, headers })).json.status, 'ignored');
  assert.equal((await call('GET', '/api/sync/status/', { headers })).json.open_conflicts, 0);
});
