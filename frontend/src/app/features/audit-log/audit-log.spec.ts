import { describe, expect, it } from 'vitest';
import { clockTime, periodDates, relativeTime } from './audit-log-rules';

describe('audit log', () => {
  it.each([
    ['today', { date_from: '2026-03-01', date_to: '2026-03-01' }],
    ['7d', { date_from: '2026-02-23', date_to: '2026-03-01' }],
    ['30d', { date_from: '2026-01-31', date_to: '2026-03-01' }],
    ['month', { date_from: '2026-03-01', date_to: '2026-03-01' }],
    ['all', {}],
  ] as const)('the period %s sends %j', (period, dates) => {
    expect(periodDates(period, '2026-03-01')).toEqual(dates);
  });

  it('a custom period sends the dates chosen, each only when set', () => {
    expect(periodDates('custom', '2026-03-01', { from: '2026-02-01', to: '' })).toEqual({ date_from: '2026-02-01' });
  });

  const now = Date.parse('2026-03-10T22:30:00Z');
  it.each([
    ['2026-03-10T22:29:40Z', 'الآن'], ['2026-03-10T22:25:00Z', 'منذ 5 د'], ['2026-03-10T19:30:00Z', 'منذ 3 س'],
    ['2026-03-09T22:00:00Z', 'أمس'], ['2026-03-01T22:30:00Z', 'منذ 9 يوماً'], ['2026-02-01T10:00:00Z', '1/2/2026'], ['2026-03-10T23:00:00Z', 'الآن'],
  ])('%s reads %s', (iso, text) => {
    expect(relativeTime(iso, now, 'Asia/Hebron')).toBe(text);
  });

  it('clock times in the shop\'s zone with ص and م', () => {
    expect([clockTime('2026-03-10T22:30:00Z', 'Asia/Hebron'), clockTime('2026-03-10T10:05:00Z', 'Asia/Hebron')]).toEqual(['12:30 ص', '12:05 م']);
  });
});
