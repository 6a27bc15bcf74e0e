'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

const bearer = (token) => ({ Authorization: `Bearer ${token}` });
const cookieOf = (res) => (res.headers['set-cookie'] ?? []).map((c) => c.split(';')[0]).join('; ');

test('sign-in', async (t) => {
  const { call } = await startServer(t);
  const cases = [
    { name: 'right password', body: { username: 'cashier', password: 'cashier1234' }, status: 200 },
    { name: 'wrong password', body: { username: 'cashier', password: 'nope' }, status: 401 },
    { name: 'unknown user', body: { username: 'ghost', password: 'cashier1234' }, status: 401 },
    { name: 'inactive user', body: { username: 'former', password: 'former1234' }, status: 401 },
    { name: 'another shop\'s password', body: { username: 'admin', password: 'branch1234' }, status: 401 },
    { name: 'missing password', body: { username: 'cashier' }, status: 400, field: 'password' },
    { name: 'empty user name', body: { username: '', password: 'x' }, status: 400, field: 'username' },
    { name: 'malformed JSON', body: '{"username": ', status: 400 },
  ];
  for (const c of cases) {
    const res = await call('POST', '/api/auth/login/', { body: c.body });
    assert.equal(res.status, c.status, c.name);
    if (c.status === 401) assert.equal(res.json.detail, 'لا يوجد حساب نشط بهذه البيانات.', c.name);
    if (c.field) assert.deepEqual(Object.keys(res.json), [c.field], c.name);
  }
});

test('the user record carries what the page relies on and no secret', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call, 'cashier');
  assert.equal(typeof json.access, 'string');
  assert.equal(typeof json.refresh, 'string');
  assert.equal(json.user.role, 'cashier');
  assert.equal(json.user.has_quick_pin, true);
  assert.ok(json.user.permissions_list.includes('sales.create'));
  for (const key of ['id', 'username', 'full_name', 'role_display', 'perm_version', 'email', 'phone', 'is_company_owner']) {
    assert.ok(key in json.user, key);
  }
  for (const secret of ['password', 'quick_pin']) assert.ok(!(secret in json.user), secret);
  // The access token is a JWT whose payload the page can read.
  const payload = JSON.parse(Buffer.from(json.access.split('.')[1], 'base64url').toString());
  assert.equal(payload.user_id, json.user.id);
});

test('the host names the shop', async (t) => {
  const { call, port } = await startServer(t);
  const branch = await call('POST', '/api/auth/login/', {
    body: { username: 'admin', password: 'branch1234' },
    host: `localhost:${port}`,
  });
  assert.equal(branch.status, 200);
  // A token of one shop is worth nothing at another.
  const me = await call('GET', '/api/auth/me/', { headers: bearer(branch.json.access) });
  assert.equal(me.status, 401);
  const unknown = await call('GET', '/api/health/', { host: `shop.invalid:${port}` });
  assert.equal(unknown.status, 404);
});

test('refresh in body form rotates the refresh token', async (t) => {
  const { call } = await startServer(t);
  const { json: login } = await signIn(call);
  const first = await call('POST', '/api/auth/refresh/', { body: { refresh: login.refresh } });
  assert.equal(first.status, 200);
  assert.notEqual(first.json.access, login.access);
  assert.equal(typeof first.json.refresh, 'string');
  const reused = await call('POST', '/api/auth/refresh/', { body: { refresh: login.refresh } });
  assert.equal(reused.status, 401);
  assert.equal(reused.json.code, 'token_not_valid');
  const next = await call('POST', '/api/auth/refresh/', { body: { refresh: first.json.refresh } });
  assert.equal(next.status, 200);
  assert.equal((await call('POST', '/api/auth/refresh/', { body: {} })).status, 400);
});

