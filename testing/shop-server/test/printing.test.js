'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t, now) {
  const s = await startServer(t, { now });
  const { json } = await signIn(s.call);
  const headers = { Authorization: `Bearer ${json.access}` };
  const get = (path) => s.call('GET', `/api/${path}`, { headers });
  const post = (path, body) => s.call('POST', `/api/${path}`, { body, headers });
  return { ...s, get, post, seeded: (await get('printing/seeded/')).json };
}

test('one document of each previewed kind reads by id; an unknown id is 404', async (t) => {
  const { get, seeded } = await session(t);
  const paths = { sale: 'sales', ret: 'sales/returns', purchase: 'purchases', purchaseReturn: 'purchases/returns', voucher: 'payments',
    supplierVoucher: 'payments/supplier-payments', expense: 'expenses', entry: 'accounting/entries' };
  for (const [key, path] of Object.entries(paths)) {
    const reply = await get(`${path}/${seeded[key]}/`);
    assert.equal(reply.status, 200, path);
    assert.equal(String(reply.json.id), String(seeded[key]));
  }
  const ret = (await get(`sales/returns/${seeded.ret}/?with_balance=1`)).json;
  assert.deepEqual([...new Set(ret.items.map((i) => i.sale_serial))], ['S-1002', 'S-1003']);
  assert.equal((await get('sales/99999/')).status, 404);
});

test('the preview documents lie on the shop\'s today at any hour, in their order, none after now', async (t) => {
  const hebronDay = (iso) => new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Hebron' }).format(Date.parse(iso));
  // 00:15 on 1 January in Hebron: the shop's day is 15 minutes old; 15:00 in Hebron: the documents keep their minutes.
  for (const [now, today, saleAt] of [['2026-12-31T22:15:00Z', '2027-01-01', null], ['2026-06-15T12:00:00Z', '2026-06-15', '2026-06-15T11:00:00.000Z']]) {
    const { get, seeded } = await session(t, now);
    const doc = async (path, key) => (await get(`${path}/${seeded[key]}/`)).json;
    const dates = [
      (await doc('sales', 'first')).sale_date, (await doc('sales', 'sale')).sale_date, (await doc('sales', 'other')).sale_date,
      (await doc('sales/returns', 'ret')).return_date, (await doc('payments', 'voucher')).payment_date, (await doc('expenses', 'expense')).expense_date,
    ];
    assert.deepEqual(dates.map(hebronDay), dates.map(() => today), now);
    assert.deepEqual([...dates].sort(), dates, `${now}: oldest first`);
    assert.ok(dates.every((d) => Date.parse(d) <= Date.parse(now)), now);
    assert.equal((await doc('purchases', 'purchase')).purchase_date, today, now);
    if (saleAt) assert.ok(Math.abs(Date.parse(dates[1]) - Date.parse(saleAt)) < 5000, `${dates[1]}: an hour before now`);
  }
});

test('a sale timeline has its versions and events; the older version knows the latest; marking printed counts', async (t) => {
  const { get, post, seeded } = await session(t);
  const current = (await get(`sales/${seeded.sale}/timeline/`)).json;
  assert.deepEqual(current.versions.map((v) => [v.version, v.is_current]), [[1, false], [2, true]]);
  assert.equal(current.is_viewing_older_version, false);
  assert.ok(current.events.some((e) => e.diff && e.diff.item_changes.modified.length === 1));
  const older = (await get(`sales/${seeded.first}/timeline/`)).json;
  assert.equal(older.is_viewing_older_version, true);
  assert.equal(older.latest_active_id, String(seeded.sale));
  await post(`sales/${seeded.sale}/mark-printed/`, {});
  assert.equal((await get(`sales/${seeded.sale}/timeline/`)).json.summary.print_count, 2);
  assert.equal((await get(`purchases/${seeded.purchase}/timeline/`)).json.document_type, 'purchase');
});

test('the proforma print log: posted records get a reference, a repeat is 409, a missing id 400; list with q and one', async (t) => {
  const { get, post } = await session(t);
  const made = await post('sales/proforma-prints/', { client_uuid: 'abcdef12-0000-4000-8000-000000000000', client_name: 'أحمد', total: '12.50', event: 'printed' });
  assert.equal(made.status, 201);
  assert.equal(made.json.reference, 'P-1');
  assert.equal((await post('sales/proforma-prints/', { client_uuid: 'abcdef12-0000-4000-8000-000000000000' })).status, 409);
  assert.equal((await post('sales/proforma-prints/', {})).status, 400);
  assert.equal((await get('sales/proforma-prints/?q=ABCDEF')).json.length, 1);
  assert.equal((await get('sales/proforma-prints/?q=zzz')).json.length, 0);
  assert.equal((await get(`sales/proforma-prints/${made.json.id}/`)).json.reference, 'P-1');
});

test('the seeded journal entry names its accounts by id: the trial balance shows its lines, and its totals are the sum of its lines', async (t) => {
  const { get, seeded } = await session(t);
  const entry = (await get(`accounting/entries/${seeded.entry}/`)).json;
  const accounts = (await get('accounting/accounts/')).json;
  const chart = accounts.results ?? accounts;
  for (const l of entry.lines) assert.equal(chart.find((a) => String(a.id) === String(l.account_id))?.code, l.account_code, JSON.stringify(l));
  const tb = (await get('accounting/reports/trial-balance/')).json;
  const sum = (field) => tb.lines.reduce((s, l) => s + Math.round(Number(l[field]) * 1000), 0);
  assert.deepEqual([sum('debit'), sum('credit')], [Math.round(Number(tb.total_debit) * 1000), Math.round(Number(tb.total_credit) * 1000)]);
});
