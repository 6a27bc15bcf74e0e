import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../../offline/store/job-row';
import { buildLocalShiftReport, reportTotals } from '../../domain/shifts/local-shift-report';
import { auditPresetRange, shiftPresetRange } from './shift-dates';
import { durationInWords } from './shift-duration';
import { closeSuccess, expectedBreakdown, heldQuestion } from './shift-screen-texts';

describe('durations in Arabic words', () => {
  it.each([
    [0, 'دقيقة'], [0.01, 'دقيقة'], [2 / 60, 'دقيقتان'], [0.5, '30 دقيقةً'], [5 / 60, '5 دقائق'],
    [1, 'ساعة'], [2.9, 'ساعتان'], [10, '10 ساعات'], [23.9, '23 ساعةً'],
    [24, 'يوم'], [72, '3 أيام'], [24 * 29, '29 يوماً'], [24 * 30, 'شهر'], [24 * 60, 'شهران'], [24 * 330, '11 شهراً'],
    [24 * 360, 'سنة'], [24 * 360 * 12, '12 سنةً'],
  ])('%f hours is %s', (hours, words) => expect(durationInWords(hours)).toBe(words));
});

describe('date presets in the shop\'s zone', () => {
  // 01:00 in Hebron on 12 March 2026 is still the 11th in UTC.
  const now = Date.parse('2026-03-11T23:00:00Z');
  it.each([
    ['today', { start_date: '2026-03-12', end_date: '2026-03-12' }],
    ['yesterday', { start_date: '2026-03-11', end_date: '2026-03-11' }],
    ['last7', { start_date: '2026-03-05', end_date: '2026-03-12' }],
    ['all', null],
  ] as const)('the shifts list\'s %s', (preset, range) => expect(shiftPresetRange(preset, 'Asia/Hebron', now)).toEqual(range));

  it.each([
    ['today', '2026-03-12', '2026-03-12'],
    ['yesterday', '2026-03-11', '2026-03-11'],
    // Thursday the 12th: the week began on Saturday the 7th.
    ['week', '2026-03-07', '2026-03-12'],
    ['month', '2026-03-01', '2026-03-12'],
  ] as const)('the cash audit\'s %s', (preset, from, to) => expect(auditPresetRange(preset, 'Asia/Hebron', now)).toEqual({ from, to }));

  it('starts the week on the day itself on a Saturday', () => {
    expect(auditPresetRange('week', 'Asia/Hebron', Date.parse('2026-03-14T10:00:00Z'))).toEqual({ from: '2026-03-14', to: '2026-03-14' });
  });
});

