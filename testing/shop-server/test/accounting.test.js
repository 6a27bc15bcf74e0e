'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t, username = 'admin') {
  const s = await startServer(t);
  const { json } = await signIn(s.call, username);
  const auth = { Authorization: `Bearer ${json.access}` };
  const call = (method) => (path, body) => s.call(method, `/api/${path}`, { body, headers: auth });
  return { ...s, get: call('GET'), post: call('POST'), patch: call('PATCH') };
}

const line = (account_id, debit, credit) => ({ account_id, debit, credit });

test('ledger: a manual entry balances to the thousandth, a repeat is dropped, the trial balance and a ledger follow the stored entries', async (t) => {
  const { get, post, control } = await session(t);
  await control('POST', 'clock', { now: '2026-03-10T10:00:00Z' });
  const before = (await get('accounting/reports/trial-balance/')).json;
  assert.equal(before.balanced, true);
  assert.equal(before.total_debit, '26931.00');

  for (const [lines, text] of [
    [[line(12, '100.004', 0), line(41, 0, '100')], 'القيد غير متوازن: مجموع المدين لا يساوي مجموع الدائن.'],
    [[line(12, '0', 0), line(41, 0, '0')], 'السطر 1: يجب أن يكون المبلغ في جانب واحد فقط.'],
    [[line(12, '5', '5'), line(41, 0, '5')], 'السطر 1: يجب أن يكون المبلغ في جانب واحد فقط.'],
    [[line(11, '5', 0), line(41, 0, '5')], 'السطر 1: اختر حساباً تفصيلياً نشطاً.'],
    [[line(12, '-5', 0), line(41, 0, '5')], 'السطر 1: مبلغ غير صالح.'],
    [[line(12, '5', 0)], 'القيد يحتاج سطرين على الأقل.'],
  ]) {
    const r = await post('accounting/entries/', { description: 'تجربة', lines });
    assert.deepEqual([r.status, r.json.lines], [400, text]);
  }
  const body = { description: 'إيداع نقدي', status: 'posted', client_uuid: 'je-1', entry_date: '2026-03-09T10:00:00Z', lines: [line(12, '100.00', 0), line(42, 0, '100.00')] };
  const made = await post('accounting/entries/', body);
  assert.equal(made.status, 201);
  assert.deepEqual([made.json.total_debit, made.json.reference_type, made.json.lines[0].account_code], ['100.00', 'manual', '1101']);
  assert.equal((await post('accounting/entries/', body)).json.id, made.json.id);
  assert.equal((await get('accounting/reports/trial-balance/')).json.total_debit, '27031.00');

  const ledger = (await get('accounting/reports/general-ledger/?account=1101&from_date=2026-03-09&to_date=2026-03-09')).json;
  assert.deepEqual(ledger.lines.map((l) => [l.debit, l.balance]), [['100.00', ledger.closing_balance]]);
  assert.equal(Number(ledger.closing_balance) - Number(ledger.opening_balance), 100);

  const page = (await get('accounting/entries/?reference_type=manual&page=1')).json;
  assert.deepEqual(page.results.map((e) => e.description), ['إيداع نقدي', 'تسوية عهدة نثرية للصالة']);
});

