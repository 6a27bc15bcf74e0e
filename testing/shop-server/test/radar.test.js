'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function setup(t) {
  const srv = await startServer(t);
  await srv.control('POST', 'seed-chat', {});
  const token = (await signIn(srv.call, 'admin')).json.access;
  const call = (method, path, body) => srv.call(method, `/api/${path}`, { body, headers: { Authorization: `Bearer ${token}` } });
  return { srv, call };
}

test('alerts page and filter; summary counts follow actions, learning and muting', async (t) => {
  const { call } = await setup(t);
  const page = (await call('GET', 'radar/alerts/?status=open&min_score=50&page_size=3')).json;
  assert.equal(page.count, 7);
  assert.equal(page.results.length, 3);
  assert.ok(page.next);
  assert.equal((await call('GET', 'radar/alerts/?category=purchases&severity=critical')).json.count, 1);
  assert.equal((await call('POST', 'radar/alerts/1/review/', { note: 'تمت' })).json.status, 'reviewed');
  assert.equal((await call('POST', 'radar/alerts/1/review/', {})).status, 400);
  assert.equal((await call('POST', 'radar/alerts/bulk/', { ids: [2, 3, 1], action: 'dismiss' })).json.updated_count, 2);
  assert.equal((await call('POST', 'radar/alerts/5/learn/', { scope: 'seasonal', expires_days: 45, ceiling_value: null, note: '' })).status, 400);
  assert.equal((await call('POST', 'radar/alerts/5/learn/', { scope: 'seasonal', expires_days: 60, ceiling_value: null, note: '' })).json.updated_alerts_count, 1);
  const muted = (await call('POST', 'radar/alerts/7/mute/', { note: '' })).json;
  assert.deepEqual(muted.config.muted_rule_codes, ['C02_NEGATIVE_FUND_BALANCE']);
  const s = (await call('GET', 'radar/summary/')).json;
  assert.deepEqual([s.open_count, s.reviewed_count, s.learned_count, s.dismissed_count], [4, 1, 1, 2]);
  assert.equal(s.critical_count, 1);
});

test('a scan runs once at a time, moves under control, and the eleventh in an hour is refused', async (t) => {
  const { srv, call } = await setup(t);
  const first = await call('POST', 'radar/scan/', { rebuild_profiles: true });
  assert.equal(first.json.state, 'queued');
  assert.equal((await call('POST', 'radar/scan/', {})).json.already_running, true);
  await srv.control('POST', 'radar/scan', { state: 'done', result: { evaluated_docs: 120, created_count: 2 } });
  assert.equal((await call('GET', 'radar/scan/')).json.state, 'done');
  for (let i = 1; i < 10; i += 1) {
    assert.equal((await call('POST', 'radar/scan/', {})).status, 202);
    await srv.control('POST', 'radar/scan', { state: 'done' });
  }
  assert.equal((await call('POST', 'radar/scan/', {})).status, 429);
});

test('operations filter by period, radar notes and status; the summary counts by type', async (t) => {
  const { call } = await setup(t);
  assert.equal((await call('GET', 'radar/operations/?date_range=week')).json.count, 5);
  assert.equal((await call('GET', 'radar/operations/?date_range=all&radar_only=1')).json.count, 4);
  assert.equal((await call('GET', 'radar/operations/?date_range=all&status=cancelled')).json.count, 1);
  const summary = (await call('GET', 'radar/operations/summary/?date_range=all')).json;
  assert.equal(summary.by_type.sale, 3);
  assert.equal(summary.can_view_profits, true);
});
