'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t, now) {
  const s = await startServer(t, { now });
  const { json } = await signIn(s.call);
  const headers = (extra = {}) => ({ Authorization: `Bearer ${json.access}`, ...extra });
  const call = (method) => (path, body, extra) => s.call(method, `/api/${path}`, { body, headers: headers(extra) });
  const seeded = (await s.control('POST', 'seed-purchases')).json;
  const balances = async () => (await s.control('GET', 'balances')).json;
  return { ...s, seeded, balances, headers, get: (path) => s.call('GET', `/api/${path}`, { headers: headers() }), post: call('POST'), patch: call('PATCH'), put: call('PUT') };
}

test('the seeded days are the shop\'s: at 00:15 on 1 January in Hebron the oil lot expires in 20 days and the newest invoice is yesterday\'s', async (t) => {
  const { get } = await session(t, '2026-12-31T22:15:00Z');
  const oil = (await get('purchases/expiry/?status=all')).json.find((r) => r.expiry_date);
  assert.deepEqual([oil.expiry_date, oil.days_left], ['2027-01-21', 20]);
  const newest = (await get('purchases/?page=1&status=all')).json.results.find((p) => p.serial === 'PUR-D-0004');
  assert.equal(newest.purchase_date, '2026-12-31');
});

/** A multipart body of text fields and one file. */
function multipart(fields, file) {
  const boundary = '----kesto' + Date.now();
  const parts = Object.entries(fields).map(([k, v]) => `--${boundary}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${typeof v === 'string' ? v : JSON.stringify(v)}\r\n`);
  if (file) parts.push(`--${boundary}\r\nContent-Disposition: form-data; name="${file.field}"; filename="${file.name}"\r\nContent-Type: image/png\r\n\r\nPNGDATA\r\n`);
  return { body: parts.join('') + `--${boundary}--\r\n`, type: `multipart/form-data; boundary=${boundary}` };
}

const line = (product, quantity, price, extra = {}) => ({ product, product_name: 'صنف', quantity, price, discount: '0.00', total_price: (quantity * Number(price)).toFixed(2), ...extra });

test('seeded purchases list by status with their summary; each moves stock, funds and the supplier', async (t) => {
  const { get, seeded, balances } = await session(t);
  const page = (await get('purchases/?page=1&status=all')).json;
  assert.deepEqual(page.results.map((p) => p.serial), ['PUR-D-0004', 'PUR-D-0003', 'PUR-D-0002', 'PUR-S-0002', 'PUR-D-0001', 'PUR-S-0003', 'PUR-S-0001']);
  const split = page.results[0];
  assert.deepEqual([split.paid_amount, split.remaining_amount, split.supplier_name], ['50.00', '80.00', 'شركة الأمل للتوريد']);
  const cases = [['cash', ['PUR-D-0001']], ['bank', ['PUR-D-0002']], ['cancelled', []]];
  for (const [status, serials] of cases) assert.deepEqual((await get(`purchases/?page=1&status=${status}`)).json.results.map((p) => p.serial), serials, status);
  assert.deepEqual((await get(`purchases/?page=1&search=${encodeURIComponent('الأرز')}`)).json.results.map((p) => p.serial), ['PUR-D-0003']);
  const summary = (await get('purchases/summary/')).json;
  assert.equal(summary.count, 7);
  assert.deepEqual(summary.returns, { count: 1, total: '16.00' });
  const b = await balances();
  assert.equal(b.stock['1'], 40 + 10 - 2, 'tea: bought 10, 2 returned');
  assert.equal(b.funds['1'], '870.00', 'cash fund: 1000 - 80 cash - 50 split part');
  assert.equal(b.suppliers[String(seeded.suppliers.amal)], '64.00', 'amal: 80 still owed on the split invoice less the 16.00 return');
});

test('a multipart credit invoice with a photo; a cash one short of money is refused with the shortfall; auto_feed tops the fund up', async (t) => {
  const { call, headers, post, get, seeded } = await session(t);
  const form = multipart({ supplier: String(seeded.suppliers.aqsa), amount: '24.000', discount_amount: '0.000', purchase_date: '2026-03-10', payment_type: 'credit',
    items: [line(4, 2, '12.000')] }, { field: 'invoice_image', name: 'paper.png' });
  const made = await call('POST', '/api/purchases/', { body: form.body, headers: headers({ 'Content-Type': form.type }) });
  assert.equal(made.status, 201, made.text);
  assert.match(made.json.invoice_image, /paper\.png$/);
  assert.match(made.json.serial, /^PUR-\d{5}$/);
  assert.equal(made.json.items[0].quantity, 2);
  assert.equal(made.json.remaining_amount, '24.000', 'three decimals kept');

  const big = { supplier: seeded.suppliers.amal, amount: '5000.00', purchase_date: '2026-03-10', payment_type: 'cash', fund: 1, items: [line(1, 625, '8.00')] };
  const refused = await post('purchases/', big);
  assert.equal(refused.status, 400);
  assert.match(refused.json.fund[0], /غير كافٍ/);
  assert.equal((await post('purchases/', { ...big, auto_feed: 'true' })).status, 201);

  const bad = [
    [{ ...big, supplier: 999 }, 'supplier'],
    [{ ...big, payment_type: 'credit', paid_cash: '-1.00' }, 'paid_cash'],
    [{ ...big, payment_type: 'credit', paid_cash: '6000.00', paid_cash_fund: 1 }, 'paid_cash'],
    [{ ...big, payment_type: 'credit', due_date: '2026-03-01' }, 'due_date'],
    [{ ...big, items: [line(1, 0, '8.00')] }, 'items'],
  ];
  for (const [body, field] of bad) {
    const reply = await post('purchases/', body);
    assert.equal(reply.status, 400, field);
    assert.ok(reply.json[field], `${field}: ${reply.text}`);
  }
  assert.equal((await get(`purchases/${made.json.id}/`)).json.supplier_reassign_info.active_payments_count, 0);
});