test('cookie form: the refresh token never appears in a body', async (t) => {
  const { call } = await startServer(t);
  const cookieHeader = { 'X-Refresh-Cookie': '1' };
  const login = await signIn(call, 'admin', 'admin1234', cookieHeader);
  assert.equal(login.json.refresh, undefined);
  const setCookie = login.headers['set-cookie'][0];
  assert.match(setCookie, /^kesto_refresh=[^;]+; Path=\/api\/auth\/; HttpOnly; SameSite=Lax/);

  const refreshed = await call('POST', '/api/auth/refresh/', { body: {}, headers: { ...cookieHeader, Cookie: cookieOf(login) } });
  assert.equal(refreshed.status, 200);
  assert.equal(refreshed.json.refresh, undefined);
  assert.equal(typeof refreshed.json.access, 'string');

  // Logging out with the rotated cookie revokes it and clears it.
  const out = await call('POST', '/api/auth/logout/', { body: {}, headers: { ...cookieHeader, Cookie: cookieOf(refreshed) } });
  assert.equal(out.status, 200);
  assert.match(out.headers['set-cookie'][0], /Max-Age=0/);
  const after = await call('POST', '/api/auth/refresh/', { body: {}, headers: { ...cookieHeader, Cookie: cookieOf(refreshed) } });
  assert.equal(after.status, 401);
});

test('logout revokes the refresh token and succeeds again for a revoked one', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  for (let i = 0; i < 2; i++) {
    assert.equal((await call('POST', '/api/auth/logout/', { body: { refresh: json.refresh } })).status, 200);
  }
  assert.equal((await call('POST', '/api/auth/refresh/', { body: { refresh: json.refresh } })).status, 401);
});

test('access tokens expire by the server clock and by the control call', async (t) => {
  const { call, control } = await startServer(t, { accessLifetimeS: 60 });
  const { json } = await signIn(call);
  assert.equal((await call('GET', '/api/auth/me/', { headers: bearer(json.access) })).status, 200);
  await control('POST', 'clock', { advance_ms: 61_000 });
  const expired = await call('GET', '/api/auth/me/', { headers: bearer(json.access) });
  assert.equal(expired.status, 401);
  assert.equal(expired.json.code, 'token_not_valid');

  const fresh = (await call('POST', '/api/auth/refresh/', { body: { refresh: json.refresh } })).json;
  assert.equal((await call('GET', '/api/auth/me/', { headers: bearer(fresh.access) })).status, 200);
  await control('POST', 'tokens/expire', { username: 'admin' });
  assert.equal((await call('GET', '/api/auth/me/', { headers: bearer(fresh.access) })).status, 401);
  assert.equal((await call('POST', '/api/auth/refresh/', { body: { refresh: fresh.refresh } })).status, 200);
  await control('POST', 'tokens/expire', { refresh: true });
  assert.equal((await call('POST', '/api/auth/refresh/', { body: { refresh: fresh.refresh } })).status, 401);
});

test('authorisation header forms', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  const cases = [
    [{}, 401],
    [{ Authorization: `Bearer ${json.access}` }, 200],
    [{ Authorization: `bearer ${json.access}` }, 401],
    [{ Authorization: `Token ${json.access}` }, 401],
    [{ Authorization: 'Bearer offline-token-1-1700000000000' }, 401],
    [{ Authorization: `Bearer ${json.refresh}` }, 401],
  ];
  for (const [headers, status] of cases) {
    assert.equal((await call('GET', '/api/auth/me/', { headers })).status, status, JSON.stringify(headers));
  }
});

test('X-Perm-Version follows the user record', async (t) => {
  const { call, control } = await startServer(t);
  const { json } = await signIn(call, 'cashier');
  const first = await call('GET', '/api/auth/me/', { headers: bearer(json.access) });
  assert.equal(first.headers['x-perm-version'], '1');
  await control('PATCH', 'users/cashier', { perm_version: 7, permissions_list: ['sales.view'] });
  const second = await call('GET', '/api/store-settings/', { headers: bearer(json.access) });
  assert.equal(second.headers['x-perm-version'], '7');
  const me = await call('GET', '/api/auth/me/', { headers: bearer(json.access) });
  assert.deepEqual(me.json.permissions_list, ['sales.view']);
  assert.equal((await call('GET', '/api/health/')).headers['x-perm-version'], undefined);
});

