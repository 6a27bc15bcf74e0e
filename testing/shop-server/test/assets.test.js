'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

test('assets: a new asset with its book value, transfer, maintenance into and out of repair, an audit by scanning closed with the rest missing, categories in use kept', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body) => s.call(method, `/api/assets/${path}`, { body, headers: h });

  assert.deepEqual((await call('POST', 'items/', { name: ' ', purchase_price: '5' })).json.name, ['اسم الأصل مطلوب.']);
  assert.equal((await call('POST', 'items/', { name: 'ميزان', purchase_price: '-5' })).status, 400);
  const made = (await call('POST', 'items/', { name: 'ميزان إلكتروني', category: 1, purchase_price: '450', current_value: '400' })).json;
  assert.deepEqual([made.current_value, made.accumulated_depreciation, made.status], ['400.00', '50.00', 'in_use']);
  const stats = (await call('GET', 'items/stats/')).json;
  assert.deepEqual([stats.total_assets, stats.total_purchase_value], [5, '12900.00']);

  const moved = (await call('POST', `items/${made.id}/transfer/`, { to_location: 'المخزن', to_employee: 3, reason: 'نقل' })).json;
  assert.deepEqual([moved.location_details, moved.movement_logs.length], ['المخزن', 1]);
  const m = (await call('POST', 'maintenance/', { asset: made.id, description: 'معايرة', status: 'in_progress', cost: '25' })).json;
  assert.equal((await call('GET', `items/${made.id}/`)).json.status, 'maintenance');
  await call('PATCH', `maintenance/${m.id}/`, { status: 'completed' });
  assert.equal((await call('GET', `items/${made.id}/`)).json.status, 'in_use');
  assert.deepEqual((await call('POST', 'maintenance/', { asset: made.id, description: ' ' })).json.description, ['يجب إدخال وصف الصيانة']);

  const audit = (await call('POST', 'audits/', { title: 'جرد الأصول - 2026-03-10' })).json;
  assert.equal(audit.total_expected, 5);
  assert.equal((await call('POST', `audits/${audit.id}/scan/`, { code: 'AST-IT-01' })).status, 200);
  assert.equal((await call('POST', `audits/${audit.id}/scan/`, { code: `ASSET:AST-${made.id}|SN:|NAME:ميزان`, scanned_location: 'الصالة' })).status, 200);
  assert.deepEqual((await call('POST', `audits/${audit.id}/scan/`, { code: 'X-1' })).json.error, 'رمز الأصل غير معروف أو غير مطابق');
  const closed = (await call('POST', `audits/${audit.id}/complete/`, {})).json;
  assert.deepEqual([closed.status, closed.total_matched, closed.total_relocated, closed.total_missing], ['completed', 1, 1, 3]);

  assert.equal((await call('DELETE', 'categories/1/')).status, 400);
  const cashier = (await signIn(s.call, 'cashier')).json.access;
  const refused = await s.call('GET', '/api/assets/items/', { headers: { Authorization: `Bearer ${cashier}` } });
  assert.deepEqual([refused.status, refused.json.detail], [403, 'ليست لديك صلاحية عرض الأصول.']);
});
