'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, request } = require('./helpers');

test('offline: every request loses its connection until the server is back', async (t) => {
  const { call, control } = await startServer(t);
  await control('POST', 'offline', { offline: true });
  for (const path of ['/api/health/', '/api/auth/login/', '/index.html']) {
    assert.equal((await call('GET', path)).status, 0, path);
  }
  assert.equal((await control('GET', 'state')).json.offline, true, 'the control API stays reachable');
  await control('POST', 'offline', { offline: false });
  assert.equal((await call('GET', '/api/health/')).status, 200);
  const log = (await control('GET', 'requests?path=/api/health/')).json;
  assert.deepEqual(log.map((e) => [e.status, e.fault]), [[0, 'offline'], [200, null]]);
});

test('fault rules apply to the next N matching requests', async (t) => {
  const { call, control } = await startServer(t);
  await control('POST', 'rules', { path: '/api/auth/*', method: 'POST', count: 2, status: 429, body: { detail: 'مهلاً' } });
  const login = () => call('POST', '/api/auth/login/', { body: { username: 'admin', password: 'admin1234' } });
  // GET does not match the rule's method and does not use up a count.
  assert.equal((await call('GET', '/api/auth/me/')).status, 401);
  const first = await login();
  assert.deepEqual([first.status, first.json], [429, { detail: 'مهلاً' }]);
  assert.equal((await login()).status, 429);
  assert.equal((await login()).status, 200);
  assert.deepEqual((await control('GET', 'rules')).json.rules, []);
});

test('fault actions', async (t) => {
  const { call, control, port } = await startServer(t);
  const cases = [
    { rule: { action: 'status', status: 503 }, expect: (r) => r.status === 503 && r.json.detail === 'Injected 503.' },
    { rule: { action: 'drop' }, expect: (r) => r.status === 0 },
    { rule: { action: 'malformed' }, expect: (r) => r.status === 200 && r.json === undefined && r.headers['content-type'] === 'application/json' },
    { rule: { action: 'status', status: 200, body: { unexpected: true } }, expect: (r) => r.json.unexpected === true },
    { rule: { action: 'pass', delay_ms: 150 }, expect: (r, ms) => r.status === 200 && ms >= 140 },
  ];
  for (const c of cases) {
    await control('POST', 'rules', { path: '/api/health/', count: 1, ...c.rule });
    const started = Date.now();
    const res = await call('GET', '/api/health/');
    assert.ok(c.expect(res, Date.now() - started), JSON.stringify(c.rule));
    assert.equal((await call('GET', '/api/health/')).status, 200, `${JSON.stringify(c.rule)} is used up`);
  }
  await control('POST', 'rules', { path: '/api/health/', action: 'hang' });
  await assert.rejects(request(port, 'GET', '/api/health/', { timeoutMs: 200 }), /timeout/);
});

test('a passing rule adds its headers to the normal answer', async (t) => {
  const { call, control } = await startServer(t);
  const login = await call('POST', '/api/auth/login/', { body: { username: 'admin', password: 'admin1234' } });
  await control('POST', 'rules', { path: '/api/*', action: 'pass', count: 1, headers: { 'X-Perm-Version': '9' } });
  const me = await call('GET', '/api/auth/me/', { headers: { Authorization: `Bearer ${login.json.access}` } });
  assert.deepEqual([me.status, me.headers['x-perm-version'], me.json.username], [200, '9', 'admin']);
  const next = await call('GET', '/api/auth/me/', { headers: { Authorization: `Bearer ${login.json.access}` } });
  assert.equal(next.headers['x-perm-version'], '1');
});

test('a rule without a count stays until removed', async (t) => {
  const { call, control } = await startServer(t);
  const { id } = (await control('POST', 'rules', { path: '/api/health/', status: 502 })).json;
  for (let i = 0; i < 3; i++) assert.equal((await call('GET', '/api/health/')).status, 502);
  await control('DELETE', `rules/${id}`);
  assert.equal((await call('GET', '/api/health/')).status, 200);
});

test('invalid rules are refused with the offending field', async (t) => {
  const { control } = await startServer(t);
  const cases = [
    [{}, 'path'],
    [{ path: 'api/health/' }, 'path'],
    [{ path: '/x', action: 'explode' }, 'action'],
    [{ path: '/x', count: 0 }, 'count'],
    [{ path: '/x', status: 42 }, 'status'],
    [{ path: '/x', delay_ms: -1 }, 'delay_ms'],
  ];
  for (const [rule, field] of cases) {
    const res = await control('POST', 'rules', rule);
    assert.equal(res.status, 400, JSON.stringify(rule));
    assert.ok(field in res.json, JSON.stringify(res.json));
  }
});

