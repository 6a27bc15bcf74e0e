'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

const bearer = (token) => ({ Authorization: `Bearer ${token}` });

/** A multipart body the way a browser sends one. */
function multipart(fields, file) {
  const boundary = '----kestoTestBoundary';
  const parts = Object.entries(fields).map(([k, v]) => `--${boundary}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${v}\r\n`);
  let body = parts.join('');
  if (file) body += `--${boundary}\r\nContent-Disposition: form-data; name="${file.name}"; filename="${file.filename}"\r\nContent-Type: ${file.type}\r\n\r\n${file.data}\r\n`;
  body += `--${boundary}--\r\n`;
  return { body, headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}`, 'Content-Length': Buffer.byteLength(body) } };
}

test('store settings: a multipart save stores only its fields, with a logo, and warns about open shifts', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  const form = multipart({ enable_shifts: 'false', expiry_alert_days: '365', enabled_payment_methods: '["cash","card"]' },
    { name: 'logo', filename: 'logo.png', type: 'image/png', data: 'PNGDATA' });
  const res = await call('PUT', '/api/store-settings/', { ...form, headers: { ...form.headers, ...bearer(json.access) } });
  assert.equal(res.status, 200);
  assert.equal(res.json.enable_shifts, false);
  assert.equal(res.json.expiry_alert_days, 365);
  assert.deepEqual(res.json.enabled_payment_methods, ['cash', 'card']);
  assert.match(res.json.logo, /^data:image\/png;base64,/);
  assert.match(res.json.open_shifts_warning, /وردية مفتوحة/);
  assert.equal(res.json.enable_restaurant, true, 'untouched fields stay');
});

test('store settings: field errors refuse the whole change', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  const cases = [
    [{ expiry_alert_days: 400 }, 'expiry_alert_days'],
    [{ enabled_payment_methods: ['cash', 'bitcoin'] }, 'enabled_payment_methods'],
    [{ timezone: 'Mars/Olympus' }, 'timezone'],
    [{ currency_code: 'XYZ' }, 'currency_code'],
    [{ name: '  ' }, 'name'],
  ];
  for (const [body, field] of cases) {
    const res = await call('PUT', '/api/store-settings/', { body: { ...body, enable_pharmacy: true }, headers: bearer(json.access) });
    assert.equal(res.status, 400, field);
    assert.ok(Array.isArray(res.json[field]), field);
  }
  const after = await call('GET', '/api/store-settings/', { headers: bearer(json.access) });
  assert.equal(after.json.enable_pharmacy, false);
});

test('store settings: the held policy is stored normalised; one that is not an object is refused whole', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  const h = bearer(json.access);
  const before = await call('GET', '/api/store-settings/', { headers: h });
  assert.deepEqual(before.json.held_policy, { conflict_policy: 'last_wins', held_stale_hours: 24 }, 'the demo shop starts as a small shop');
  const held_policy = { edit_mode: 'single_editor', edit_lease_seconds: 5000, notify_owner_on: ['deleted', 'x', 'opened'], delete_requires_reason: false, extra: 1 };
  const saved = await call('PUT', '/api/store-settings/', { body: { held_policy }, headers: h });
  assert.equal(saved.status, 200);
  assert.equal(saved.json.held_policy.edit_mode, 'single_editor');
  assert.equal(saved.json.held_policy.edit_lease_seconds, 600);
  assert.deepEqual(saved.json.held_policy.notify_owner_on, ['opened', 'deleted']);
  assert.equal(saved.json.held_policy.delete_requires_reason, true);
  assert.equal(saved.json.held_policy.draft_reserve, 'warn');
  assert.equal('extra' in saved.json.held_policy, false);
  const refused = await call('PUT', '/api/store-settings/', { body: { held_policy: ['free'], enable_pharmacy: true }, headers: h });
  assert.equal(refused.status, 400);
  assert.ok(Array.isArray(refused.json.held_policy));
  const after = await call('GET', '/api/store-settings/', { headers: h });
  assert.equal(after.json.enable_pharmacy, false);
  assert.equal(after.json.held_policy.edit_mode, 'single_editor');
  assert.deepEqual((await call('GET', '/api/auth/roles/', { headers: h })).json.results.map((r) => r.name).slice(0, 3), ['مدير', 'كاشير', 'أمين مخزن']);
});

test('currencies: list, add with a rate, record a rate, convert through the base', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  const h = bearer(json.access);
  assert.deepEqual((await call('GET', '/api/currencies/', { headers: h })).json.map((c) => c.currency_code), ['ILS', 'USD', 'JOD']);
  assert.equal((await call('POST', '/api/currencies/', { body: { currency_code: 'eur', initial_rate: '0' }, headers: h })).status, 400);
  const added = await call('POST', '/api/currencies/', { body: { currency_code: 'eur', decimal_places: 2, initial_rate: '3.9' }, headers: h });
  assert.equal(added.json.latest_rate, '3.900000');
  await call('POST', '/api/currencies/rates/', { body: { currency_code: 'USD', rate: '3.66' }, headers: h });
  assert.equal((await call('GET', '/api/currencies/rates/latest/', { headers: h })).json.rates.USD.rate, '3.660000');
  const conv = await call('POST', '/api/currencies/convert/', { body: { from_currency: 'JOD', to_currency: 'USD', amount: '10' }, headers: h });
  assert.equal(conv.json.converted_amount.slice(0, 6), '14.071');
  assert.equal((await call('PATCH', `/api/currencies/${added.json.id}/`, { body: { is_active: false }, headers: h })).json.is_active, false);
});

test('backups: a download is the file with its name; the branch shop keeps JOD', async (t) => {
  const { call, port } = await startServer(t);
  const { json } = await signIn(call);
  const res = await call('GET', '/api/backups/31/download/', { headers: bearer(json.access) });
  assert.equal(res.status, 200);
  assert.match(res.headers['content-disposition'], /backup-2026-03-01\.zip/);
  assert.match(res.text, /fake backup/);
  const branch = await signIn(call, 'admin', 'branch1234', { Host: `localhost:${port}` });
  const settings = await call('GET', '/api/store-settings/', { host: `localhost:${port}`, headers: bearer(branch.json.access) });
  assert.equal(settings.json.currency_code, 'JOD');
  assert.equal(settings.json.currency_decimal_places, 3);
});