test('store settings: identity before sign-in, everything after, refused for a dead token', async (t) => {
  const { call, control } = await startServer(t);
  const anonymous = await call('GET', '/api/store-settings/');
  assert.deepEqual(anonymous.json, {
    name: 'متجر كستو التجريبي',
    logo: null,
    country_code: 'PS',
    timezone: 'Asia/Hebron',
    currency_code: 'ILS',
    currency_decimal_places: 2,
    calendar_type: 'gregorian',
    currency_display_mode: 'symbol',
    currency_symbol_position: 'after',
    date_format: 'DD/MM/YYYY',
    time_format: '24h',
    numeral_system: 'western',
    hijri_offset_days: 0,
  });
  const { json } = await signIn(call);
  const full = await call('GET', '/api/store-settings/', { headers: bearer(json.access) });
  assert.equal(full.json.enable_restaurant, true);
  await control('POST', 'tokens/expire', {});
  assert.equal((await call('GET', '/api/store-settings/', { headers: bearer(json.access) })).status, 401);
});

test('a dead token is refused wherever the header is read, and ignored where it is not', async (t) => {
  const { call, control } = await startServer(t);
  const { json } = await signIn(call);
  await control('POST', 'tokens/expire', {});
  const dead = bearer(json.access);
  const cases = [
    ['POST', '/api/app-update/heartbeat/', { device_id: 'web-1' }, 401],
    ['POST', '/api/app-update/report-error/', { error_type: 'crash', severity: 'info', message: 'x' }, 401],
    ['GET', '/api/auth/me/', undefined, 401],
    ['GET', '/api/health/', undefined, 200],
    ['POST', '/api/auth/login/', { username: 'admin', password: 'admin1234' }, 200],
    ['POST', '/api/auth/logout/', { refresh: json.refresh }, 200],
    ['GET', '/api/auth/password-reset/request/', undefined, 200],
  ];
  for (const [method, path, body, status] of cases) {
    assert.equal((await call(method, path, { body, headers: dead })).status, status, path);
  }
});

test('health answers with the server clock in the Date header', async (t) => {
  const { call, control } = await startServer(t);
  await control('POST', 'clock', { now: '2030-01-02T03:04:05Z', frozen: true });
  const res = await call('GET', '/api/health/?ngsw-bypass=true&t=1');
  assert.equal(res.status, 200);
  assert.equal(res.headers.date, 'Wed, 02 Jan 2030 03:04:05 GMT');
  await control('POST', 'clock', { real: true });
  const skew = Math.abs(Date.parse((await call('GET', '/api/health/')).headers.date) - Date.now());
  assert.ok(skew < 2000, `skew ${skew}`);
});

test('quick sign-in and sensitive-action confirmation', async (t) => {
  const { call } = await startServer(t);
  const cases = [
    [{ user_id: 2, pin: '2222' }, 200],
    [{ user_id: 2, pin: '0000' }, 401],
    [{ user_id: 3, pin: '' }, 400],
    [{ user_id: 3, pin: 'waiter1234' }, 401],
    [{ pin: '2222' }, 400],
  ];
  for (const [body, status] of cases) {
    assert.equal((await call('POST', '/api/auth/quick-login/', { body })).status, status, JSON.stringify(body));
  }
  const cashier = (await signIn(call, 'cashier')).json;
  const waiter = (await signIn(call, 'waiter')).json;
  const confirm = (token, pin) => call('POST', '/api/auth/confirm-action/', { body: { pin }, headers: bearer(token) });
  assert.equal((await confirm(cashier.access, '2222')).status, 200);
  assert.equal((await confirm(cashier.access, 'cashier1234')).status, 401, 'a user with a quick code confirms with it');
  assert.equal((await confirm(waiter.access, 'waiter1234')).status, 200, 'without one, with the password');
  assert.equal((await confirm(waiter.access, 'wrong')).status, 401);
});

