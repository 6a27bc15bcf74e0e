'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

test('trash and audit log: a purge of a row still in use answers 409, the log filters by the shop\'s day, each refuses without its right', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body) => s.call(method, `/api/${path}`, { body, headers: h });
  await s.control('POST', 'clock', { now: '2026-03-10T22:30:00Z' });

  const bin = (await call('GET', 'trash/?kind=product')).json;
  assert.deepEqual([bin.count, bin.retention_days, bin.kinds.length], [2, 30, 4]);
  const used = bin.results.find((r) => r.label === 'بسكويت بالتمر');
  assert.equal((await call('POST', `trash/${used.id}/purge/`, {})).status, 409);
  assert.equal((await call('POST', `trash/${used.id}/purge/`, {})).status, 404);
  assert.match((await call('POST', 'trash/1/restore/', {})).json.message, /استُرجع/);

  const today = (await call('GET', 'activity/log/?date_from=2026-03-11&date_to=2026-03-11')).json;
  assert.deepEqual(today.results.map((r) => r.action), ['invoice_cancel']);
  assert.equal((await call('GET', 'activity/summary/')).json.today, 1);
  assert.deepEqual((await call('GET', 'activity/log/?user=system')).json.results.map((r) => r.description), ['تحديث سعر تلقائي']);

  const cashier = { Authorization: `Bearer ${(await signIn(s.call, 'cashier')).json.access}` };
  assert.equal((await s.call('GET', '/api/activity/log/', { headers: cashier })).json.detail, 'ليست لديك صلاحية «عرض سجل التدقيق». اطلبها من مدير المحل.');
  assert.equal((await s.call('GET', '/api/trash/', { headers: cashier })).status, 403);
});

test('telegram: the token is kept and never answered back, keys are answered masked, the test registers the webhook', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body) => s.call(method, `/api/telegram/${path}`, { body, headers: h });
  assert.equal((await call('POST', 'test-connection/', {})).json.ok, false);
  assert.equal((await call('PUT', 'settings/', { bot_token: 'short' })).status, 400);
  const saved = (await call('PUT', 'settings/', { bot_token: '123456789:AAH-secret-token-value-0001' })).text;
  assert.doesNotMatch(saved + (await call('GET', 'settings/')).text, /AAH-secret/);
  assert.deepEqual((await call('POST', 'test-connection/', {})).json, { ok: true, webhook: true, username: 'kesto_demo_bot' });
  await call('POST', 'gemini-keys/', { bulk_keys: 'AIzaSyKey0001abcd\nbadkey00000009', label: 'رئيسي' });
  const keys = (await call('GET', 'gemini-keys/')).text;
  assert.match(keys, /AIza…abcd/);
  assert.doesNotMatch(keys, /AIzaSyKey0001abcd/);
  assert.deepEqual((await call('POST', 'gemini-keys/test/', { test_all: true })).json, { total: 2, ok: 1 });
  assert.deepEqual((await call('GET', 'status/')).json.stats, { active_accounts: 1 });
});

test('web push: the configuration carries a P-256 public key; a subscription is registered once per endpoint and unregistered by it', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body) => s.call(method, `/api/${path}`, { body, headers: h });
  const config = (await call('GET', 'notifications/config/')).json;
  assert.equal(config.webpush_enabled, true);
  assert.equal(Buffer.from(config.vapid_public_key, 'base64url').length, 65, 'an uncompressed P-256 point');
  const subscription = { endpoint: 'https://push.example/abc', keys: { p256dh: 'BPk', auth: 'au' } };
  for (const [body, field] of [[{ channel: 'sms', subscription }, 'channel'], [{ channel: 'webpush', subscription: { endpoint: 'http://push.example/x', keys: subscription.keys } }, 'subscription'],
    [{ channel: 'webpush', subscription: { endpoint: subscription.endpoint } }, 'subscription']]) {
    const r = await call('POST', 'notifications/register-token/', body);
    assert.deepEqual([r.status, Object.keys(r.json)], [400, [field]]);
  }
  const body = { channel: 'webpush', subscription, device_id: 'web-1', flavor: 'web', device_label: 'متصفّح لينكس' };
  assert.equal((await call('POST', 'notifications/register-token/', body)).json.count, 1);
  assert.equal((await call('POST', 'notifications/register-token/', body)).json.count, 1, 'the same endpoint again replaces it');
  assert.equal((await call('POST', 'notifications/unregister-token/', { channel: 'webpush', endpoint: subscription.endpoint })).json.removed, 1);
  assert.equal((await call('POST', 'notifications/unregister-token/', { channel: 'webpush', endpoint: subscription.endpoint })).json.removed, 0);
});

test('updates: the summary carries a highlighted release only once the demo seeds one', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const summary = async () => (await s.call('GET', '/api/updates/summary/', { headers: { Authorization: `Bearer ${json.access}` } })).json;
  assert.equal((await summary()).highlight, null);
  await s.control('POST', 'seed-release-highlight');
  const { highlight, latest_published_at: latest } = await summary();
  assert.deepEqual([highlight.id, highlight.published_at, highlight.entries.map((e) => e.kind)], [3, latest, ['new', 'improved', 'fixed']]);
});
