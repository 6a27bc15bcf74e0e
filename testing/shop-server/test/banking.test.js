'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');
const WebSocket = require('ws');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  const call = (method) => (path, body) => s.call(method, `/api/${path}`, { body, headers: auth });
  return { ...s, token: json.access, get: call('GET'), post: call('POST'), patch: call('PATCH'), del: call('DELETE') };
}

const fundBalance = async (get, id) => (await get('funds/')).json.find((f) => String(f.id) === String(id)).balance;

test('bank returns: filters, summary, confirm with a reference and back to pending', async (t) => {
  const { get, post } = await session(t);
  assert.equal((await get('sales/bank-returns/?is_transferred=false')).json.count, 1);
  assert.deepEqual((await get('sales/bank-returns/summary/')).json, { total_count: 2, total_amount: '74.50', pending_count: 1, pending_amount: '54.50',
    funds: [{ fund_id: 3, fund_name: 'بنك فلسطين — شبكة البطاقات', total_amount: '74.50' }] });
  assert.equal((await get('sales/bank-returns/?search=0598333444')).json.results[0].id, 2);
  assert.equal((await post('sales/bank-returns/1/confirm/', { transfer_reference: ' ' })).status, 400);
  const done = await post('sales/bank-returns/1/confirm/', { transfer_reference: 'TR-1' });
  assert.equal(done.json.is_transferred, true);
  assert.equal((await get('sales/bank-returns/summary/')).json.pending_count, 0);
  assert.equal((await post('sales/bank-returns/1/unconfirm/')).json.is_transferred, false);
  assert.match((await get('sales/bank-returns/1/pdf/')).text, /^%PDF/);
});

test('bank notifications: a source ingests with its token only, announces it, and linking records the deposit or the receipt', async (t) => {
  const s = await session(t);
  const { get, post, port } = s;
  assert.equal((await post('banking/sources/', { label: ' ' })).status, 400);
  const made = await post('banking/sources/', { label: 'هاتف المالك' });
  assert.equal(made.status, 201);
  assert.ok(made.json.token_once);
  assert.equal((await get('banking/sources/')).json[0].token_once, undefined);
  const path = new URL(made.json.ingest_url_once).pathname;

  const socket = new WebSocket(`ws://127.0.0.1:${port}/ws/sync/?token=${s.token}`);
  t.after(() => socket.close());
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  const heard = new Promise((resolve) => socket.on('message', (m) => { const e = JSON.parse(String(m)); if (e.model === 'BankNotification') resolve(e); }));
  assert.equal((await s.call('POST', path.replace(made.json.token_once, 'wrong'), { body: { text: 'x' } })).status, 401);
  const sent = await s.call('POST', path, { body: { title: 'بنك فلسطين', text: 'إيداع وارد بقيمة 1,250.50 شيكل', package_name: 'ps.bop' } });
  assert.equal(sent.status, 201);
  assert.equal((await heard).action, 'created');
  const note = (await get(`banking/notifications/${sent.json.id}/`)).json;
  assert.deepEqual([note.amount, note.direction, note.status], ['1250.50', 'in', 'new']);
  assert.ok((await get('banking/setup/')).json.last_rejected_at);

  const before = await fundBalance(get, 3);
  assert.equal((await post(`banking/notifications/${note.id}/link/`, { target: 'deposit', fund: 1, amount: '10' })).status, 400, 'a deposit goes to a bank fund');
  assert.equal((await post(`banking/notifications/${note.id}/link/`, { target: 'client_payment', fund: 3, amount: '10' })).json.detail, 'اختر الزبون أولاً.');
  const linked = await post(`banking/notifications/${note.id}/link/`, { target: 'deposit', fund: 3, amount: '1250.50' });
  assert.equal(linked.json.status, 'linked');
  assert.equal(await fundBalance(get, 3), (Number(before) + 1250.5).toFixed(2));
  const receipt = await post('banking/notifications/1/link/', { target: 'client_payment', fund: 3, amount: '250.00', client: 1 });
  assert.equal(receipt.json.linked_type, 'client_payment');
  assert.equal((await post('banking/notifications/1/ignore/')).status, 400, 'a linked notification is not ignored');

  assert.equal((await post(`banking/sources/${made.json.id}/revoke/`)).json.is_active, false);
  assert.equal((await s.call('POST', path, { body: { text: 'بعد السحب' } })).status, 401);
});

test('payment channels check their fields; requests approve into a receipt once, reject with a reason', async (t) => {
  const { get, post, patch, del } = await session(t);
  assert.deepEqual(Object.keys((await post('portal-staff/channels/', { kind: 'bank', provider_name: '', iban: 'XX' })).json).sort(), ['iban', 'provider_name']);
  const ch = await post('portal-staff/channels/', { kind: 'wallet', provider_name: 'جوال باي', phone: '0599000000' });
  assert.equal(ch.json.sort_order, 2);
  assert.equal((await patch(`portal-staff/channels/${ch.json.id}/`, { is_visible: false })).json.is_visible, false);
  assert.equal((await del(`portal-staff/channels/${ch.json.id}/`)).status, 204);

  const cashBefore = await fundBalance(get, 1);
  const ok = await post('portal-staff/payment-requests/2/approve/', { amount: '60.00', fund: 1, payment_method: 'cash', notes: 'n', reference_number: '' });
  assert.equal(ok.status, 200);
  assert.ok(ok.json.payment_serial);
  assert.equal(await fundBalance(get, 1), (Number(cashBefore) + 60).toFixed(2));
  assert.equal((await post('portal-staff/payment-requests/2/approve/', { amount: '60.00', fund: 1, payment_method: 'cash' })).status, 400);
  assert.equal((await post('portal-staff/payment-requests/1/reject/', { review_note: '' })).status, 400);
  assert.equal((await post('portal-staff/payment-requests/1/reject/', { review_note: 'المبلغ لم يصل' })).json.status, 'rejected');
  assert.equal((await get('portal-staff/payment-requests/summary/')).json.pending_count, 0);
});

test('cheques: a made id is kept; actions only from the states that allow them', async (t) => {
  const { get, post, patch } = await session(t);
  assert.equal((await get('cheques/?type=incoming&status=bounced')).json[0].cheque_number, '100198');
  assert.equal((await post('cheques/', { id: 'u-1', type: 'incoming', cheque_number: '', amount: '5' })).json.cheque_number[0], 'يرجى إدخال رقم الشيك');
  const made = await post('cheques/', { id: '6d1c2c1e-aaaa-4bbb-8ccc-000000000001', type: 'incoming', cheque_number: '77', amount: '12.5', status: 'under_collection' });
  assert.equal(made.json.id, '6d1c2c1e-aaaa-4bbb-8ccc-000000000001');
  assert.equal(made.json.amount, '12.50');
  const cases = [
    ['chq-1003', 'clear', 400], ['chq-1004', 'bounce', 200], ['chq-1004', 'bounce', 400], ['chq-2001', 'bounce', 400], ['chq-1002', 'endorse', 200], ['chq-1002', 'clear', 400],
  ];
  for (const [id, action, status] of cases) assert.equal((await post(`cheques/${id}/${action}/`)).status, status, `${action} ${id}`);
  assert.equal((await post(`cheques/${made.json.id}/clear/`)).json.status, 'cleared');
  assert.equal((await patch('cheques/chq-1001/', { status: 'cancelled' })).status, 400, 'an incoming cheque is bounced, not cancelled');
  assert.equal((await patch('cheques/chq-2001/', { status: 'cancelled', status_label: 'ملغي' })).json.status, 'cancelled');
});
