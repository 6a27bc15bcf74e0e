'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

/** A signed-in user on one device: every call names the device as the page does. */
async function device(s, name, user = 'admin', password = 'admin1234') {
  const { json } = await signIn(s.call, user, password);
  const headers = { Authorization: `Bearer ${json.access}` };
  const get = (path) => s.call('GET', `/api/${path}${path.includes('?') ? '&' : '?'}device=${name}`, { headers });
  const send = (method, path, body = {}) => s.call(method, `/api/${path}`, { body: { ...body, device: name }, headers });
  return { get, send };
}

const snap = (lines, over = {}) => ({
  client_id: 'cash', client_name: 'زبون نقدي', lines, discount: 0, rounding_direction: null, additional_amount: null, direct_amount: null,
  payment_type: 'cash', fund_id: null, notes: '', recipient: '', total: lines.reduce((t, l) => t + Number(l.total), 0).toFixed(2),
  client_uuid: 'cart-1', created_at: 1, updated_at: 1, ...over,
});
const tea = (q) => ({ product_id: 1280, product_name: 'حليب طازج', quantity: q, price: '4.50', total: (4.5 * q).toFixed(2) });
const coffee = (q) => ({ product_id: 1281, product_name: 'قهوة', quantity: q, price: '22.00', total: (22 * q).toFixed(2) });
const body = (payload, extra = {}) => ({ client: null, client_name: payload.client_name, total: payload.total, payload, kind: 'draft', ...extra });

async function setup(t, policy = {}) {
  const s = await startServer(t);
  await s.control('PATCH', 'store-settings', { held_policy: policy });
  return { s, a: await device(s, 'dev-a'), b: await device(s, 'dev-b') };
}

test('the demo shop lists its seeded Arabic drafts; a create names its client_uuid, and a repeat answers the same draft', async (t) => {
  const { a } = await setup(t);
  const seeded = (await a.get('sales/drafts/')).json;
  assert.deepEqual(seeded.map((d) => [d.kind, d.client_name]).sort(), [['draft', 'سارة النابلسي'], ['held', 'زبون نقدي']]);
  const first = await a.send('POST', 'sales/drafts/', body(snap([tea(2)]), { client_uuid: 'u-1' }));
  assert.equal(first.status, 201);
  assert.equal(first.json.head_rev, 1);
  const again = await a.send('POST', 'sales/drafts/', body(snap([tea(2)]), { client_uuid: 'u-1' }));
  assert.equal(again.json.id, first.json.id);
  assert.equal((await a.get('sales/drafts/')).json.length, 3);
});

test('bad saves are refused with a detail and a code, and save nothing', async (t) => {
  const { a } = await setup(t);
  const d = (await a.send('POST', 'sales/drafts/', body(snap([tea(1)]), { client_uuid: 'u-2' }))).json;
  const cases = [
    ['POST', 'sales/drafts/', { kind: 'draft', total: '1', payload: { lines: 'x' } }, 400, 'invalid_payload'],
    ['POST', 'sales/drafts/', body(snap([])), 400, 'empty'],
    ['POST', 'sales/drafts/', body(snap([tea(1)]), { kind: 'other' }), 400, 'invalid_kind'],
    ['PUT', `sales/drafts/${d.id}/`, body(snap([tea(3)]), { base_rev: 9 }), 400, 'unknown_rev'],
    ['PUT', `sales/drafts/${d.id}/`, body(snap([tea(3)])), 400, 'invalid_rev'],
    ['PUT', 'sales/drafts/dr-999/', body(snap([tea(3)]), { base_rev: 1 }), 404, undefined],
    ['DELETE', `sales/drafts/${d.id}/`, { reason: 'قصير جداً' }, 400, 'reason_required'],
  ];
  for (const [method, path, b, status, code] of cases) {
    const r = await a.send(method, path, b);
    assert.equal(r.status, status, `${method} ${path} ${JSON.stringify(b).slice(0, 60)}`);
    assert.equal(typeof r.json.detail, 'string');
    assert.equal(r.json.code, code);
  }
  const after = (await a.get(`sales/drafts/${d.id}/`)).json;
  assert.equal(after.head_rev, 1);
  assert.equal(after.is_deleted, false);
  assert.equal((await a.get('sales/drafts/')).json.length, 3);
});

