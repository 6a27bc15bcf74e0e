import { describe, expect, it } from 'vitest';
import { forgottenShiftHours, forgottenShiftText } from './shift-banner-rules';

describe('the forgotten-shift banner', () => {
  const now = Date.parse('2026-12-27T12:00:00Z');
  const ago = (minutes: number) => new Date(now - minutes * 60_000).toISOString();
  it.each<[string, Record<string, unknown> | null, number | null]>([
    ['flagged stale 40 minutes after opening: at least one hour', { status: 'open', is_stale: true, opened_at: ago(40) }, 1],
    ['open 16 hours, not flagged', { status: 'open', opened_at: ago(16 * 60) }, 16],
    ['open 15 h 59 min, not flagged', { status: 'open', opened_at: ago(16 * 60 - 1) }, null],
    ['open 75 h 20 min', { status: 'open', opened_at: ago(75 * 60 + 20) }, 75],
    ['flagged without an opening time', { status: 'open', is_stale: true, opened_at: null }, 16],
    ['unflagged without an opening time', { status: 'open', opened_at: 'soon' }, null],
    ['a closed shift', { status: 'closed', is_stale: true, opened_at: ago(3000) }, null],
    ['no shift', null, null],
  ])('%s', (_what, shift, hours) => {
    expect(forgottenShiftHours(shift, now)).toBe(hours);
  });

  it('names the shift and the hours', () => {
    expect(forgottenShiftText(102, 75)).toBe('تنبيه: الوردية #102 مفتوحة منذ 75 ساعة — يُرجى إغلاقها ومطابقة النقدية لتجنب تداخل الحسابات.');
  });
});
