import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { Icon } from '../../shared/icon/icon';
import { OutboxJob } from '../../offline/store/job-row';
import { ICONS, colourOf, iconOf } from './category-style';
import { expenseShareCard } from '../../printing/documents/expense-print';
import { accountFields } from './expense-categories';
import { instalmentExpense, payLines, payResultText } from './recurring-pay';
import { axisLabel, categoryInsights, changeText, peakText, seriesLabel } from './insights-rules';
import { frequencyText, instalmentStatus, reminderText, monthlyEquivalent, obligationBody, obligationForm, obligationProblem, progress } from './recurring-rules';
import { fundOption, fundWarning } from './expense-form-rules';
import { GENERAL_CATEGORY, filterExpenses, localExpenses, localPage, localSummary } from '../../domain/expenses/expense-local';
import { dayHeading, emptyText, periodRange } from './expense-periods';
import { voucherRecord } from '../../printing/documents/expense-print';
import { expenseQuery } from '../../domain/expenses/expense.service';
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
    // Paid from a dollar fund: the day adds its value in the shop's currency.
    const dollars = dayGroups([{ id: 5, amount: '50.00', currency_code: 'USD', base_amount: '182.50', expense_date: '2026-03-10T12:00:00Z' }, { id: 6, amount: '100', expense_date: '2026-03-10T13:00:00Z' }],
      'Asia/Hebron', '2026-03-11', 2);
    expect(dollars.map((g) => g.total)).toEqual(['282.50']);
    const v = voucherRecord({ id: 5, amount: '-40.50', reversed_expense: 4, category_name: '' }, { currency: 'ILS', decimals: 2, signedIn: 'سامر' });
    expect(v).toMatchObject({ amount: '40.50', categoryName: 'بدون تصنيف', isReversal: true, createdBy: 'سامر' });
    expect(String(v['amountInWords'])).toContain('أربعون');
  });
});

