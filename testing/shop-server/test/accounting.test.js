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
  assert.deepEqual((await admin.get('accounting/accounts/?account_type=expense&postable_only=true')).json.map((a) => a.code).sort(), ['5100', '5210', '5220', '5299', '5300']);
});

test('currency revaluation: the dollar fund carried at its first rate is revalued at the day\'s closing rate, posted once, and a fund without a rate is named', async (t) => {
  const { get, post, control } = await session(t);
  await control('POST', 'clock', { now: '2026-03-10T10:00:00Z' });
  // The first recorded dollar rate (3.70, February) is in force mid-February: nothing moves.
  const early = (await get('ledger/fx-revaluation/preview/?as_of=2026-02-15')).json;
  assert.deepEqual(early.lines.map((l) => [l.entity_name, l.balance, l.kind]), [['صندوق الدولار', '200.00', 'zero']]);
  assert.deepEqual([(await post('ledger/fx-revaluation/', { as_of: '2026-02-15' })).status], [400]);

  await control('POST', 'documents', { collection: 'funds', fields: { fund_name: 'صندوق اليورو', fund_type: 'cash', currency_code: 'EUR', opening_balance: '50.00' } });
  const p = (await get('ledger/fx-revaluation/preview/?as_of=2026-03-10')).json;
  assert.deepEqual(p.lines.map((l) => [l.book_base_amount, l.current_rate, l.revalued_base_amount, l.difference, l.kind]), [['740.00', '3.650000', '730.00', '-10.00', 'loss']]);
  assert.deepEqual([p.total_gain, p.total_loss, p.net_difference, p.missing_rates, p.base_currency], ['0.00', '10.00', '-10.00', ['EUR'], 'ILS']);

  const before = (await get('accounting/reports/trial-balance/')).json.total_debit
  const made = await post('ledger/fx-revaluation/', { as_of: '2026-03-10', note: 'تقييم آخر الشهر' });
  assert.equal(made.status, 201);
  const [entry] = (await get('accounting/entries/?reference_type=fx_revaluation')).json.results;
  assert.deepEqual([entry.reference_type, entry.description, entry.lines.map((l) => [l.account_code, l.debit, l.credit])],
    ['fx_revaluation', 'تقييم آخر الشهر', [['5300', '10.00', '0.00'], ['1105', '0.00', '10.00']]]);
  assert.equal((await get('accounting/reports/trial-balance/')).json.total_debit, (Number(before) + 10).toFixed(2));
  // Carried at the closing rate now: a second post finds nothing, the preview shows no difference.
  assert.deepEqual([(await post('ledger/fx-revaluation/', { as_of: '2026-03-10' })).json.detail], ['لا توجد فروق عملة لترحيلها.']);
  assert.equal((await get('ledger/fx-revaluation/preview/?as_of=2026-03-10')).json.lines[0].kind, 'zero');
});

test('reports from documents: cash flow by activity ends at the cash accounts\' balance, debts aged by their documents, each warehouse\'s gross profit', async (t) => {
  const { get, control } = await session(t);
  await control('POST', 'clock', { now: '2026-03-10T10:00:00Z' });
  await control('POST', 'seed-parties');

  const flow = (await get('accounting/reports/cash-flow/')).json;
  assert.deepEqual(flow.operating_activities.map((r) => [r.label, r.amount]), [['تحصيلات المبيعات', '350.00'], ['المصروفات التشغيلية', '-120.00']]);
  assert.deepEqual(flow.other_activities.map((r) => [r.label, r.amount]), [['القيد الافتتاحي', '17000.00'], ['قيود يدوية', '-45.50']]);
  const cash = (await get('accounting/accounts/')).json.filter((a) => ['1101', '1102'].includes(a.code)).reduce((s, a) => s + Number(a.current_balance), 0);
  assert.equal(flow.closing_cash, cash.toFixed(2));
  // From a date on: what came before is the opening cash, the closing stays the same.
  const later = (await get('accounting/reports/cash-flow/?from_date=2026-03-05')).json;
  assert.deepEqual([later.opening_cash, later.closing_cash, later.other_activities.length], ['17350.00', flow.closing_cash, 1]);

  const aged = (await get('accounting/reports/aged-receivables/?as_of=2026-03-10')).json;
  const row = (name) => aged.rows.find((r) => r.name === name);
  // 320 sold 75 days ago less 70 received: 250 in 61-90; 45.50 sold 20 days ago and an opening 150 of 120 days ago.
  assert.deepEqual(['0_30', '31_60', '61_90', 'over_90'].map((k) => row('خليل العطاري')[k]), ['0.00', '0.00', '250.00', '0.00']);
  assert.deepEqual(['0_30', 'over_90'].map((k) => row('هدى البرغوثي')[k]), ['45.50', '150.00']);
  assert.equal(row('رامي الشوا'), undefined, 'a client in credit owes nothing');
  assert.equal(aged.total, aged.rows.reduce((s, r) => s + Number(r.balance), 0).toFixed(2));
  const payables = (await get('accounting/reports/aged-payables/?as_of=2026-03-10')).json;
  assert.deepEqual(['مطاحن الأقصى', 'ألبان الجنيدي'].map((n) => payables.rows.find((r) => r.name === n)).map((r) => [r['0_30'], r['31_60']]),
    [['0.00', '800.00'], ['600.00', '0.00']], 'the supplier paid 400 of 1200 bought 50 days ago still owes 800 of that purchase');

  const charts = (await get('accounting/reports/capital/')).json.charts;
  assert.deepEqual(charts.assets_breakdown_cost.map((p) => [p.account_code ?? p.label, p.key]), [['الصندوق الرئيسي', 'cash'], ['البنك', 'bank'], ['ذمم الزبائن', 'receivables'], ['المخزون', 'inventory']]);
  assert.deepEqual([charts.top_clients[0], charts.aging['61_90']], [{ key: 'receivables', label: 'خليل العطاري', value: '250.00' }, aged.buckets['61_90']]);
  assert.equal(charts.liabilities_breakdown[0].key, 'payables');

  await control('POST', 'documents', { collection: 'sales', fields: { amount: '25.00', payment_type: 'cash', fund: 1, warehouse: 2, sale_date: '2026-03-09', items: [{ product: 1, quantity: 2 }] } });
  const b = (await get('accounting/reports/branch-profitability/?from_date=2026-03-01')).json;
  assert.deepEqual(b.branches.find((x) => x.warehouse === 2), { warehouse: 2, name: 'معرض الفرع', documents: 1, revenue: '25.00', cost: '16.00', profit: '9.00' });
  assert.equal(b.branches.find((x) => x.warehouse === 1).revenue, '20.00', 'only the credit sale of two days ago falls in March');
});
