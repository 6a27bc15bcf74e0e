import { describe, expect, it } from 'vitest';
import { buildLocalDailySalesReport } from './daily-sales-report';

type Row = Record<string, unknown>;
const sale = (id: number, sale_date: string, amount: string, extra: Row = {}): Row => ({ id, sale_date, amount, payment_type: 'cash', ...extra });

describe('daily sales report built on the device', () => {
  it('a window of two years covers the last 366 days up to its end', () => {
    const r = buildLocalDailySalesReport({ from: '2024-01-01', to: '2025-12-31', period: 'custom', todayIso: '2026-01-10' });
    const meta = r['meta'] as Row;
    expect([meta['from'], meta['to'], meta['days']]).toEqual(['2024-12-31', '2025-12-31', 366]);
    expect((r['daily'] as Row[]).length).toBe(366);
  });

  it('a week in the future: every day ahead, no projection, an average of 0', () => {
    const r = buildLocalDailySalesReport({ from: '2026-03-14', to: '2026-03-20', period: 'week', todayIso: '2026-03-05' });
    expect((r['daily'] as Row[]).every((d) => d['is_future'] === true)).toBe(true);
    expect(r['period_stats']).toMatchObject({ days: 7, days_elapsed: 0, daily_average: 0, projected_total: null, is_partial: true });
  });

  it('an invoice cancelled and replaced by an edit shows as edited and is not counted; a plain cancel is', () => {
    const sales = [
      sale(1, '2026-03-05T08:00:00Z', '10.00', { is_cancelled: true }),
      sale(2, '2026-03-05T09:00:00Z', '12.00', { edited_from: 1 }),
      sale(3, '2026-03-05T10:00:00Z', '7.50', { is_cancelled: true }),
    ];
    const r = buildLocalDailySalesReport({ date: '2026-03-05', todayIso: '2026-03-05', sales });
    const feed = r['unified_feed'] as Row[];
    expect(feed.find((f) => f['id'] === 1)).toMatchObject({ payment_status: 'edited', payment_status_label: 'معدّلة', note: '', was_edited: true });
    expect(feed.find((f) => f['id'] === 3)).toMatchObject({ payment_status: 'cancelled', is_cancelled: true });
    expect(r['kpis']).toMatchObject({ cancelled_count: 1, cancelled_total: 7.5, invoices_count: 1, sales_invoices_total: 12 });
  });

  it("a window's feed shows its 300 newest rows of 400, equal instants in their listed order, and counts them all", () => {
    // Eleven instants over four days, each shared by many sales; the 300th and 301st newest share one.
    const at = (i: number) => `2026-03-0${2 + (i % 4)}T${String(8 + ((i * 7) % 11)).padStart(2, '0')}:00:00Z`;
    const sales = Array.from({ length: 400 }, (_, i) => sale(i + 1, at(i), '1.00'));
    const r = buildLocalDailySalesReport({ from: '2026-03-01', to: '2026-03-07', period: 'custom', todayIso: '2026-03-07', sales });
    const expected = sales.map((s, i) => ({ id: s['id'], i, t: Date.parse(String(s['sale_date'])) })).sort((a, b) => b.t - a.t || a.i - b.i).slice(0, 300).map((x) => x.id);
    expect((r['unified_feed'] as Row[]).map((f) => f['id'])).toEqual(expected);
    expect(r['feed_total']).toBe(400);
  });

  it.each([
    ['the newer rows last', (i: number) => (i < 300 ? 0 : 1)],
    ['the newer rows first', (i: number) => (i < 100 ? 1 : 0)],
    ['older and newer rows in turn', (i: number) => i % 4 === 3 ? 1 : 0],
  ])("a window's feed of 400 rows at two instants, %s: the 100 newer, then the first 200 of the older in their order", (_, newer) => {
    const sales = Array.from({ length: 400 }, (_, i) => sale(i + 1, newer(i) ? '2026-03-04T08:00:00Z' : '2026-03-03T08:00:00Z', '1.00'));
    const r = buildLocalDailySalesReport({ from: '2026-03-01', to: '2026-03-07', period: 'custom', todayIso: '2026-03-07', sales });
    const ids = (list: Row[]) => list.map((s) => s['id']);
    expect(ids(r['unified_feed'] as Row[])).toEqual([...ids(sales.filter((_, i) => newer(i))), ...ids(sales.filter((_, i) => !newer(i))).slice(0, 200)]);
  });

  it("a window's collections list every voucher newest first, vouchers at one instant in their listed order", () => {
    // Seven instants over three days, some written with an offset, each shared by many vouchers.
    const at = (i: number) => [`2026-03-0${3 + (i % 3)}T08:00:00Z`, `2026-03-04T11:00:00+02:00`, '2026-03-04T09:00:00.000Z', `2026-03-05T0${i % 4}:30:00Z`][i % 4];
    const clientPayments = Array.from({ length: 500 }, (_, i) => ({ id: i + 1, client: 1, payment_date: at(i), amount: '1.00', payment_method: 'cash' }));
    const r = buildLocalDailySalesReport({ from: '2026-03-01', to: '2026-03-07', period: 'custom', todayIso: '2026-03-07', timeZone: 'Asia/Hebron', clientPayments });
    const expected = clientPayments.map((v, i) => ({ id: v.id, i, t: Date.parse(v.payment_date) })).sort((a, b) => b.t - a.t || a.i - b.i).map((x) => x.id);
    const items = (r['debt_collections'] as Row)['items'] as Row[];
    expect(items.map((v) => v['id'])).toEqual(expected);
    expect(new Set(items.map((v) => v['timestamp'])).size).toBe(6);
  });

  it('sorts the feed by instant: a row written in UTC and one with an offset interleave by time', () => {
    const sales = [
      sale(1, '2026-03-05T09:30:00Z', '1.00'),
      sale(2, '2026-03-05T11:00:00+02:00', '2.00'),
      sale(3, '2026-03-05T08:45:00Z', '3.00'),
    ];
    const r = buildLocalDailySalesReport({ date: '2026-03-05', todayIso: '2026-03-05', timeZone: 'Asia/Hebron', sales });
    // 11:00+02:00 is 09:00Z: between the two UTC rows, though its text sorts first.
    expect((r['unified_feed'] as Row[]).map((f) => f['id'])).toEqual([1, 2, 3]);
    expect((r['hourly'] as Row[]).filter((h) => (h['count'] as number) > 0).map((h) => h['hour'])).toEqual([10, 11]);
    expect(r['peak_hour']).toMatchObject({ hour: 11, amount: 3, count: 2 });
  });

  // Instants at the offset changes of 2025 and at midnights either side, with the day and wall clock each is in its zone.
  it.each([
    ['Asia/Hebron', '2025-04-11T21:59:00Z', '2025-04-11', '23:59'],
    ['Asia/Hebron', '2025-04-11T22:00:00Z', '2025-04-12', '00:00'],
    ['Asia/Hebron', '2025-04-11T23:59:59Z', '2025-04-12', '01:59'],
    ['Asia/Hebron', '2025-04-12T00:00:00Z', '2025-04-12', '03:00'],
    ['Asia/Hebron', '2025-04-12T20:59:59Z', '2025-04-12', '23:59'],
    ['Asia/Hebron', '2025-04-12T21:00:00Z', '2025-04-13', '00:00'],
    ['Asia/Hebron', '2025-10-24T20:59:00Z', '2025-10-24', '23:59'],
    ['Asia/Hebron', '2025-10-24T21:00:00Z', '2025-10-25', '00:00'],
    ['Asia/Hebron', '2025-10-24T22:59:59Z', '2025-10-25', '01:59'],
    ['Asia/Hebron', '2025-10-24T23:00:00Z', '2025-10-25', '01:00'],
    ['Asia/Hebron', '2025-10-25T21:59:00Z', '2025-10-25', '23:59'],
    ['Asia/Hebron', '2025-10-25T22:00:00Z', '2025-10-26', '00:00'],
    ['Asia/Hebron', '2025-12-31T22:15:00Z', '2026-01-01', '00:15'],
    ['America/Santiago', '2025-04-06T02:59:00Z', '2025-04-05', '23:59'],
    ['America/Santiago', '2025-04-06T03:00:00Z', '2025-04-05', '23:00'],
    ['America/Santiago', '2025-04-06T03:59:59Z', '2025-04-05', '23:59'],
    ['America/Santiago', '2025-04-06T04:00:00Z', '2025-04-06', '00:00'],
    ['America/Santiago', '2025-09-07T03:59:00Z', '2025-09-06', '23:59'],
    ['America/Santiago', '2025-09-07T04:00:00Z', '2025-09-07', '01:00'],
    ['America/Santiago', '2025-09-08T02:59:00Z', '2025-09-07', '23:59'],
    ['America/Santiago', '2025-09-08T03:00:00Z', '2025-09-08', '00:00'],
  ])('in %s a sale at %s falls on %s at %s: its day, its hour and its feed row', (timeZone, at, day, time) => {
    // The same instant written with the offset of three hours east: the zone decides the day, not the text.
    const east = new Date(Date.parse(at) + 3 * 3_600_000).toISOString().replace('.000Z', '+03:00');
    const sales = [sale(1, at, '4.00'), sale(2, east, '6.00')];
    const from = new Date(Date.parse(`${day}T00:00:00Z`) - 86_400_000).toISOString().slice(0, 10);
    const to = new Date(Date.parse(`${day}T00:00:00Z`) + 86_400_000).toISOString().slice(0, 10);
    const r = buildLocalDailySalesReport({ from, to, period: 'custom', todayIso: to, nowIso: '2026-01-01T12:00:00Z', timeZone, sales });
    expect((r['daily'] as Row[]).map((d) => [d['date'], d['invoices_count'], d['net_sales']])).toEqual([[from, 0, 0], [day, 2, 10], [to, 0, 0]]);
    expect((r['hourly'] as Row[]).filter((h) => (h['count'] as number) > 0)).toEqual([{ hour: Number(time.slice(0, 2)), amount: 10, count: 2 }]);
    expect((r['unified_feed'] as Row[]).map((f) => [f['id'], f['date'], f['time']])).toEqual([[1, day, time], [2, day, time]]);
  });

  it("a window's days, its history and its comparison sum each day's sales and returns, however their dates are written", () => {
    // Pinned: today is 5 March 2026 in Hebron (UTC+2 then); the window is that week, each earlier window a week before it.
    const sales = [
      sale(1, '2026-03-01T21:59:00Z', '1.00'), // 23:59 on 1 March in the shop's zone
      sale(2, '2026-03-01T22:00:00Z', '2.00'), // 00:00 on 2 March
      sale(3, '2026-03-02', '4.00'), // a day written alone
      sale(4, '2026-03-03 10:00:00', '8.00'), // a wall clock without a zone
      sale(5, '2026-02-28T12:00:00+02:00', '32.00'),
      sale(6, '2026-02-21T23:30:00Z', '64.00'), // 01:30 on 22 February: the week before, not the one before it
      sale(7, '2026-02-14T12:00:00Z', '128.00'),
    ];
    const saleReturns = [{ id: 9, return_date: '2026-03-02T09:00:00Z', total_amount: '0.50', refund_method: 'cash' }];
    const r = buildLocalDailySalesReport({ from: '2026-03-01', to: '2026-03-07', period: 'custom', todayIso: '2026-03-05', nowIso: '2026-03-05T10:00:00Z', timeZone: 'Asia/Hebron', sales, saleReturns });
    expect((r['daily'] as Row[]).map((d) => [d['date'], d['net_sales'], d['invoices_count']])).toEqual([
      ['2026-03-01', 1, 1], ['2026-03-02', 5.5, 2], ['2026-03-03', 8, 1], ['2026-03-04', 0, 0], ['2026-03-05', 0, 0], ['2026-03-06', 0, 0], ['2026-03-07', 0, 0],
    ]);
    expect((r['history'] as Row[]).map((w) => [w['from'], w['to'], w['net_sales'], w['invoices_count']])).toEqual([
      ['2026-01-25', '2026-01-31', 0, 0], ['2026-02-01', '2026-02-07', 0, 0], ['2026-02-08', '2026-02-14', 128, 1],
      ['2026-02-15', '2026-02-21', 0, 0], ['2026-02-22', '2026-02-28', 96, 2], ['2026-03-01', '2026-03-07', 14.5, 4],
    ]);
    // Five days have passed: the week before is cut to its first five.
    expect((r['comparison'] as Row)['previous_period']).toEqual({ from: '2026-02-22', to: '2026-02-26', net_sales: 64, invoices_count: 1, net_profit: null });
    expect(r['period_stats']).toMatchObject({ days_elapsed: 5, active_days: 3 });
  });

  it("a year's days and its history count each sale on its own day, with sales 1,024 days apart read in turn", () => {
    // Pinned: today is 5 March 2026; every sale is at noon UTC, on the same day in Hebron.
    const day = 86_400_000;
    const sales: Row[] = [];
    for (let i = 0; i < 60; i++) for (let k = 0; k < 2; k++) sales.push(sale(sales.length + 1, new Date(Date.UTC(2025, 2, 10, 12) + (i * 5 - k * 1024) * day).toISOString(), `${k + 1}.00`));
    const r = buildLocalDailySalesReport({ from: '2025-03-06', to: '2026-03-05', period: 'custom', todayIso: '2026-03-05', nowIso: '2026-03-05T10:00:00Z', timeZone: 'Asia/Hebron', sales });
    const sumOf = (from: unknown, to: unknown) => sales.filter((s) => { const d = String(s['sale_date']).slice(0, 10); return d >= String(from) && d <= String(to); }).reduce((t, s) => t + Number(s['amount']), 0);
    const history = r['history'] as Row[];
    expect(history.map((w) => w['net_sales'])).toEqual(history.map((w) => sumOf(w['from'], w['to'])));
    // The window itself, and the two earlier ones the sales 1,024 days before it fall in.
    expect(history.filter((w) => (w['net_sales'] as number) > 0).length).toBe(3);
    expect((r['daily'] as Row[]).map((d) => d['net_sales'])).toEqual((r['daily'] as Row[]).map((d) => sumOf(d['date'], d['date'])));
  });

  it('sums in thousandths, splits the payments and takes returns and collections', () => {
    const sales = [
      sale(1, '2026-03-05T08:00:00Z', '10.10', { payment_type: 'mixed', payments: [{ method: 'cash', amount: '5.05' }, { method: 'credit', amount: '5.05' }] }),
      sale(2, '2026-03-05T09:00:00Z', '20.20', { payment_type: 'bank', fund: 3, items: [{ product: 1, product_name: 'شاي', quantity: 2, price: '10.10', total_cost: '8', unit_cost: '4' }] }),
    ];
    const r = buildLocalDailySalesReport({
      date: '2026-03-05', todayIso: '2026-03-05', canViewProfits: true, sales, funds: [{ id: 3, fund_name: 'بنك فلسطين' }],
      saleReturns: [{ id: 5, return_date: '2026-03-05T10:00:00Z', total_amount: '0.30', refund_method: 'cash' }],
      clientPayments: [{ id: 6, client: 1, payment_date: '2026-03-05T11:00:00Z', amount: '0.70', payment_method: 'cash' }],
    });
    expect(r['kpis']).toMatchObject({ sales_invoices_total: 30.3, returns_total: 0.3, net_sales: 30, net_profit: 22, debt_collections_total: 0.7, credit_sales_total: 5.05, uncosted_sales: 10.1, total_cash_inflow: 25.65 });
    expect((r['payment_methods'] as Record<string, Row>)['bank']).toMatchObject({ amount: 20.2, details: [{ name: 'بنك فلسطين', amount: 20.2 }] });
    expect((r['top_products'] as Row[])[0]).toMatchObject({ name: 'شاي', quantity: 2, revenue: 20.2, share_pct: 66.7 });
  });
});