describe('categories and obligations', () => {
  it.each<[unknown, string]>([['bolt', 'bolt'], ['⚡', 'bolt'], ['💡', 'bolt'], ['🚚', 'truck'], ['🧾', 'receipt'], ['🎁', 'gift'], ['🦄', 'coins'], ['', 'coins'], ['Bad Name', 'coins']])(
    'icon %j is %s', (value, icon) => expect(iconOf(value)).toBe(icon));

  it('draws every icon a category can name, offered or reached from an emoji, rather than the fallback', () => {
    const drawing = (name: string) => {
      const fixture = TestBed.createComponent(Icon);
      fixture.componentRef.setInput('name', name);
      fixture.detectChanges();
      return fixture.nativeElement.querySelector('path').getAttribute('d');
    };
    const fallback = drawing('no-such-icon');
    const names = new Set([...ICONS, ...[...'💰💸💳🏦🏢🏪⚡👥👤👔🚚🚀🛵📦🛒🧹🔧📢🍔📋📄🧾✏📱🌐💻📚🎁🔒🛡'].map(iconOf)]);
    expect([...names].filter((n) => drawing(n) === fallback)).toEqual([]);
  });

  it.each<[unknown, string]>([['#ABCDEF', '#abcdef'], ['#0af', '#00aaff'], ['teal', '#0d9488'], ['Rose', '#e11d48'], ['#12345', '#64748b'], [null, '#64748b']])(
    'colour %j is %s', (value, colour) => expect(colourOf(value)).toBe(colour));

  it('counts the monthly cost, the frequency, the instalment state and the progress', () => {
    expect(monthlyEquivalent('100', 'weekly', 2)).toBe('216.67');
    expect(monthlyEquivalent('1200', 'yearly', 1)).toBe('100.00');
    expect(monthlyEquivalent('90', 'monthly', 3)).toBe('30.00');
    expect([frequencyText('weekly', 1), frequencyText('monthly', 2), frequencyText('yearly', 3), frequencyText('monthly', 11)]).toEqual(['أسبوعياً', 'كل شهرين', 'كل 3 سنوات', 'كل 11 شهر']);
    expect(['2026-03-10', '2026-03-09', '2026-03-01', '2026-03-11', '2026-03-12', '2026-03-15'].map((d) => instalmentStatus('due', d, '2026-03-11')))
      .toEqual(['متأخر يوماً', 'متأخر يومين', 'متأخر 10 يوم', 'مستحق اليوم', 'مستحق غداً', 'بعد 4 أيام']);
    expect([progress(3, 1, 10), progress(12, 0, 10), progress(0, 0, 0)]).toEqual([40, 100, 0]);
  });

  it('sends the ledger account: 5299 by default, a chosen one, a new sub-account, nothing without the accounts', () => {
    const accounts = [{ id: 1, code: '5299' }, { id: 2, code: '5210' }];
    expect([accountFields('default', accounts), accountFields('2', accounts), accountFields('create', accounts), accountFields('default', null)])
      .toEqual([{ account: 1 }, { account: '2' }, { create_account: true }, {}]);
  });

  it('checks and sends an obligation with its clamps', () => {
    const f = { name: ' إيجار ', category: '1', fund: '', amount_type: 'fixed' as const, amount: '1500', frequency: 'monthly' as const, interval: 0,
      start_date: '2026-03-01', end_date: '', remind_days_before: 90, auto_record: true, is_active: true, notes: '' };
    expect(obligationBody(f)).toMatchObject({ name: 'إيجار', interval: 1, remind_days_before: 60, auto_record: false, end_date: null, fund: null });
    expect(obligationBody({ ...f, interval: 30, fund: '4' })).toMatchObject({ interval: 24, auto_record: true });
    expect(obligationProblem({ ...f, amount: '0' })).toBe('أدخل مبلغ القسط الثابت');
    expect(obligationProblem({ ...f, end_date: '2026-02-01' })).toBe('آخر استحقاق قبل أوّله');
    expect(obligationProblem({ ...f, amount_type: 'variable', amount: '' })).toBeNull();
    expect(obligationProblem({ ...f, amount: '15OO' })).toBe('أدخل مبلغ القسط الثابت');
    expect(obligationBody({ ...f, amount: '١٬٥٠٠٫٥' })['amount']).toBe('1500.5');
  });

  it('edits a stored obligation and sends it back as it was, without its stats', () => {
    const stored = { id: 2, name: 'اشتراك الإنترنت', category: 2, fund: null, amount_type: 'fixed', amount: '120.00', frequency: 'weekly', interval: 2,
      start_date: '2026-01-10', end_date: null, remind_days_before: 3, auto_record: false, is_active: true, notes: 'باسم المحل', stats: { paid_count: 1 } };
    const { id: _id, stats: _stats, ...fields } = stored;
    expect(obligationBody(obligationForm(stored))).toEqual({ ...fields, category: '2' });
  });
});

describe('paying instalments', () => {
  const lines = [1, 2, 3].map((n) => ({ installment: { id: `1-${n}`, period_label: `2026-0${n}` }, amount: '1500' }));

  it('records every line in order, describing each by its obligation and period', async () => {
    const bodies: Record<string, unknown>[] = [];
    const r = await payLines(lines, async (l) => bodies.push(instalmentExpense(l, { name: 'إيجار', category: 1 }, '4', null)));
    expect(r).toEqual({ paid: 3, failed: null, error: null });
    expect(bodies.map((b) => [b['description'], b['recurring_installment'], b['fund']])).toEqual([['إيجار — 2026-01', '1-1', '4'], ['إيجار — 2026-02', '1-2', '4'], ['إيجار — 2026-03', '1-3', '4']]);
    expect([payResultText(1), payResultText(3)]).toEqual(['سُجّل الدفع', 'سُجّل دفع 3 أقساط']);
  });

  it.each<[string, (n: number) => Promise<unknown>, number]>([
    ['a refusal', async (n) => { if (n === 2) throw new Error('x'); return {}; }, 1],
    ['the user stopping at the shortfall question', async (n) => (n === 2 ? undefined : {}), 1],
  ])('stops at the second line on %s', async (_, answer, paid) => {
    const r = await payLines(lines, (l) => answer(Number(String(l.installment['id']).slice(2))));
    expect(r.paid).toBe(paid);
    expect(r.failed?.installment['id']).toBe('1-2');
  });
});