test('edits: a stale version is a 409 with the current invoice; a supplier change moves or unlinks the payments; the net stays above what was paid', async (t) => {
  const { post, patch, get, seeded, balances } = await session(t);
  const [, , credit] = seeded.purchases;
  const invoice = (await get(`purchases/${credit}/`)).json;
  const pay = await post('payments/supplier-payments/', { supplier: seeded.suppliers.aqsa, amount: '100.00', payment_method: 'cash', fund: 1, purchase: credit });
  assert.equal(pay.status, 201, pay.text);
  const stale = await patch(`purchases/${credit}/`, { note: 'x' }, { 'X-Expected-Updated-At': invoice.updated_at });
  assert.equal(stale.status, 200, 'the payment does not touch the invoice');
  const again = await patch(`purchases/${credit}/`, { note: 'y' }, { 'X-Expected-Updated-At': invoice.updated_at });
  assert.equal(again.status, 409);
  assert.equal(again.json.code, 'STALE_VERSION');
  assert.equal(again.json.current.note, 'x');

  assert.equal((await patch(`purchases/${credit}/`, { amount: '99.00' })).status, 400, 'below the 100.00 paid');
  assert.equal((await patch(`purchases/${credit}/`, { supplier: seeded.suppliers.dairy })).json.linked_payments_action.length, 1, 'the links must be chosen');
  const before = await balances();
  const moved = await patch(`purchases/${credit}/`, { supplier: seeded.suppliers.dairy, linked_payments_action: 'move' });
  assert.equal(moved.status, 200, moved.text);
  assert.equal(moved.json.remaining_amount, '265.00');
  const after = await balances();
  const delta = (b, id) => Number(b.suppliers[String(id)]);
  assert.equal(delta(after, seeded.suppliers.aqsa) - delta(before, seeded.suppliers.aqsa), -265, 'aqsa loses the invoice and its payment');
  const unlinked = await patch(`purchases/${credit}/`, { supplier: seeded.suppliers.amal, linked_payments_action: 'unlink' });
  assert.equal(unlinked.json.remaining_amount, '365.00', 'unpaid on the new supplier');
});

test('cancel leaves a reversal entry; review ticks; held purchases; returns refused beyond stock, cancelled with a reversal', async (t) => {
  const { post, patch, get, seeded, balances, call, headers } = await session(t);
  const [cash] = seeded.purchases;
  const tick = await post(`purchases/${cash}/toggle-item-check/`, { item_id: 'seed1', is_checked: true });
  assert.equal(tick.status, 200, tick.text);
  assert.equal((await get(`purchases/${cash}/`)).json.items[0].is_checked, true);
  assert.equal((await post(`purchases/${cash}/cancel/`, {})).status, 200);
  const cancelled = (await get('purchases/?page=1&status=cancelled')).json.results;
  assert.deepEqual(cancelled.map((p) => [p.serial, p.reversed_purchase ?? null]).sort(), [['PUR-D-0001', null], ['PUR-D-0001-R', cash]]);
  assert.equal((await patch(`purchases/${cash}/`, { note: 'x' })).json.error, 'لا يمكن تعديل الفواتير الملغية');

  const held = await post('purchases/drafts/', { client_uuid: 'u1', supplier: seeded.suppliers.amal, total: '10.00', payload: { items: [] } });
  assert.equal(held.status, 201);
  assert.equal((await post('purchases/drafts/', { client_uuid: 'u1' })).json.id, held.json.id, 'one held purchase per uuid');
  assert.equal((await get('purchases/drafts/')).json.length, 1);
  const made = await post('purchases/', { supplier: seeded.suppliers.amal, amount: '8.00', payment_type: 'credit', purchase_date: '2026-03-10', items: [line(1, 1, '8.00')], draft: held.json.id });
  assert.equal(made.status, 201);
  assert.equal((await get('purchases/drafts/')).json.length, 0, 'the saved invoice closed it');
  assert.equal((await call('DELETE', `/api/purchases/drafts/${held.json.id}/`, { headers: headers() })).status, 404);

  const stock = (await balances()).stock['2'];
  const tooMany = await post('purchases/returns/', { supplier: seeded.suppliers.amal, return_date: '2026-03-10', total_amount: '1.00', items: [{ product: 2, quantity: stock + 1, price: '1.00', total_price: '1.00' }] });
  assert.equal(tooMany.status, 400);
  assert.match(tooMany.json.error[0], /تتجاوز المخزون/);
  const ret = await post('purchases/returns/', { supplier: seeded.suppliers.amal, return_date: '2026-03-10', total_amount: '8.50', items: [{ product: 2, quantity: 2, price: '4.25', total_price: '8.50' }] });
  assert.equal(ret.status, 201, ret.text);
  assert.equal((await balances()).stock['2'], stock - 2);
  assert.equal((await post(`purchases/returns/${ret.json.id}/cancel/`, {})).status, 200);
  assert.equal((await balances()).stock['2'], stock);
  const tabs = async (status) => (await get(`purchases/returns/?page=1&status=${status}`)).json.results.map((r) => r.serial);
  assert.deepEqual(await tabs('reversal'), ['PRET-D-2-R', `${ret.json.serial}-R`]);
  assert.deepEqual(await tabs('active'), ['PRET-D-1']);
  assert.deepEqual((await get('purchases/returns/summary/')).json, { active: { count: 1, total: '16.00' }, cancelled: { count: 2, total: '34.50' } });
  assert.equal((await call('PUT', `/api/purchases/returns/${ret.json.id}/`, { body: { note: 'x' }, headers: headers() })).status, 400);
});