test('CORS for the desktop window', async (t) => {
  const { call, control } = await startServer(t);
  const preflight = await call('OPTIONS', '/api/auth/me/', {
    headers: { Origin: 'kesto://app', 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' },
  });
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers['access-control-allow-origin'], 'kesto://app');
  assert.match(preflight.headers['access-control-allow-headers'], /Authorization/);
  assert.match(preflight.headers['access-control-allow-headers'], /X-Offline-Mutation-Id/);

  // The page reads Date (clock offset) and X-Perm-Version: both must be exposed.
  const reply = await call('GET', '/api/health/', { headers: { Origin: 'kesto://app' } });
  const exposed = reply.headers['access-control-expose-headers'].split(',').map((h) => h.trim().toLowerCase());
  for (const h of ['date', 'x-perm-version']) assert.ok(exposed.includes(h), h);

  for (const origin of ['https://elsewhere.test', 'kesto://app.evil.test', 'http://127.0.0.1:1']) {
    const stranger = await call('GET', '/api/health/', { headers: { Origin: origin } });
    assert.equal(stranger.headers['access-control-allow-origin'], undefined, origin);
  }

  // A preflight does not use up a fault rule meant for the real call.
  await control('POST', 'rules', { path: '/api/health/', count: 1, status: 503 });
  await call('OPTIONS', '/api/health/', { headers: { Origin: 'kesto://app', 'Access-Control-Request-Method': 'GET' } });
  assert.equal((await call('GET', '/api/health/', { headers: { Origin: 'kesto://app' } })).status, 503);
});

test('allowed origins are globs', async (t) => {
  const { call } = await startServer(t, { allowedOrigins: ['kesto://app', 'http://127.0.0.1:*'] });
  const cases = [
    ['http://127.0.0.1:4200', 'http://127.0.0.1:4200'],
    ['http://localhost:4200', undefined],
  ];
  for (const [origin, allowed] of cases) {
    const reply = await call('GET', '/api/health/', { headers: { Origin: origin } });
    assert.equal(reply.headers['access-control-allow-origin'], allowed, origin);
  }
});

test('the request log records what arrived', async (t) => {
  const { call, control } = await startServer(t);
  await call('POST', '/api/app-update/heartbeat/', { body: { device_id: 'web-abc' }, headers: { 'X-Offline-Mutation-Id': 'm1' } });
  const [entry] = (await control('GET', 'requests?method=post')).json;
  assert.equal(entry.path, '/api/app-update/heartbeat/');
  assert.deepEqual(entry.body, { device_id: 'web-abc' });
  assert.equal(entry.status, 200);
  assert.equal(entry.mutation_id, 'm1');
  assert.equal(entry.shop, 'demo');
  await control('DELETE', 'requests');
  assert.deepEqual((await control('GET', 'requests')).json, []);
});

test('writes with X-Offline-Mutation-Id run once', async (t) => {
  const { call, control, port } = await startServer(t);
  const report = { error_type: 'crash', severity: 'critical', message: 'boom', details: {} };
  const send = (id, path = '/api/app-update/report-error/', host) =>
    call('POST', path, { body: report, headers: { 'X-Offline-Mutation-Id': id }, host });
  const [a, b] = await Promise.all([send('job-1'), send('job-1')]);
  assert.equal(a.json.id, b.json.id);
  const replay = await send('job-1');
  assert.equal(replay.json.id, a.json.id);
  assert.equal(replay.headers['x-idempotent-replay'], 'true');
  assert.equal((await send('job-2')).json.id, a.json.id + 1);
  assert.equal((await control('GET', 'reports')).json.error_reports.length, 2);
  // The same id on another path is a client fault; at another shop it is another mutation.
  assert.equal((await send('job-1', '/api/app-update/heartbeat/')).status, 409);
  assert.equal((await send('job-1', undefined, `localhost:${port}`)).status, 201);
});

test('a write that failed with a server error runs again on retry', async (t) => {
  const { call, control } = await startServer(t);
  const body = { error_type: 'crash', severity: 'critical', message: 'x' };
  await control('POST', 'rules', { path: '/api/app-update/report-error/', count: 1, status: 503 });
  const send = () => call('POST', '/api/app-update/report-error/', { body, headers: { 'X-Offline-Mutation-Id': 'j' } });
  assert.equal((await send()).status, 503);
  assert.equal((await send()).status, 201);
  assert.equal((await control('GET', 'reports')).json.error_reports.length, 1);
});
