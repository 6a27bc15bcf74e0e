import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../../offline/store/job-row';
import { fundOption, fundWarning } from './expense-form-rules';
import { GENERAL_CATEGORY, filterExpenses, localExpenses, localPage, localSummary } from './expense-local';
import { dayHeading, emptyText, periodRange } from './expense-periods';
import { voucherRecord } from './expense-print';
import { expenseQuery } from './expense.service';
import { dayGroups } from './expenses-list';

const job = (id: number, type: string, payload: Record<string, unknown>, entity_id?: string): OutboxJob =>
  ({ id, type, payload, entity_id, status: 'pending', created_at: Date.UTC(2026, 2, 10, 22, 30) + id, retry_count: 0, next_attempt_at: 0 }) as OutboxJob;

const sources = (mirror: Record<string, unknown>[], jobs: OutboxJob[] = []) => ({
  mirror, jobs, categories: [{ id: 1, name: 'كهرباء', icon: 'bolt' }], cachedCategories: [{ id: 2, name: 'إيجار (قديم)' }, { id: 1, name: 'قديم' }],
  funds: [{ id: 4, fund_name: 'الخزنة' }], localFunds: [{ id: 9, name: 'صندوق الجهاز' }],
});

describe('the device\'s expenses', () => {
  it('names categories from the lists, then the row, then the general name; queued edits and cancels lie over their rows', () => {
    const rows = localExpenses(sources([
      { id: 10, category: 1, fund: 4, amount: '5', expense_date: '2026-03-10T08:00:00Z' },
      { id: 11, category: 77, category_name: 'بند محذوف', fund: 9, amount: '7.5', expense_date: '2026-03-09T08:00:00Z' },
      { id: 12, category: 78, amount: '1', expense_date: '2026-03-08T08:00:00Z' },
    ], [
      job(1, 'expense', { category: 2, fund: 4, amount: 3, client_uuid: 'u1', expense_date: '2026-03-10T22:30:00Z' }),
      job(2, 'expense_edit', { amount: '9.00', description: 'معدَّل' }, '10'),
      job(3, 'expense_cancel', {}, '10'),
    ]));
    expect(rows.map((r) => [r['category_name'], r['amount'], r['fund_name'], r['is_pending_sync'], r['is_cancelled'] ?? false])).toEqual([
      ['إيجار (قديم)', '3.00', 'الخزنة', true, false],
      ['كهرباء', '9.00', 'الخزنة', true, true],
      ['بند محذوف', '7.50', 'صندوق الجهاز', false, false],
      [GENERAL_CATEGORY, '1.00', '', false, false],
    ]);
    expect(rows[1]['description']).toBe('معدَّل');
  });

  it('sums exactly over live expenses, with today in the shop\'s day at 00:30 Hebron', () => {
    const rows = localExpenses(sources([
      { id: 1, category: 1, amount: '0.10', expense_date: '2026-03-10T22:30:00Z' },
      { id: 2, category: 1, amount: '0.20', expense_date: '2026-03-10T22:40:00Z' },
      { id: 3, category: 1, amount: '5', expense_date: '2026-03-10T21:00:00Z' },
      { id: 4, category: 1, amount: '9', expense_date: '2026-03-10T22:45:00Z', is_cancelled: true },
      { id: 5, category: 1, amount: '-9', expense_date: '2026-03-10T22:46:00Z', reversed_expense: 4 },
    ]));
    const s = localSummary(rows, { start_date: '2026-03-11', end_date: '2026-03-11' }, 'Asia/Hebron', '2026-03-11');
    expect(s['today']).toEqual({ total: '0.30', count: 2 });
    expect(s['month']).toMatchObject({ total: '5.30', month: 3 });
    expect(s['filtered']).toEqual({ total: '0.30', count: 2, largest: '0.20', days: 1 });
    expect(filterExpenses(rows, { status: 'cancelled' }, 'Asia/Hebron').map((r) => r['id'])).toEqual([5, 4]);
    expect(filterExpenses(rows, { search: '  ' }, 'UTC')).toHaveLength(5);
    expect(localPage(rows, 1)).toMatchObject({ count: 5, next: null, previous: null, total_pages: 1 });
  });
});