test('a save against an older revision: each conflict policy\'s outcome', async (t) => {
  for (const [policy, outcome, heads] of [
    ['keep_both_inside', 'conflict', { rev: 2, conflict: true }],
    ['auto_merge', 'merged', { rev: 3, conflict: false, lines: ['حليب طازج', 'قهوة'] }],
    ['last_wins', 'overwritten', { rev: 3, conflict: false, lines: ['قهوة'] }],
    ['linked_copy', 'branched', { rev: 2, conflict: false }],
  ]) {
    const { a, b } = await setup(t, { conflict_policy: policy });
    const d = (await a.send('POST', 'sales/drafts/', body(snap([tea(1)]), { client_uuid: `c-${policy}` }))).json;
    assert.equal((await a.send('PUT', `sales/drafts/${d.id}/`, body(snap([tea(2)]), { base_rev: 1 }))).json.outcome, '');
    const late = await b.send('PUT', `sales/drafts/${d.id}/`, body(snap([coffee(1)]), { base_rev: 1 }));
    assert.equal(late.json.outcome, outcome, policy);
    const now = (await a.get(`sales/drafts/${d.id}/`)).json;
    assert.equal(now.head_rev, heads.rev, policy);
    assert.equal(now.has_conflict, heads.conflict, policy);
    if (heads.lines) assert.deepEqual(now.payload.lines.map((l) => l.product_name).sort(), heads.lines.sort(), policy);
    if (outcome === 'branched') assert.equal(late.json.branched_from_number, d.number);
    if (outcome === 'overwritten') {
      const h = (await a.get(`sales/drafts/${d.id}/history/`)).json;
      assert.equal(h.revisions[0].overwrote_rev, 2);
    }
  }
});

test('the same cart saved again makes no new revision (a retry after a lost answer)', async (t) => {
  const { a } = await setup(t);
  const d = (await a.send('POST', 'sales/drafts/', body(snap([tea(1)]), { client_uuid: 'u-3' }))).json;
  await a.send('PUT', `sales/drafts/${d.id}/`, body(snap([tea(2)]), { base_rev: 1 }));
  const retry = await a.send('PUT', `sales/drafts/${d.id}/`, body(snap([tea(2)], { total: '9.00', updated_at: 5 }), { base_rev: 1 }));
  assert.equal(retry.status, 200);
  assert.equal(retry.json.head_rev, 2);
  assert.equal(retry.json.outcome, '');
});

test('single editor: the second device reads the holder\'s name; asking the holder, then the wait on the server clock', async (t) => {
  const { s, a, b } = await setup(t, { edit_mode: 'single_editor', takeover_policy: 'ask_holder', takeover_ask_seconds: 10 });
  const d = (await a.send('POST', 'sales/drafts/', body(snap([tea(1)]), { client_uuid: 'u-4' }))).json;
  assert.deepEqual((await a.send('POST', `sales/drafts/${d.id}/open/`)).json.lease, { mine: true, holder_name: 'سامر الإداري' });
  const seen = (await b.send('POST', `sales/drafts/${d.id}/open/`)).json;
  assert.deepEqual(seen.lease, { mine: false, holder_name: 'سامر الإداري' });
  assert.equal(seen.can.edit, false);
  const locked = await b.send('PUT', `sales/drafts/${d.id}/`, body(snap([tea(5)]), { base_rev: 1 }));
  assert.equal(locked.status, 423);
  assert.equal(locked.json.code, 'leased');
  assert.equal(locked.json.draft.id, d.id);
  assert.deepEqual((await b.send('POST', `sales/drafts/${d.id}/takeover/`)).json, { pending: true, holder: 'سامر الإداري', wait_seconds: 10 });
  assert.ok((await a.get(`sales/drafts/${d.id}/`)).json.takeover_requested_at);
  await s.control('POST', 'clock', { advance_ms: 4_000 });
  assert.equal((await b.send('POST', `sales/drafts/${d.id}/takeover/`)).json.wait_seconds, 6);
  await s.control('POST', 'clock', { advance_ms: 6_000 });
  const granted = (await b.send('POST', `sales/drafts/${d.id}/takeover/`)).json;
  assert.equal(granted.lease.mine, true);
  assert.equal(granted.last_event, 'taken_over');
  const lost = await a.send('POST', `sales/drafts/${d.id}/renew/`);
  assert.equal(lost.status, 409);
  assert.equal(lost.json.draft.lease.mine, false);
});

