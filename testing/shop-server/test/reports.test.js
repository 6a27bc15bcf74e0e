'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');
const { readXlsx } = require('../xlsx');

async function shop(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const get = async (path) => (await s.call('GET', `/api/${path}`, { headers: h })).json;
  const post = async (path, body) => s.call('POST', `/api/${path}`, { body, headers: h });
  const file = async (path) => s.call('GET', `/api/${path}`, { headers: h });
  return { ...s, get, post, file };
}

test('operations log: rows of every kind with their filters, exact sums, and a cancel that leaves a reversal which can be undone', async (t) => {
  const { get, post, file, control } = await shop(t);
  await control('PATCH', 'store-settings', { timezone: 'Asia/Hebron' });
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
  assert.deepEqual((await get('audit/operations/?date_range=all&method=credit')).results.map((r) => r.amount), [20.2, 5], 'a purchase return is on the account');
  assert.equal((await get('audit/operations/?date_from=2026-03-04&date_to=2026-03-04')).count, 2);

  // The export: every row the filters list, not one page, with the times on the shop's clock.
  const sheet = await file('audit/operations/?date_range=week&page_size=2&export=excel');
  assert.equal(sheet.status, 200);
  assert.match(sheet.headers['content-disposition'], /filename\*=UTF-8''%D8%B3%D8%AC%D9%84_%D8%A7%D9%84%D8%B9%D9%85%D9%84%D9%8A%D8%A7%D8%AA\.xlsx/);
  const [head, ...lines] = readXlsx(sheet.bytes);
  assert.deepEqual(head.slice(0, 5), ['التاريخ', 'النوع', 'الرقم', 'الطرف', 'المبلغ']);
  assert.deepEqual(lines.map((l) => [l[0], l[1], l[4], l[8]]), [
    ['2026-03-05 11:30', 'سند قبض', 0.3, 'قائمة'], ['2026-03-05 11:00', 'بيعة', 20.2, 'قائمة'], ['2026-03-05 10:00', 'بيعة', 10.1, 'قائمة'],
    ['2026-03-04 12:00', 'تحويل بين صندوقين', 50, 'قائمة'], ['2026-03-04 11:00', 'مرتجع مشتريات', 5, 'قائمة']]);
  assert.equal(lines[1][3], 'أحمد الخليلي');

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

test('sales report: the shop\'s day, a window, audit and delivery marks on the feed', async (t) => {
  const { get, post, control } = await shop(t);
  await control('PATCH', 'store-settings', { timezone: 'Asia/Hebron' });
  await control('POST', 'clock', { now: '2026-03-05T22:30:00Z' });
  const late = (await post('sales/', { amount: '9.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T22:20:00Z', items: [{ product: 1, quantity: 1, price: '9' }] })).json;
  await post('sales/', { amount: '4.00', payment_type: 'credit', client: 1, sale_date: '2026-03-05T12:00:00Z', items: [{ product: 1, quantity: 1, price: '4' }] });
  const day = await get('reports/daily-sales/');
  assert.equal(day.meta.date, '2026-03-06', 'today is the shop\'s day');
  assert.deepEqual([day.kpis.invoices_count, day.kpis.net_sales, day.feed_total], [1, 9, 1]);
  const week = await get('reports/daily-sales/?from=2026-02-28&to=2026-03-06&period=week');
  assert.deepEqual(week.daily.map((d) => d.net_sales).slice(-2), [4, 9]);
  assert.deepEqual(week.unified_feed.map((f) => f.id), [late.id, week.unified_feed[1].id]);
  const audited = await post(`sales/${late.id}/audit/`, { audited: true });
  assert.equal(audited.json.is_audited, true);
  const delivered = await post(`sales/${late.id}/set-delivery/`, { delivered_by: 2 });
  assert.equal(delivered.json.delivered_by_name, 'ليلى الكاشير');
  const row = (await get('reports/daily-sales/')).unified_feed[0];
  assert.deepEqual([row.is_audited, row.delivered_by], [true, 2]);
  assert.equal((await post(`sales/${late.id}/set-delivery/`, { delivered_by: 999 })).status, 400);
});

test('sales report: the five windows before a week and the week, and the lines without a cost on each sale', async (t) => {
  const { get, post, control } = await shop(t);
  await control('POST', 'clock', { now: '2026-03-05T10:00:00Z' });
  await post('sales/', { amount: '30.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-02T09:00:00Z', items: [
    { product: 1, quantity: 1, price: '10', total_price: '10.00', cost_price: '6' },
    { product: 2, quantity: 1, price: '20', total_price: '20.00' },
  ] });
  await post('sales/', { amount: '12.00', payment_type: 'cash', fund: 1, sale_date: '2026-02-23T09:00:00Z', items: [{ product: 1, quantity: 1, price: '12', total_price: '12.00', cost_price: '6', cost_estimated: true }] });
  const week = await get('reports/daily-sales/?from=2026-02-28&to=2026-03-06&period=week');
  assert.deepEqual(week.history.map((h) => [h.from, h.net_sales, h.is_current]), [
    ['2026-01-24', 0, false], ['2026-01-31', 0, false], ['2026-02-07', 0, false], ['2026-02-14', 0, false], ['2026-02-21', 12, false], ['2026-02-28', 30, true]]);
  const [sale] = week.unified_feed;
  assert.deepEqual([sale.uncosted_amount, sale.uncosted_items_count, sale.estimated_cost_items_count], [20, 1, 0]);
  const before = (await get('reports/daily-sales/?from=2026-02-21&to=2026-02-27&period=week')).unified_feed[0];
  assert.deepEqual([before.uncosted_items_count, before.estimated_cost_amount], [0, 12]);
  const month = await get('reports/daily-sales/?from=2026-03-01&to=2026-03-31&period=month');
  assert.deepEqual(month.history.map((h) => [h.from, h.to]).slice(-2), [['2026-02-01', '2026-02-28'], ['2026-03-01', '2026-03-31']], 'whole months step by month');
});

test('variant allocation: groups of the window with their automatic lines, corrections and accuracy', async (t) => {
  const { get, post, control } = await shop(t);
  await control('POST', 'clock', { now: '2026-03-05T10:00:00Z' });
  const products = (await get('products/')).results ?? (await get('products/'));
  const shirts = products.filter((p) => p.parent_product !== undefined && p.parent_product !== null);
  assert.ok(shirts.length >= 2, 'the demo catalogue has a variant group');
  await post('sales/', { amount: '90.00', payment_type: 'cash', fund: 1, sale_date: '2026-03-05T09:00:00Z', items: [
    { product: shirts[0].id, quantity: 1, price: '45', auto_allocated: true },
    { product: shirts[1].id, quantity: 1, price: '45', auto_allocated: true, allocation_corrected: 'scan' },
  ] });
  const [row] = await get('products/variant-allocation-report/?date_from=2026-03-01&date_to=2026-03-05');
  assert.deepEqual([row.sold_quantity, row.sold_total, row.auto_lines, row.scan_corrected, row.accuracy], [2, '90.00', 2, 1, 0.5]);
  assert.deepEqual(await get('products/variant-allocation-report/?date_from=2026-03-06&date_to=2026-03-07'), []);
});