describe('the on-device report', () => {
  const opened = Date.parse('2026-03-01T08:00:00Z');
  const job = (id: number, type: string, payload: Record<string, unknown>, minute: number): OutboxJob =>
    ({ id, type, payload, status: 'pending', created_at: opened + minute * 60_000 });
  const input = (canViewExpected: boolean, canViewVariance: boolean) => ({
    shift: { id: 'S', status: 'open', opening_float: '100', opened_at: new Date(opened).toISOString() },
    jobs: [
      job(1, 'sale', { amount: 30, payment_type: 'cash' }, 1),
      job(2, 'sale', { amount: 50, payments: [{ method: 'credit', amount: 50 }] }, 2),
      job(3, 'cash_movement', { movement_type: 'drop', amount: 50 }, 3),
      job(4, 'sale_return', { total_amount: 10, refund_method: 'bank' }, 4),
      job(5, 'payment', { amount: 20, transaction_type: 'payment' }, 5),
      job(6, 'purchase', { amount: 5, payment_type: 'cash' }, 6),
    ],
    baseCurrency: 'ILS', countedCash: '55', canViewExpected, canViewVariance, closedAt: new Date(opened + 3_600_000).toISOString(),
  });

  it('lists the drawer flow from the float with its labels', () => {
    const r = buildLocalShiftReport(input(true, true));
    expect(r.transactions?.map((t) => [t.type_label, t.signed_amount, t.balance_before, t.balance_after])).toEqual([
      ['بيع نقدي', '30.00', '100.00', '130.00'],
      ['بيع آجل', '0.00', '130.00', '130.00'],
      ['تسليم للخزنة', '-50.00', '130.00', '80.00'],
      ['مرتجع مبيعات', '0.00', '80.00', '80.00'],
      ['سند صرف', '-20.00', '80.00', '60.00'],
    ]);
    expect(r.shift).toMatchObject({ status: 'closed', status_label: 'مغلقة (بانتظار المزامنة)', close_reason: 'self', expected_cash: '55.00', variance: '0.00' });
    expect(r.warning).toBe('تقرير محلي تقديري محسوب من العمليات المسجّلة على الجهاز وسيُؤكَّد نهائياً عند المزامنة مع الخادم.');
  });

  it.each([
    [false, true, ['expected_cash', 'expected_bank'], ['variance']],
    [true, false, ['variance', 'variance_label'], ['expected_cash']],
  ])('hides figures by right (expected %s, variance %s)', (expected, variance, hidden, shown) => {
    const r = buildLocalShiftReport(input(expected, variance));
    for (const f of hidden) {
      expect(r.recomputed).not.toHaveProperty(f);
      expect(r.shift).not.toHaveProperty(f);
    }
    for (const f of shown) expect(r.recomputed).toHaveProperty(f);
    expect([r.figures_hidden, r.variance_hidden]).toEqual([!expected, !variance]);
  });

  it('lays the frozen snapshot over the recomputed totals, keeping a filled currency table', () => {
    expect(reportTotals({
      snapshot: { expected_cash: '10.00', variance: null as unknown as string, totals_by_currency: {} },
      recomputed: { expected_cash: '12.00', variance: '1.00', totals_by_currency: { USD: { currency_code: 'USD' } } },
    })).toEqual({ expected_cash: '10.00', variance: '1.00', totals_by_currency: { USD: { currency_code: 'USD' } } });
    expect(reportTotals({ snapshot: null, recomputed: { expected_cash: '3.00' } })).toEqual({ expected_cash: '3.00' });
  });
});

describe('the Z report\'s breakdown and the close texts', () => {
  it('keeps its order, shows the optional lines only when present and reads a reply without totals as zeros', () => {
    expect(expectedBreakdown({}).map((l) => [l.key, l.value])).toEqual([
      ['opening_float', '0'], ['total_cash_sales', '0'], ['total_client_receipts', '0'], ['total_drawer_add', '0'],
      ['total_client_disbursements', '0'], ['total_supplier_payments', '0'], ['total_expenses', '0'], ['total_cash_purchases', '0'],
      ['total_drawer_drop', '0'], ['expected_cash', '0'],
    ]);
    const keys = expectedBreakdown({ total_sale_refunds: '4.00', total_drawer_auto_add: '40.00', total_drawer_add: '40.00', total_salary_payments: '1' }).map((l) => l.key);
    expect(keys.indexOf('total_sale_refunds')).toBe(keys.indexOf('total_cash_purchases') + 1);
    expect(keys.at(-2)).toBe('total_salary_payments');
    expect(reportTotals({ snapshot: null, recomputed: null })).toEqual({});
  });

  it.each([
    [{ variance: '-5.00', variance_label: 'عجز' }, 'تم إغلاق الوردية رقم 7 بنجاح: عجز (-5.00 ₪)', null],
    [{ variance: null, variance_label: null, held_reminder: { count: 2 } }, 'تم إغلاق الوردية رقم 7 بنجاح', 'تذكير: في يدك 2 فاتورة معلّقة أو مؤقتة مفتوحة'],
  ])('a close answered %j', (reply, text, reminder) => {
    expect(closeSuccess(7, reply, (v) => `${v} ₪`)).toEqual({ text, reminder });
  });

  it('lists held and temporary invoices in the question', () => {
    expect(heldQuestion([{ kind: 'held', number: 'H-7', client_name: 'سارة' }, { kind: 'temp', number: 3 }]))
      .toBe('المعلّقة H-7 — سارة، المؤقتة 3. سلّمها لزميلٍ أو احذفها من لوحة المعلّقة، أو أبقِها مفتوحة.');
  });
});
