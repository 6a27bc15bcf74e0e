import { describe, expect, it } from 'vitest';
import { queryDate, saturdayOf, salesRequest, stepWindow, windowOf } from './sales-window';

describe('sales report windows', () => {
  // A date in the address that does not read leaves the report on the shop's today instead of breaking the screen.
  it.each([
    ['2026-03-05', '2026-03-05'], ['2024-02-29', '2024-02-29'], ['2026-02-29', null], ['2026-13-01', null], ['2026-04-31', null],
    ['2026-3-5', null], ['أمس', null], ['', null], [null, null],
  ])('the address date %s reads as %s', (v, want) => expect(queryDate(v)).toBe(want));

  it.each([
    ['2026-03-07', '2026-03-07'], // a Saturday
    ['2026-03-13', '2026-03-07'], // the Friday after
    ['2026-03-06', '2026-02-28'], // a Friday
  ])('the week of %s starts on %s', (d, s) => expect(saturdayOf(d)).toBe(s));

  it.each([
    ['day', '2026-03-05', { from: '2026-03-05', to: '2026-03-05' }],
    ['week', '2026-03-05', { from: '2026-02-28', to: '2026-03-06' }],
    ['month', '2026-02-14', { from: '2026-02-01', to: '2026-02-28' }],
    ['custom', '2026-03-05', { from: '2026-02-27', to: '2026-03-05' }],
  ] as const)('%s around %s', (p, d, w) => expect(windowOf(p, d, '2026-03-05')).toEqual(w));

  it('steps back freely and forward only until the window reaches today', () => {
    const today = '2026-03-05';
    expect(stepWindow('week', windowOf('week', today, today), 1, today)).toBeNull();
    expect(stepWindow('week', windowOf('week', today, today), -1, today)).toEqual({ from: '2026-02-21', to: '2026-02-27' });
    expect(stepWindow('month', { from: '2026-01-01', to: '2026-01-31' }, 1, today)).toEqual({ from: '2026-02-01', to: '2026-02-28' });
    expect(stepWindow('custom', { from: '2026-02-01', to: '2026-02-10' }, -1, today)).toEqual({ from: '2026-01-22', to: '2026-01-31' });
    expect(stepWindow('day', { from: today, to: today }, 1, today)).toBeNull();
  });

  it('a day sends its date with every method; a window its dates and filters', () => {
    expect(salesRequest('day', { from: '2026-03-05', to: '2026-03-05' }, 'cash', 'sale')).toEqual({ period: 'day', date: '2026-03-05', branch_id: 'all', method: 'all', type: 'all' });
    expect(salesRequest('week', { from: '2026-02-28', to: '2026-03-06' }, 'cash', 'sale')).toEqual({ period: 'week', from: '2026-02-28', to: '2026-03-06', branch_id: 'all', method: 'cash', type: 'sale' });
  });
});
