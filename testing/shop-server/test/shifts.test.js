'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t, username = 'admin') {
  const s = await startServer(t);
  const as = async (name) => {
    const { json } = await signIn(s.call, name);
    const headers = { Authorization: `Bearer ${json.access}` };
    return {
      get: (path) => s.call('GET', `/api/${path}`, { headers }),
      post: (path, body) => s.call('POST', `/api/${path}`, { body, headers }),
      del: (path) => s.call('DELETE', `/api/${path}`, { headers }),
    };
  };
  return { ...s, ...(await as(username)), as };
}

test('the server\'s expected cash walks the drawer with a top-up, like the device', async (t) => {
  const { get, post } = await session(t);
  assert.deepEqual((await get('shifts/current/')).json, { enabled: true, shift: null });
  const open = await post('shifts/', { opening_float: '100', client_uuid: 'dev-1', id: 'dev-1' });
  assert.equal(open.status, 201);
  const id = open.json.id;
  // The documents name the shift by the id the device gave it.
  await post('sales/', { amount: '30.00', payment_type: 'cash', shift: 'dev-1', sale_date: '2026-03-10' });
  await post('sales/', { amount: '20.00', payments: [{ method: 'card', amount: '20.00' }], shift: id, sale_date: '2026-03-10' });
  await post('payments/', { client: 1, amount: '15.00', payment_method: 'clearing', clearing_supplier: 1, shift: id, payment_date: '2026-03-10' });
  assert.equal((await post('shifts/dev-1/cash-movements/', { movement_type: 'drop', amount: '50', client_uuid: 'm1' })).status, 201);
  assert.equal((await post(`shifts/${id}/cash-movements/`, { movement_type: 'drop', amount: '50', client_uuid: 'm1' })).status, 200);
  await post('expenses/', { amount: '120.00', shift: id, expense_date: '2026-03-10' });
  const current = (await get('shifts/current/')).json.shift;
  assert.equal(current.totals.expected_cash, '0.00');
  assert.equal(current.totals.total_drawer_auto_add, '40.00');
  assert.equal(current.totals.total_drawer_add, '40.00');
  assert.equal(current.totals.total_bank_sales, '20.00');
  assert.equal(current.cash_movements.length, 1);
  const closed = await post(`shifts/${id}/close/`, { counted_cash: '2.5', close_note: '', counted_by_currency: { ILS: '2.50', USD: '4.00' } });
  assert.equal(closed.status, 200);
  assert.equal(closed.json.variance, '2.50');
  assert.equal(closed.json.variance_label, 'فائض');
  const report = (await get(`shifts/${id}/report/`)).json;
  assert.equal(report.snapshot.expected_cash, '0.00');
  assert.equal(report.snapshot.totals_by_currency.USD.counted_cash, '4.00');
  assert.deepEqual(report.transactions.map((x) => x.balance_after), ['130.00', '130.00', '80.00', '0.00']);
  assert.equal((await post(`shifts/${id}/close/`, { counted_cash: '1' })).json.error, 'الوردية مغلقة بالفعل.');
});

test('the demo shifts: a forgotten one with held invoices, an auto-opened one, a closed two-currency one', async (t) => {
  const { as } = await session(t);
  const admin = await as('admin');
  const summary = (await admin.get('shifts/summary/')).json;
  assert.equal(summary.open_count, 2);
  assert.deepEqual(summary.open_shifts.map((s) => [s.shift_number, s.is_stale]).sort(), [[102, true], [103, false]]);
  const list = (await admin.get('shifts/?status=closed')).json;
  assert.equal(list.count, 1);
  assert.equal(list.results[0].counted_by_currency.USD, '40.00');

  const cashier = await as('cashier');
  const mine = (await cashier.get('shifts/current/')).json.shift;
  assert.equal(mine.shift_number, 102);
  assert.equal(mine.figures_hidden, true);
  assert.equal(mine.expected_cash, undefined);
  const refused = await cashier.post(`shifts/${mine.id}/close/`, { counted_cash: '180' });
  assert.equal(refused.status, 409);
  assert.equal(refused.json.code, 'SHIFT_HAS_HELD');
  assert.deepEqual(refused.json.held.map((h) => h.number), ['H-7', 'T-3']);
  const kept = await cashier.post(`shifts/${mine.id}/close/`, { counted_cash: '180', held_ack: true });
  assert.equal(kept.json.held_reminder.count, 2);
  assert.equal(kept.json.variance, null);

  const waiter = await as('waiter');
  const auto = (await waiter.get('shifts/current/')).json.shift;
  assert.equal(auto.auto_opened, true);
  const confirmed = await waiter.post(`shifts/${auto.id}/confirm-opening/`, { opening_float: '80', note: 'عددتها' });
  assert.equal(confirmed.json.opening_float, '80.00');
  assert.equal(confirmed.json.auto_opened, false);
});

test('force close on the expected figure, settlement once, movement deletion', async (t) => {
  const { get, post, del } = await session(t);
  const { json: summary } = await get('shifts/summary/');
  const stale = summary.open_shifts.find((s) => s.is_stale);
  assert.equal(stale.expected_cash, '180.00');
  assert.equal((await post(`shifts/${stale.id}/force-close/`, { assume_expected: true, close_note: '' })).status, 400);
  const movements = (await get(`shifts/${stale.id}/cash-movements/?page_size=100`)).json;
  assert.equal(movements.count, 2);
  assert.equal((await del(`shifts/${stale.id}/cash-movements/${movements.results[1].id}/`)).status, 204);
  const forced = await post(`shifts/${stale.id}/force-close/`, { counted_cash: '190', close_note: 'غياب الكاشير' });
  assert.equal(forced.json.shift.variance, '-10.00');
  assert.equal(forced.json.shift.close_reason, 'forced');
  assert.equal((await post(`shifts/${stale.id}/settle-variance/`, { settlement_type: 'surplus_revenue' })).status, 400);
  const settled = await post(`shifts/${stale.id}/settle-variance/`, { settlement_type: 'deficit_advance', note: 'على الكاشير' });
  assert.equal(settled.json.message, 'تمت تسوية فرق الوردية بنجاح');
  assert.equal((await post(`shifts/${stale.id}/settle-variance/`, { settlement_type: 'deficit_advance' })).json.error, 'تمت تسوية فرق هذه الوردية مسبقاً.');
});

test('the cash audit of a period: twenty cash expenses yesterday, sales and receipts of today', async (t) => {
  const { get, post } = await session(t);
  const day = (offset) => new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Hebron' }).format(Date.now() + offset * 86_400_000);
  await post('sales/', { amount: '40.00', payments: [{ method: 'cash', amount: '40.00' }, { method: 'credit', amount: '0' }], sale_date: day(0) });
  await post('payments/', { client: 1, amount: '25.00', payment_method: 'cash', payment_date: day(0) });
  const yesterday = (await get(`reports/cash-audit/?from=${day(-1)}&to=${day(-1)}`)).json;
  assert.equal(yesterday.details.cash_expenses.length, 20);
  assert.equal(yesterday.expenses.cash, '575.00');
  const today = (await get(`reports/cash-audit/?from=${day(0)}&to=${day(0)}`)).json;
  assert.deepEqual([today.sales.cash, today.collections.cash, today.remaining.cash, today.details.cash_expenses.length], ['40.00', '25.00', '65.00', 0]);
  assert.equal((await get('reports/cash-audit/?from=12-03-2026')).status, 400);
});
