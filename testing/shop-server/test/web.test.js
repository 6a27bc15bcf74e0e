'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer } = require('./helpers');

function webRoot(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-web-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><app-root></app-root>');
  fs.writeFileSync(path.join(dir, 'chunk-ABC.js'), 'export const x = 1;');
  fs.mkdirSync(path.join(dir, 'assets'));
  fs.writeFileSync(path.join(dir, 'assets', 'logo.svg'), '<svg/>');
  fs.writeFileSync(path.join(path.dirname(dir), 'secret.txt'), 'outside');
  return dir;
}

test('serves the built page with a fallback for its routes', async (t) => {
  const { call } = await startServer(t, { webRoot: webRoot(t) });
  const cases = [
    ['/', 200, 'text/html', '<app-root>'],
    ['/login', 200, 'text/html', '<app-root>'],
    ['/restaurant/kitchen?x=1', 200, 'text/html', '<app-root>'],
    ['/chunk-ABC.js', 200, 'text/javascript', 'export'],
    ['/assets/logo.svg', 200, 'image/svg+xml', '<svg/>'],
    ['/chunk-MISSING.js', 404, 'text/plain', 'Not found'],
    ['/../secret.txt', 404, 'text/plain', 'Not found'],
    ['/%2e%2e/secret.txt', 404, 'text/plain', 'Not found'],
    ['/%E0%A4%A', 400, 'text/plain', 'Bad path'],
  ];
  for (const [url, status, type, text] of cases) {
    const res = await call('GET', url);
    assert.equal(res.status, status, url);
    assert.ok(res.headers['content-type'].startsWith(type), `${url}: ${res.headers['content-type']}`);
    assert.ok(res.text.includes(text), url);
  }
  assert.equal((await call('POST', '/login')).status, 405);
});

test('a missing build is named, not served as an empty page', async (t) => {
  const { call } = await startServer(t, { webRoot: path.join(os.tmpdir(), 'no-such-build') });
  const res = await call('GET', '/');
  assert.equal(res.status, 503);
  assert.match(res.text, /npm run build/);
});

test('fault rules reach the page\'s own files (a chunk that fails to load)', async (t) => {
  const { call, control } = await startServer(t, { webRoot: webRoot(t) });
  await control('POST', 'rules', { path: '/chunk-*.js', count: 1, status: 404, body: 'gone' });
  assert.equal((await call('GET', '/chunk-ABC.js')).status, 404);
  assert.equal((await call('GET', '/chunk-ABC.js')).status, 200);
});

test('the shop directory', async (t) => {
  const { call, port } = await startServer(t);
  const cases = [
    ['demo', 200, { host: `127.0.0.1:${port}`, name: 'متجر كستو التجريبي', logo_url: null, is_active: true }],
    [' DEMO ', 200, { host: `127.0.0.1:${port}`, name: 'متجر كستو التجريبي', logo_url: null, is_active: true }],
    ['branch', 200, { host: `localhost:${port}`, name: 'فرع الخليل', logo_url: null, is_active: true }],
    ['closed', 200, { host: 'closed.kesto.test', name: 'محل موقوف', logo_url: null, is_active: false }],
    ['nope', 404, {}],
    ['', 400, { detail: 'أدخل معرّف المحل.' }],
  ];
  for (const [slug, status, body] of cases) {
    const res = await call('GET', `/api/leads/shop/?slug=${encodeURIComponent(slug)}`, { host: `platform.test:${port}` });
    assert.deepEqual([res.status, res.json], [status, body], slug);
  }
});

test('heartbeat and error reports', async (t) => {
  const { call, control } = await startServer(t);
  assert.deepEqual((await call('POST', '/api/app-update/heartbeat/', { body: { device_id: 'lin-1', app: 'desktop' } })).json, {
    update_available: false,
  });
  await control('PUT', 'update', { update_available: true, latest_version: '1.2.0', download_url: 'https://kesto.test/k.deb' });
  assert.equal((await call('POST', '/api/app-update/heartbeat/', { body: { device_id: 'lin-1' } })).json.latest_version, '1.2.0');
  assert.equal((await call('POST', '/api/app-update/heartbeat/', { body: {} })).status, 400);

  const good = { error_type: 'network', severity: 'warning', message: 'HTTP 500', details: { route: '/' } };
  const cases = [
    [good, 201],
    [{ ...good, severity: 'fatal' }, 400],
    [{ ...good, message: '  ' }, 400],
    [{ ...good, details: [] }, 400],
    [{ ...good, details: { big: 'x'.repeat(70_000) } }, 413],
  ];
  for (const [body, status] of cases) {
    assert.equal((await call('POST', '/api/app-update/report-error/', { body })).status, status, JSON.stringify(body).slice(0, 80));
  }
  const { json } = await control('GET', 'reports');
  assert.equal(json.error_reports.length, 1);
  assert.equal(json.devices[0].device_id, 'lin-1');
});