describe('an obligation\'s reminder', () => {
  it.each([
    [0, false, null, 'تذكير يوم الاستحقاق · الصندوق يُختار عند الدفع'],
    [1, false, 'الصندوق الرئيسي', 'تذكير قبل يوم · يُدفع من «الصندوق الرئيسي»'],
    [2, true, 'بنك فلسطين', 'تذكير قبل يومين · يُسجَّل تلقائياً من «بنك فلسطين»'],
    [3, true, null, 'تذكير قبل 3 أيام · الصندوق يُختار عند الدفع'],
    [14, false, null, 'تذكير قبل 14 يوماً · الصندوق يُختار عند الدفع'],
  ])('%d days, automatic %s, fund %s: %s', (days, auto, fund, text) => expect(reminderText(days, auto, fund)).toBe(text));
});

describe('expense insights', () => {
  it.each([[null, '0', 'جديد'], [null, '40', '—'], ['12.5', '40', '+12.5%'], ['-4', '40', '−4%'], ['0', '40', '0%']])('change %s over %s reads %s', (pct, prev, text) => {
    expect(changeText(pct, prev).text).toBe(text);
  });

  it('shares, averages and changes of the categories', () => {
    const rows = [{ category: 1, name: 'إيجار', total: '1500.00', count: 1 }, { category: 2, name: 'كهرباء', total: '120.00', count: 3 }, { category: 3, name: 'أخرى', total: '0', count: 0 }];
    expect(categoryInsights(rows, { 1: '1000', 3: '5' }, 2).map((c) => [c.share, c.average, c.change])).toEqual([[92.6, '1500.00', 50], [7.4, '40.00', null], [0, '0.00', -100]]);
  });

  it.each([
    ['2026-03-14', 'day', 'اليوم', '14'],
    ['2026-03-13', 'day', 'أمس', '13'],
    ['2026-03-02', 'day', 'الاثنين 2/3', '2'],
    ['2025-12-30', 'day', 'الثلاثاء 30/12/2025', '30'],
    ['2026-02', 'month', 'فبراير 2026', 'فبراير'],
    ['2025-11-01', 'month', 'نوفمبر 2025', 'نوفمبر'],
  ])('a bar of %s by %s reads %s, and %s on the axis', (date, granularity, label, axis) => {
    expect(seriesLabel(date, granularity, '2026-03-14')).toBe(label);
    expect(axisLabel(date, granularity)).toBe(axis);
  });

  it('names the peak of the period', () => {
    expect(peakText('day', 'أمس', '120.00')).toBe(' أعلى يوم: أمس بـ 120.00');
    expect(peakText('month', 'فبراير 2026', '900.00')).toBe(' أعلى شهر: فبراير 2026 بـ 900.00');
  });
});

describe('an expense as a chat card', () => {
  const money = (v: unknown) => `${v} ₪`;
  it.each([
    ['its description', { id: 12, serial: 'EXP-0012', category_name: 'كهرباء', description: 'فاتورة كانون', fund_name: 'الصندوق', amount: '120.00' }, 'فاتورة كانون — 120.00 ₪'],
    ['else its fund', { id: 13, serial: 'EXP-0013', category_name: 'نقل', description: '', fund_name: 'الصندوق', amount: '5.00' }, 'الصندوق — 5.00 ₪'],
  ])('names its category, then %s and the amount', (_, expense, subtitle) => {
    expect(expenseShareCard(expense, money)).toEqual({ entityType: 'expense', entityId: String(expense.id), title: `مصروف: ${expense.category_name}`, reference: expense.serial, subtitle });
  });

  it('is not offered for one still on the device', () => {
    expect(expenseShareCard({ id: 'offline-4', category_name: 'نقل', amount: '1' }, money)).toBeNull();
    expect(expenseShareCard({ id: 5, is_pending_sync: true, amount: '1' }, money)).toBeNull();
  });
});
