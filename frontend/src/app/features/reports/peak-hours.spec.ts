import { describe, expect, it } from 'vitest';
import { peakHoursView } from './peak-hours';

describe('peak hours', () => {
  it('counts sales after midnight in the period totals, though the grid shows 8 to 23', () => {
    const v = peakHoursView([{ day: 0, hour: 1, count: 2, total: 300 }, { day: 0, hour: 9, count: 1, total: 100 }, { day: 5, hour: 22, count: 1, total: 50 }]);
    expect([v.sales, v.invoices, v.average]).toEqual([450, 4, 113]);
    expect(v.grid.flat().reduce((s, c) => s + c.sales, 0)).toBe(150);
    expect(v.peak).toMatchObject({ day: 0, hour: 9, sales: 100 });
    expect(v.busiestDay).toBe('السبت');
    expect(v.periods.map((p) => [p.share, p.peak])).toEqual([[67, true], [0, false], [0, false], [33, false]]);
    expect(v.periods[3].note).toBe('حركة متوسطة تمثّل 33% من إجمالي المبيعات (1 فاتورة).');
  });

  it.each([
    [[{ day: 2, hour: 10, count: 1, total: 1000 }, { day: 2, hour: 11, count: 4, total: 10 }], [4, 4]],
    [[{ day: 2, hour: 10, count: 10, total: 100 }, { day: 2, hour: 11, count: 1, total: 5 }], [4, 1]],
  ])('intensity is the larger of the two shares', (cells, levels) => {
    const row = peakHoursView(cells).grid[2];
    expect([row[2].level, row[3].level]).toEqual(levels);
  });

  it('no cells: no periods, no peak', () => {
    const v = peakHoursView([]);
    expect([v.peak, v.busiestDay, v.periods.length, v.average]).toEqual([null, null, 0, 0]);
  });
});
