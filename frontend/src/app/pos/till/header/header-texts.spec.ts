import { describe, expect, it } from 'vitest';
import { moreMenuIds, outboxTitle, shiftBadgeText } from './header-texts';

describe('the till header', () => {
  it.each<[string, boolean, { status?: string; shift_number?: unknown } | null, string]>([
    ['shifts off', false, { status: 'open', shift_number: 7 }, 'الورديات معطّلة'],
    ['an open shift', true, { status: 'open', shift_number: 7 }, 'وردية #7'],
    ['a closed shift', true, { status: 'closed', shift_number: 7 }, 'الوردية مغلقة'],
    ['no shift yet', true, null, 'الوردية مغلقة'],
  ])('shift badge: %s', (_what, on, shift, text) => {
    expect(shiftBadgeText(on, shift)).toBe(text);
  });

  it.each<[number, number, string | null]>([
    [0, 0, null],
    [3, 0, 'يوجد 3 عملية محلية بانتظار الرفع'],
    // The failed ones are what the cashier must look at: they are the number named.
    [5, 2, 'يوجد 2 عملية تحتاج مراجعة — انقر لعرض مركز المزامنة'],
  ])('outbox of %i jobs, %i failed', (total, failed, title) => {
    expect(outboxTitle(total, failed)).toBe(title);
  });

  it('offers in "المزيد" only what the user may use, and nothing to a bare cashier', () => {
    const can = (held: string[]) => (p: string) => held.includes(p);
    expect(moreMenuIds(can([]))).toEqual([]);
    expect(moreMenuIds(can(['sales.view', 'sales.return_without_invoice']))).toEqual(['last-sales', 'free-return']);
    expect(moreMenuIds(can(['shifts.manage']))).toEqual(['shift-report', 'open-shift', 'close-shift']);
  });
});