describe('expense screens', () => {
  it.each<[string, string, string, string]>([
    ['today', '2026-03-11', '2026-03-11', '2026-03-11'],
    ['yesterday', '2026-03-01', '2026-02-28', '2026-02-28'],
    ['week', '2026-03-11', '2026-03-05', '2026-03-11'],
    ['month', '2026-03-11', '2026-03-01', '2026-03-11'],
    ['last-month', '2026-03-11', '2026-02-01', '2026-02-28'],
    ['all', '2026-03-11', '', ''],
  ])('%s from %s is %s to %s', (key, today, start, end) => {
    expect(periodRange(key as never, today)).toEqual({ start, end });
  });

  it('swaps a custom range, heads days, and says why the list is empty', () => {
    expect(periodRange('custom', '2026-03-11', { from: '2026-03-09', to: '2026-03-02' })).toEqual({ start: '2026-03-02', end: '2026-03-09' });
    expect([dayHeading('2026-03-11', '2026-03-11'), dayHeading('2026-03-10', '2026-03-11'), dayHeading('2025-12-31', '2026-03-11'), dayHeading('', '2026-03-11')])
      .toEqual(['اليوم', 'أمس', 'الأربعاء 31/12/2025', 'بلا تاريخ']);
    expect(emptyText('today', { start: '2026-03-11', end: '2026-03-11' }, false, '2026-03-11')).toBe('لا توجد مصاريف مسجلة لهذا اليوم');
    expect(emptyText('week', { start: '2026-03-05', end: '2026-03-11' }, true, '2026-03-11')).toBe('لا توجد مصاريف تطابق المرشِّحات المختارة');
    expect(expenseQuery({ start_date: '', category: 'all', fund: '4', search: 'ماء', page: 0 })).toEqual({ fund: '4', search: 'ماء', page: '1' });
  });

  it.each<[string, Record<string, unknown>, string | null, { fund: string; amount: string } | null, RegExp | null]>([
    ['a negative fund', { id: 1, fund_name: 'الخزنة', balance: '-5.00' }, '1', null, /سالب \(-5\.00\) — الصرف منه يزيد العجز/],
    ['above the balance', { id: 1, fund_name: 'الخزنة', balance: '10.00' }, '10.01', null, /سيُطلب منك اختيار طريقة التغطية/],
    ['above, negatives allowed', { id: 1, fund_name: 'الخزنة', balance: '10.00', allow_negative_balance: true }, '11', null, /سينزل الصندوق تحت الصفر/],
    ['an edit counting its old amount back', { id: 1, fund_name: 'الخزنة', balance: '2.00' }, '10', { fund: '1', amount: '9.00' }, null],
    ['an edit that changes nothing', { id: 1, fund_name: 'الخزنة', balance: '-50.00' }, '9', { fund: '1', amount: '9.00' }, null],
  ])('fund warning: %s', (_, fund, amount, editing, expected) => {
    const w = fundWarning(fund, amount, editing);
    if (expected) expect(w).toMatch(expected);
    else expect(w).toBeNull();
  });

  it('lists a fund with its state, groups live expenses by day, and prints the absolute amount in words', () => {
    expect(fundOption({ fund_name: 'جوال باي', balance: '-3.00', allow_negative_balance: true })).toBe('جوال باي — -3.00 (مكشوف) (يقبل السالب)');
    const groups = dayGroups([
      { id: 1, amount: '0.10', expense_date: '2026-03-10T22:30:00Z' }, { id: 2, amount: '0.20', expense_date: '2026-03-10T23:00:00Z' },
      { id: 3, amount: '4', expense_date: '2026-03-10T23:10:00Z', is_cancelled: true }, { id: 4, amount: '1', expense_date: '2026-03-10T12:00:00Z' },
    ], 'Asia/Hebron', '2026-03-11', 2);
    expect(groups.map((g) => [g.heading, g.total, g.count, g.rows.length])).toEqual([['اليوم', '0.30', 2, 3], ['أمس', '1.00', 1, 1]]);
    const v = voucherRecord({ id: 5, amount: '-40.50', reversed_expense: 4, category_name: '' }, { currency: 'ILS', decimals: 2, signedIn: 'سامر' });
    expect(v).toMatchObject({ amount: '40.50', categoryName: 'بدون تصنيف', isReversal: true, createdBy: 'سامر' });
    expect(String(v['amountInWords'])).toContain('أربعون');
  });
});
