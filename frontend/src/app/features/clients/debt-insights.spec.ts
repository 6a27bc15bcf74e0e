import { describe, expect, it } from 'vitest';
import { barHeight } from '../../shared/chart/bar-chart';
import { collectionRatio, insightPoints, netChange, niceTop } from './debt-analysis';

const day = (i: number, newDebt: number, paid: number, cumulative: number) => ({
  date: `2026-01-${String(i).padStart(2, '0')}`, new_debt: String(newDebt), payments_received: String(paid), cumulative_debt: String(cumulative),
});

describe('debt insights', () => {
  const ten = Array.from({ length: 10 }, (_, i) => day(i + 1, 10, 4, 100 + i * 6));

  it('keeps days up to 90 days', () => {
    expect(insightPoints(ten, 30)).toHaveLength(10);
  });

  it('groups longer periods into weeks counted back from the last day, each with its sums and its last total', () => {
    const weeks = insightPoints(ten, 365);
    expect(weeks.map((w) => [w.date, w.newDebt, w.payments, w.cumulative])).toEqual([
      ['2026-01-03', 30, 12, 112], ['2026-01-10', 70, 28, 154],
    ]);
  });

  it.each([
    ['payments over new debt', [day(1, 200, 50, 0), day(2, 0, 100, 0)], 0.75],
    ['none without new debt', [day(1, 0, 50, 0)], null],
  ])('collection ratio: %s', (_, timeline, ratio) => expect(collectionRatio(insightPoints(timeline, 7))).toBe(ratio));

  it('net change is the last total less the first', () => {
    expect(netChange(insightPoints(ten, 30))).toBe(54);
    expect(netChange([])).toBe(0);
  });

  it.each([[0, 1], [7, 8], [93, 100], [1234, 1500], [26_000, 30_000]])('a chart scaled to %d tops at %d', (max, top) => expect(niceTop(max)).toBe(top));

  it.each([[50, 200, 25], [0, 200, 0], [-50, 200, 25], [300, 200, 100], [5, 0, 0]])('a bar of %d on %d is %d%%', (v, scale, h) => expect(barHeight(v, scale)).toBe(h));
});
