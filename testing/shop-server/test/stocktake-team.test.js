'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function as(s, username) {
  const { json } = await signIn(s.call, username);
  const headers = { Authorization: `Bearer ${json.access}` };
  return {
    post: (p, b) => s.call('POST', `/api/${p}`, { body: b, headers }),
    get: (p) => s.call('GET', `/api/${p}`, { headers }),
    upload: (p, fields, text) => {
      const boundary = `----kesto${Date.now()}`;
      const parts = Object.entries(fields).map(([k, v]) => `--${boundary}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${v}\r\n`);
      parts.push(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="count.csv"\r\nContent-Type: text/csv\r\n\r\n`);
      const body = Buffer.concat([Buffer.from(parts.join('')), Buffer.isBuffer(text) ? text : Buffer.from(text), Buffer.from(`\r\n--${boundary}--\r\n`)]);
      return s.call('POST', `/api/${p}`, { body, headers: { ...headers, 'Content-Type': `multipart/form-data; boundary=${boundary}` } });
    },
  };
}

test('the pulse shows who is counting where and what was counted, newest first', async (t) => {
  const s = await startServer(t);
  const admin = await as(s, 'admin');
  const clerk = await as(s, 'clerk');
  const id = (await admin.post('inventory/stocktakes/', { warehouse: 1, mode: 'partial' })).json.id;
  await clerk.post(`inventory/stocktakes/${id}/pulse/`, { since: 0, product: 1, location: 'رف ٢', device: 'web' });
  await clerk.post(`inventory/stocktakes/${id}/ops/`, { writer: 'w', ops: [{ seq: 1, op: 'add', product: 1, location: 'رف ٢', value: 4 }, { seq: 2, op: 'note', product: 2, location: 'رف ٢', note: 'كسر' }] });
  const beat = (await admin.post(`inventory/stocktakes/${id}/pulse/`, { since: 0, product: null, location: '', device: 'web' })).json;
  assert.deepEqual(beat.presence.map((p) => [p.user_name, p.location, p.product_name]).sort(), [['سامر الإداري', '', ''], ['منى أمينة المخزن', 'رف ٢', 'شاي أخضر']].sort());
  assert.deepEqual(beat.activity.map((a) => [a.op, a.product_name, a.value, a.location]), [['note', 'سكر أبيض ١ كغ', null, 'رف ٢'], ['add', 'شاي أخضر', '4', 'رف ٢']]);
  // A counter silent for more than 30 s is no longer present.
  await s.control('POST', 'clock', { advance_ms: 31_000 });
  const later = (await admin.post(`inventory/stocktakes/${id}/pulse/`, { since: 0 })).json;
  assert.deepEqual(later.presence.map((p) => p.user_name), ['سامر الإداري']);
});

test('an imported count file is matched first, then sets the importer’s count at the location', async (t) => {
  const s = await startServer(t);
  const admin = await as(s, 'admin');
  const id = (await admin.post('inventory/stocktakes/', { warehouse: 1, mode: 'partial' })).json.id;
  const file = 'الباركود,الكمية\n6251001,7\nأرز بسمتي,2.5\n7004567,2\n999999,1\n6251002,كثير\n\n';
  const preview = await admin.upload(`inventory/stocktakes/${id}/import/`, { apply: '0', location: 'رف ١' }, file);
  assert.equal(preview.status, 200, preview.text);
  assert.deepEqual(preview.json.rows.map((r) => [r.line, r.status, r.base_quantity ?? null]),
    [[2, 'matched', '7'], [3, 'matched', '2.5'], [4, 'matched', '24'], [5, 'unknown', null], [6, 'bad_quantity', null]]);
  assert.equal((await admin.get(`inventory/stocktakes/${id}/sheet/`)).json.lines.find((l) => l.product === 1).counted_quantity, null);
  const done = await admin.upload(`inventory/stocktakes/${id}/import/`, { apply: '1', location: 'رف ١' }, file);
  assert.deepEqual([done.json.applied, done.json.matched, done.json.unknown], [true, 3, 2]);
  const lines = (await admin.get(`inventory/stocktakes/${id}/sheet/`)).json.lines;
  assert.deepEqual([1, 3].map((p) => lines.find((l) => l.product === p).contributions.map((c) => [c.location, c.quantity])), [[['رف ١', '7']], [['رف ١', '2.5']]]);
  // The same file again sets, not adds.
  await admin.upload(`inventory/stocktakes/${id}/import/`, { apply: '1', location: 'رف ١' }, file);
  assert.equal((await admin.get(`inventory/stocktakes/${id}/sheet/`)).json.lines.find((l) => l.product === 1).counted_quantity, '7');
  const latin1 = await admin.upload(`inventory/stocktakes/${id}/import/`, { apply: '0' }, Buffer.from([0x41, 0xe9, 0x2c, 0x31]));
  assert.equal(latin1.status, 400);
  assert.ok(latin1.text.includes('الملف ليس بترميز UTF-8.'));
});
