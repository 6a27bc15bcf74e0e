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
