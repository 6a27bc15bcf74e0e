'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  return { ...s, headers: { Authorization: `Bearer ${json.access}` } };
}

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
