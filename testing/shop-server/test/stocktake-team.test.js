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

test('a variant group is counted by its total or by each variant: the total posts on the variants, both at once is refused', async (t) => {
  const s = await startServer(t);
  const admin = await as(s, 'admin');
  const stockOf = async (id) => Number((await admin.get(`products/${id}/`)).json.stock_quantity);
  const open = async () => {
    const id = (await admin.post('inventory/stocktakes/', { warehouse: 1, mode: 'full' })).json.id;
    return { id, lines: (await admin.get(`inventory/stocktakes/${id}/sheet/?groups=1`)).json.lines };
  };
  const first = await open();
  const at = first.lines.findIndex((l) => l.is_group);
  const group = first.lines[at];
  const members = first.lines.filter((l) => String(l.group) === String(group.product));
  assert.equal(group.product_name, 'قميص قطني');
  assert.deepEqual(members.map((m) => [m.product_name, m.current_quantity]), [['قميص قطني S', '5'], ['قميص قطني M', '6'], ['قميص قطني L', '7']]);
  // The group's row comes just before its variants, with their total stock.
  assert.deepEqual([group.current_quantity, first.lines[at + 1].product], ['18', members[0].product]);
  await admin.post(`inventory/stocktakes/${first.id}/ops/`, { writer: 'w', ops: [{ seq: 1, op: 'set', product: group.product, location: '', value: 20 }, { seq: 2, op: 'set', product: members[1].product, location: '', value: 6 }] });
  const preview = (await admin.get(`inventory/stocktakes/${first.id}/preview/`)).json;
  assert.deepEqual(preview.double_counted, ['قميص قطني']);
  const refused = await admin.post(`inventory/stocktakes/${first.id}/commit/`, {});
  assert.equal(refused.status, 400);
  assert.match(refused.json.detail, /«قميص قطني»/);
  await admin.post(`inventory/stocktakes/${first.id}/ops/`, { writer: 'w', ops: [{ seq: 3, op: 'clear', product: members[1].product, location: '' }] });
  // A full stocktake does not zero the variants of a group counted by its total.
  const before = (await admin.get(`inventory/stocktakes/${first.id}/preview/`)).json;
  assert.ok(!before.zeroed.some((z) => members.some((m) => m.product === z.product)));
  assert.equal((await admin.post(`inventory/stocktakes/${first.id}/commit/`, {})).status, 200);

  // The surplus of 2 went to the first variant.
  assert.deepEqual(await Promise.all(members.map((m) => stockOf(m.product))), [7, 6, 7]);
  // A shortage of 10 is taken from those holding the most: all 7 of S, then 3 of L.
  const second = (await admin.post('inventory/stocktakes/', { warehouse: 1, mode: 'partial' })).json.id;
  await admin.post(`inventory/stocktakes/${second}/ops/`, { writer: 'w', ops: [{ seq: 1, op: 'set', product: group.product, location: '', value: 10 }] });
  // The progress counts the group's total for its three variants, and its row as no line.
  const beat = (await admin.post(`inventory/stocktakes/${second}/pulse/`, { since: 0 })).json;
  const sheetLines = (await admin.get(`inventory/stocktakes/${second}/sheet/?groups=1`)).json.lines;
  assert.deepEqual([beat.progress.counted, beat.progress.total], [3, sheetLines.filter((l) => !l.is_group).length]);
  const committed = await admin.post(`inventory/stocktakes/${second}/commit/`, {});
  assert.equal(committed.json.posted, 2);
  assert.deepEqual(await Promise.all(members.map((m) => stockOf(m.product))), [0, 6, 4]);
});