test('active users come in pages', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  const page1 = await call('GET', '/api/auth/active-users/?page=1&page_size=2', { headers: bearer(json.access) });
  assert.equal(page1.json.count, 5);
  assert.equal(page1.json.total_pages, 3);
  assert.equal(page1.json.previous, null);
  assert.ok(page1.json.next.endsWith('/api/auth/active-users/?page=2&page_size=2'));
  assert.deepEqual(page1.json.results.map((u) => u.username), ['admin', 'cashier']);
  const last = await call('GET', '/api/auth/active-users/?page=3&page_size=2', { headers: bearer(json.access) });
  assert.equal(last.json.next, null);
  assert.deepEqual(last.json.results.map((u) => u.username), ['clerk']);
  assert.equal((await call('GET', '/api/auth/active-users/?page=9', { headers: bearer(json.access) })).status, 404);
  assert.equal((await call('GET', '/api/auth/active-users/?page=0', { headers: bearer(json.access) })).status, 400);
});

test('password reset by link', async (t) => {
  const { call, control, port } = await startServer(t);
  assert.deepEqual((await call('GET', '/api/auth/password-reset/request/')).json, { enabled: true });
  assert.equal((await call('POST', '/api/auth/password-reset/request/', { body: { identifier: '' } })).status, 400);
  const disabled = await call('POST', '/api/auth/password-reset/request/', { body: { identifier: 'admin' }, host: `localhost:${port}` });
  assert.equal(disabled.status, 503);

  const session = (await signIn(call, 'cashier')).json;
  const { token } = (await control('POST', 'reset-links', { username: 'cashier' })).json;
  const link = { 'X-Reset-Token': token };
  const info = await call('GET', '/api/auth/password-reset/', { headers: link });
  assert.deepEqual(info.json, { username: 'cashier', full_name: 'ليلى الكاشير', store_name: 'متجر كستو التجريبي' });
  const bad = [
    [{ password: 'short', password_confirm: 'short' }, 'password'],
    [{ password: 'long enough', password_confirm: 'other one' }, 'password_confirm'],
  ];
  for (const [body, field] of bad) {
    const res = await call('POST', '/api/auth/password-reset/', { body, headers: link });
    assert.equal(res.status, 400);
    assert.deepEqual(Object.keys(res.json), [field]);
  }
  const done = await call('POST', '/api/auth/password-reset/', { body: { password: 'new-pass-1', password_confirm: 'new-pass-1' }, headers: link });
  assert.equal(done.status, 200);
  // The link works once; earlier sessions and the quick code are gone.
  assert.equal((await call('GET', '/api/auth/password-reset/', { headers: link })).status, 400);
  assert.equal((await call('POST', '/api/auth/refresh/', { body: { refresh: session.refresh } })).status, 401);
  assert.equal((await signIn(call, 'cashier', 'new-pass-1')).json.user.has_quick_pin, false);
});

test('company access token carries the actor', async (t) => {
  const { call, control } = await startServer(t);
  const { token } = (await control('POST', 'tokens/company-access', { company: 'شركة النور' })).json;
  const payload = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
  assert.equal(payload.acting_company_admin.company, 'شركة النور');
  assert.equal((await call('GET', '/api/auth/me/', { headers: bearer(token) })).status, 200);
});

test('unknown paths and methods', async (t) => {
  const { call } = await startServer(t);
  assert.equal((await call('GET', '/api/nothing-here/')).status, 404);
  assert.equal((await call('GET', '/api/health')).status, 404, 'API paths end with a slash');
  const wrongMethod = await call('DELETE', '/api/auth/login/');
  assert.equal(wrongMethod.status, 405);
  assert.equal(wrongMethod.headers.allow, 'POST');
});