test('ledger: only a posted manual entry is reversed, once; periods refuse bad bounds, close, lock and reopen; a closed day refuses entries', async (t) => {
  const { get, post, patch, control } = await session(t);
  await control('POST', 'clock', { now: '2026-03-10T10:00:00Z' });
  const entries = (await get('accounting/entries/?page=1')).json.results;
  const sale = entries.find((e) => e.source_type === 'sales.QuickSale');
  const manual = entries.find((e) => e.reference_type === 'manual');
  assert.equal((await post(`accounting/entries/${sale.id}/reverse/`, { reason: 'خطأ' })).status, 400);
  assert.equal((await post(`accounting/entries/${manual.id}/reverse/`, { reason: ' ' })).status, 400);
  const rev = await post(`accounting/entries/${manual.id}/reverse/`, { reason: 'مكرر' });
  assert.deepEqual([rev.status, rev.json.reference_type, rev.json.lines[0].credit], [201, 'reversal', manual.lines[0].debit]);
  assert.equal((await post(`accounting/entries/${manual.id}/reverse/`, { reason: 'مكرر' })).status, 400);
  assert.equal((await post(`accounting/entries/${rev.json.id}/reverse/`, { reason: 'مكرر' })).status, 400);

  assert.equal((await post('accounting/periods/', { start_date: '2026-05-10', end_date: '2026-05-01' })).json.end_date[0], 'تاريخ النهاية يجب ألا يسبق تاريخ البداية.');
  const p = (await post('accounting/periods/', { start_date: '2026-02-01', end_date: '2026-02-28' })).json;
  assert.equal((await patch(`accounting/periods/${p.id}/`, { end_date: '2026-02-27' })).json.end_date, '2026-02-27');
  assert.equal((await post(`accounting/periods/${p.id}/close/`, {})).json.state, 'closed');
  const late = await post('accounting/entries/', { description: 'متأخر', entry_date: '2026-02-15T10:00:00Z', lines: [line(12, '1', 0), line(42, 0, '1')] });
  assert.deepEqual([late.status, late.json.code], [409, 'PERIOD_CLOSED']);
  // The period also holds back documents dated inside it.
  assert.equal((await post('expenses/', { category: 1, fund: 1, amount: '1.00', expense_date: '2026-02-15T10:00:00Z' })).status, 409);
  assert.equal((await post(`accounting/periods/${p.id}/reopen/`, { reason: 'تصحيح' })).json.state, 'open');
  assert.equal((await post(`accounting/periods/${p.id}/close/`, { final: true })).json.state, 'locked');
  assert.equal((await post(`accounting/periods/${p.id}/reopen/`, {})).status, 400);
});

test('ledger: each call checks its permission; the audit shows the seeded drift and a balanced book', async (t) => {
  const admin = await session(t);
  const audit = (await admin.get('accounting/audit/')).json;
  assert.deepEqual([audit.trial_balance.balanced, audit.trial_balance.heads_match_lines, audit.party_drifts.length, audit.unsourced_cash.clear], [true, true, 1, true]);
  const { json } = await signIn(admin.call, 'cashier');
  const h = { Authorization: `Bearer ${json.access}` };
  for (const [method, path, detail] of [
    ['GET', 'accounting/audit/', 'لا تملك صلاحية عرض الفحص الرقابي المحاسبي.'],
    ['POST', 'accounting/entries/', 'ليست لديك صلاحية إنشاء قيود يدوية.'],
    ['GET', 'ledger/reconciliation/', 'تقرير المطابقة لمدير المحل — فهو يكشف أرصدة كل الأطراف مجتمعةً.'],
    ['GET', 'accounting/reports/trial-balance/', 'ليست لديك صلاحية عرض التقارير المالية.'],
  ]) {
    const r = await admin.call(method, `/api/${path}`, { headers: h, body: method === 'POST' ? {} : undefined });
    assert.deepEqual([r.status, r.json.detail], [403, detail], path);
  }
  const bad = await admin.post('accounting/accounts/', { code: ' ', name: 'صندوق' });
  assert.deepEqual([bad.status, bad.json.code[0]], [400, 'رمز الحساب مطلوب.']);
  const made = await admin.post('accounting/accounts/', { code: '1104', name: 'صندوق الفرع', account_type: 'asset', parent: 11 });
  assert.equal(made.status, 201);
  const tree = (await admin.get('accounting/accounts/tree/')).json;
  assert.ok(tree[0].children[0].children.some((a) => a.code === '1104'));
  assert.deepEqual((await admin.get('accounting/accounts/?account_type=expense&postable_only=true')).json.map((a) => a.code).sort(), ['5100', '5210', '5220', '5299']);
});
