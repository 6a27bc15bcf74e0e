import { describe, expect, it } from 'vitest';
import { addDays } from '../../offline/projections/projection-rows';
import { bestAndWorst, dailyChart, dayLabelStep, filterFeed, historyRows, hourlyChart, monthProgress, weekdayStats } from './sales-report-view';

const days = (from: string, n: number, net: (i: number) => number, today = '9999-12-31') =>
  Array.from({ length: n }, (_, i) => { const date = addDays(from, i); return { date, day_name: date, net_sales: net(i), invoices_count: net(i) ? 1 : 0, is_future: date > today }; });

describe('sales report view', () => {
  it('draws the hours from the first to the last with sales, the quiet hours between included', () => {
    const hourly = Array.from({ length: 24 }, (_, hour) => ({ hour, amount: hour === 9 ? 30 : hour === 12 ? 8 : 0, count: hour === 9 || hour === 12 ? 1 : 0 }));
    expect(hourlyChart(hourly)).toEqual({ labels: ['09:00', '10:00', '11:00', '12:00'], values: [30, 0, 0, 8] });
    expect(hourlyChart([])).toEqual({ labels: [], values: [] });
  });

  it('draws up to 62 days day by day, more month by month', () => {
    expect(dailyChart(days('2026-01-01', 62, () => 1))).toMatchObject({ monthly: false });
    const long = dailyChart(days('2026-01-01', 90, () => 1));
    expect(long).toEqual({ labels: ['يناير 2026', 'فبراير 2026', 'مارس 2026'], values: [31, 28, 31], monthly: true });
  });

  it.each([[12, 1], [16, 1], [17, 3], [40, 3], [41, 5]])('%i bars label every %i', (bars, step) => expect(dayLabelStep(bars)).toBe(step));

  it('finds the best elapsed day with sales and the worst once two days have passed, never a future day', () => {
    const week = days('2026-03-01', 7, (i) => [5, 0, 9, 2, 50, 0, 0][i], '2026-03-04');
    expect(bestAndWorst(week)).toMatchObject({ best: { date: '2026-03-03', net: 9 }, worst: { date: '2026-03-02', net: 0 } });
    expect(bestAndWorst(days('2026-03-01', 1, () => 5))).toMatchObject({ best: { net: 5 }, worst: null });
    expect(bestAndWorst(days('2026-03-01', 3, () => 0))).toMatchObject({ best: null });
  });

  it('averages each weekday, Saturday first, from a week of elapsed days on', () => {
    // 2026-02-28 is a Saturday.
    const two = days('2026-02-28', 14, (i) => (i % 7 === 0 ? (i ? 30 : 10) : 1));
    const stats = weekdayStats(two)!;
    expect(stats[0]).toEqual({ name: 'السبت', average: 20, days: 2, best: true });
    expect(stats.filter((s) => s.best)).toHaveLength(1);
    expect(weekdayStats(days('2026-02-28', 7, () => 1, '2026-03-05'))).toBeNull();
  });

  it('lists the windows newest first with their change against the window before, to one decimal', () => {
    const rows = historyRows([
      { label: 'أ', net_sales: 0 }, { label: 'ب', net_sales: 300 }, { label: 'ج', net_sales: 400, is_current: true, is_partial: true },
    ]);
    expect(rows.map((r) => [r.label, r.change, r.current])).toEqual([['ج', 33.3, true], ['ب', null, false], ['أ', null, false]]);
  });

  it('measures the month elapsed as a whole per cent', () => {
    expect(monthProgress({ days_elapsed: 5, days_in_month: 31 })).toBe(16);
    expect(monthProgress(null)).toBeNull();
  });

  const feed = [
    { id: 1, type: 'sale', uncosted_amount: 4, delivered_by: 2, is_audited: true },
    { id: 2, type: 'sale', estimated_cost_items_count: 1 },
    { id: 3, type: 'sale', uncosted_amount: 4, is_cancelled: true },
    { id: 4, type: 'return', uncosted_amount: 4 },
    { id: 5, type: 'sale' },
  ];
  it.each([
    ['uncosted', { cost: 'uncosted', audit: 'all', delivery: 'all' }, [1]],
    ['estimated', { cost: 'estimated', audit: 'all', delivery: 'all' }, [2]],
    ['audited', { cost: 'all', audit: 'audited', delivery: 'all' }, [1]],
    ['not audited', { cost: 'all', audit: 'unaudited', delivery: 'all' }, [2, 5]],
    ['without a delivery person', { cost: 'all', audit: 'all', delivery: 'none' }, [2, 5]],
    ['by one delivery person', { cost: 'all', audit: 'all', delivery: '2' }, [1]],
    ['everything', { cost: 'all', audit: 'all', delivery: 'all' }, [1, 2, 3, 4, 5]],
  ] as const)('filters the feed: %s', (_name, f, ids) => expect(filterFeed(feed, f).map((r) => r['id'])).toEqual(ids));
});
