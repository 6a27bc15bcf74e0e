'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function shop(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const get = async (path) => (await s.call('GET', `/api/${path}`, { headers: h })).json;
  const post = async (path, body) => s.call('POST', `/api/${path}`, { body, headers: h });
  return { ...s, get, post };
}

test('operations log: rows of every kind with their filters, exact sums, and a cancel that leaves a reversal which can be undone', async (t) => {
  const { get, post, control } = await shop(t);
  await control('POST', 'clock', { now: '2026-03-05T10:00:00Z' });
  await post('sales/', { amount: '10.10', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T08:00:00Z', items: [{ product: 1, quantity: 1, price: '10.10' }] });
  await post('sales/', { amount: '20.20', payment_type: 'credit', client: 1, sale_date: '2026-03-05T09:00:00Z', items: [{ product: 2, quantity: 2, price: '10.10' }] });
  const voucher = (await post('payments/', { client: 1, amount: '0.30', transaction_type: 'receipt', payment_method: 'cash', fund: 1, payment_date: '2026-03-05T09:30:00Z' })).json;
  await post('purchases/returns/', { supplier: 1, total_amount: '5.00', return_date: '2026-03-04T09:00:00Z', items: [] });
  await post('funds/transfers/', { source_fund: 1, dest_fund: 3, amount: '50.00', transfer_date: '2026-03-04T10:00:00Z' });
  await post('sales/', { amount: '99.00', payment_type: 'cash', fund: 1, sale_date: '2026-01-20T09:00:00Z', items: [{ product: 1, quantity: 1, price: '99' }] });

  const week = await get('audit/operations/?date_range=week');
  assert.deepEqual(week.results.map((r) => r.type), ['payment', 'sale', 'sale', 'transfer', 'purchase_return'], 'newest first by instant, January outside the week');
  assert.equal(week.results.find((r) => r.type === 'purchase_return').direction, 'in');
  assert.equal(week.results.find((r) => r.type === 'transfer').direction, 'internal');
  const sum = await get('audit/operations/summary/?date_range=week');
  assert.deepEqual([sum.in, sum.out, sum.internal, sum.count], [35.6, 0, 50, 5], '10.10 + 20.20 + 0.30 + 5.00 exactly');
  assert.deepEqual((await get('audit/operations/?date_range=all&method=credit')).results.map((r) => r.amount), [20.2]);
  assert.equal((await get('audit/operations/?date_from=2026-03-04&date_to=2026-03-04')).count, 2);

  assert.equal((await post(`payments/${voucher.id}/cancel/`, { reason: 'خطأ' })).status, 200);
  const after = await get('audit/operations/?type=payment&date_range=all');
  assert.deepEqual(after.results.map((r) => [r.is_cancelled, r.reversedOperationId]), [[false, voucher.id], [true, null]]);
  assert.equal((await get('audit/operations/summary/?type=payment&date_range=all')).in, 0);
  const reversal = after.results[0];
  assert.equal((await post(`payments/${reversal.id}/cancel/`, {})).status, 200);
  const undone = await get('audit/operations/?type=payment&date_range=all');
  assert.deepEqual(undone.results.map((r) => [r.is_cancelled, r.reversedOperationId]), [[false, null]]);
});

test('dashboard and peak hours: the shop\'s today in its zone, and every hour counted in the period totals', async (t) => {
  const { get, post, control } = await shop(t);
  await control('PATCH', 'store-settings', { timezone: 'Asia/Hebron' });
  // 00:30 in Hebron on 6 March is still 5 March in UTC.
  await control('POST', 'clock', { now: '2026-03-05T22:30:00Z' });
  await post('sales/', { amount: '12.50', payment_type: 'credit', client: 1, sale_date: '2026-03-05T22:20:00Z', items: [{ product: 1, quantity: 1, price: '12.50' }] });
  await post('sales/', { amount: '7.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T08:00:00Z', items: [{ product: 2, quantity: 1, price: '7' }] });
  const d = await get('audit/dashboard-summary/?start_date=2026-03-06&end_date=2026-03-06');
  assert.deepEqual(d.sales, { count: 1, total: '12.50', cash: '0.00', bank: '0.00', credit: '12.50' });
  assert.equal(d.trends.daily_client_debts, '12.50');
  assert.equal(d.chart.dates.at(-1), '2026-03-06');
  const peak = await get('audit/peak-hours/?days=30');
  const cells = peak.cells.map((c) => [c.day, c.hour, c.count, c.total]).sort();
  // 6 March 2026 is a Friday (6), 00:20 there; 5 March a Thursday (5), 10:00 there.
  assert.deepEqual(cells, [[5, 10, 1, 7], [6, 0, 1, 12.5]]);
});