test('the holder\'s answer: accepted hands over at once, refused says so', async (t) => {
  for (const [accept, status] of [[true, 200], [false, 409]]) {
    const { a, b } = await setup(t, { edit_mode: 'single_editor', takeover_policy: 'ask_holder' });
    const d = (await a.send('POST', 'sales/drafts/', body(snap([tea(1)]), { client_uuid: `u-5-${accept}` }))).json;
    await a.send('POST', `sales/drafts/${d.id}/open/`);
    await b.send('POST', `sales/drafts/${d.id}/takeover/`);
    await a.send('POST', `sales/drafts/${d.id}/takeover-answer/`, { accept });
    const r = await b.send('POST', `sales/drafts/${d.id}/takeover/`);
    assert.equal(r.status, status);
    if (accept) assert.equal(r.json.lease.mine, true);
    else assert.equal(r.json.code, 'takeover_refused');
  }
});

test('a sale naming the draft approves it and closes it; customer copies, locks, hand-over, reservations, the statement PDF', async (t) => {
  const { a } = await setup(t, { proforma_freezes: 'lock', handoff_enabled: true, draft_reserve: 'block' });
  const d = (await a.send('POST', 'sales/drafts/', body(snap([tea(2)]), { client_uuid: 'u-6' }))).json;
  const printed = (await a.send('POST', `sales/drafts/${d.id}/events/`, { event: 'printed' })).json;
  assert.deepEqual([printed.proforma_rev, printed.is_locked, printed.can.edit], [1, true, false]);
  assert.equal((await a.send('PUT', `sales/drafts/${d.id}/`, body(snap([tea(3)]), { base_rev: 1 }))).status, 423);
  assert.equal((await a.send('POST', `sales/drafts/${d.id}/unlock/`)).json.is_locked, false);
  const res = (await a.get('sales/drafts/reservations/')).json;
  assert.equal(res.draft_reserve, 'block');
  assert.deepEqual(res.drafts.find((x) => x.id === d.id).lines, [{ product_id: 1280, quantity: 2, factor: 1 }]);
  const targets = (await a.get('sales/drafts/handoff-targets/')).json;
  assert.ok(targets.every((x) => x.id !== 1));
  const pdf = await a.send('POST', 'sales/drafts/share-document/', { mode: 'statement', payload: snap([tea(2)], { client_id: 2 }), total: '9.00', reference: 'x' });
  assert.equal(pdf.headers['content-type'], 'application/pdf');
  assert.match(pdf.text, /^%PDF-1\.4/);
  const sale = await a.send('POST', 'sales/', {
    client: null, amount: '9.00', discount: '0', payment_type: 'cash', fund: 1, draft: d.id,
    items: [{ product: 1280, product_name: 'حليب طازج', quantity: '2', price: '4.50', total_price: '9.00' }], payments: [{ method: 'cash', amount: '9.00', fund: 1 }],
  });
  const approved = (await a.get(`sales/drafts/${d.id}/`)).json;
  assert.equal(approved.approved_sale_serial, sale.json.serial);
  assert.ok(!(await a.get('sales/drafts/')).json.some((x) => x.id === d.id));
  const late = await a.send('PUT', `sales/drafts/${d.id}/`, body(snap([tea(3)]), { base_rev: 1 }));
  assert.deepEqual([late.status, late.json.code, late.json.draft.approved_sale_serial], [409, 'approved', sale.json.serial]);
});

test('a test may change a stored draft through the control API', async (t) => {
  const { s, a } = await setup(t);
  const r = await s.control('PATCH', 'drafts/1', { changes: { total: '12.34' } });
  assert.equal(r.json.total, '12.34');
  assert.equal((await a.get(`sales/drafts/${r.json.id}/`)).json.total, '12.34');
  assert.equal((await s.control('PATCH', 'drafts/99', { changes: {} })).status, 404);
});
