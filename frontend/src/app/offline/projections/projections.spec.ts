import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../store/job-row';
import { buildLocalClientStatement } from './client-statement';
import { buildLocalDashboardSummary } from './dashboard-summary';
import { buildLocalFundStatement } from './fund-statement';
import { inRange, isRowInactive, normalizeDateOnly, normalizeSuggestionNote } from './projection-rows';
import { buildLocalSupplierStatement } from './supplier-statement';

const job = (id: number, type: string, payload: Record<string, unknown>, extra: Partial<OutboxJob> = {}): OutboxJob =>
  ({ id, type, payload, created_at: 1_700_000_000_000 + id, status: 'pending', ...extra });

describe('shared steps', () => {
  it.each([
    [null, true], [{ is_deleted: 1 }, true], [{ is_cancelled: true }, true], [{ is_reversal: 1 }, true],
    [{ amount: '-1' }, true], [{ total_amount: -5 }, true], [{ amount: '1,000.00' }, false], [{ amount: 'abc' }, false],
  ])('inactive %o -> %s', (row, want) => expect(isRowInactive(row)).toBe(want));

  it.each([
    ['2026-03-04T22:30:00Z', 'Asia/Hebron', '2026-03-05'],
    ['2026-03-04T22:30:00Z', undefined, '2026-03-04'],
    ['2026-03-04', 'Asia/Hebron', '2026-03-04'],
    ['  ', undefined, null],
    ['أمس', undefined, null],
  ])('date of %s in %s', (v, zone, want) => expect(normalizeDateOnly(v, zone)).toBe(want));

  it('a date that does not read stays in every range', () => {
    expect(inRange('غير معروف', { start: '2026-01-01', end: '2026-01-31' })).toBe(true);
    expect(inRange('2026-02-01', { start: '2026-01-01', end: '2026-01-31' })).toBe(false);
    expect(inRange('2026-01-31T23:00:00', { end: '2026-01-31' })).toBe(true);
  });

  it.each([
    ['  شاي  ', 'شاي'], ['سكر — استبدال لمرتجع 5', 'سكر'], ['استبدال لمرتجع 7', null], ['فاتورة بيع عبر الموبايل', null], ['', null],
  ])('suggestion note %s', (n, want) => expect(normalizeSuggestionNote(n)).toBe(want));
});

describe('client statement', () => {
  const client = { id: 7, client_name: 'سامر', phone: '0599', balance: '150.00' };
  const sales = [
    { id: 1, client: 7, sale_date: '2026-03-01T10:00:00Z', amount: '100.00', payment_type: 'mixed',
      payments: [{ method: 'cash', amount: '50.00' }, { method: 'credit', amount: '50.00' }] },
    { id: 2, client: 7, sale_date: '2026-03-02T10:00:00Z', amount: '200.00', payment_type: 'credit' },
  ];
  const payments = [{ id: 9, client: 7, payment_date: '2026-03-03T10:00:00Z', amount: '100.00', discount: '5.00', transaction_type: 'receipt', payment_method: 'cash' }];

  it('a half-credit sale moves the balance by its credit half; a receipt of 100 with 5 off lowers it by 105 and counts 100', () => {
    const s = buildLocalClientStatement({ client, clientId: 7, sales, payments, nowIso: '2026-03-04T00:00:00Z' });
    const rows = s['transactions'] as Record<string, unknown>[];
    expect(rows.map((r) => [r['id'], r['balance_after'], r['is_affecting_balance']])).toEqual([[9, 150, true], [2, 255, true], [1, 55, true]]);
    expect(rows[2]['credit_amount']).toBe(50);
    expect(s['total_sales']).toBe(300);
    expect(s['total_payments']).toBe(100);
    expect(s['current_balance']).toBe(150);
  });

  it('a pending receipt lowers the balance unless the base already holds it; an edited voucher is listed once', () => {
    const jobs = [job(1, 'payment', { id: 'offline-1', client: 7, amount: '20.00', transaction_type: 'receipt', payment_method: 'cash', payment_date: '2026-03-05T08:00:00Z' }),
      job(2, 'payment_edit', { amount: '60.00' }, { entity_id: '9' })];
    const fresh = buildLocalClientStatement({ client, clientId: 7, sales, payments, pendingJobs: jobs });
    // 150 - 20 (pending receipt) + 40 (the edit: 105 -> 65 off the balance) = 170
    expect(fresh['current_balance']).toBe(170);
    const rows = fresh['transactions'] as Record<string, unknown>[];
    expect(rows.filter((r) => r['id'] === 9)).toHaveLength(1);
    expect(rows.find((r) => r['id'] === 9)?.['amount']).toBe(60);
    expect(rows.find((r) => r['id'] === 9)?.['is_pending_sync']).toBe(true);
    expect(buildLocalClientStatement({ client, clientId: 7, sales, payments, pendingJobs: jobs, baseIncludesPendingCreates: true })['current_balance']).toBe(190);
  });

  it('a range that excludes every row still reports the balance', () => {
    const s = buildLocalClientStatement({ client, clientId: 7, sales, payments, range: { start: '2027-01-01', end: '2027-01-31' } });
    expect(s['transactions']).toEqual([]);
    expect(s['current_balance']).toBe(150);
  });

  it('a sum beyond the safe range fails with its text', () => {
    const huge = [{ id: 1, client: 7, sale_date: '2026-03-01', amount: '9000000000000', payment_type: 'credit' }, { id: 2, client: 7, sale_date: '2026-03-02', amount: '9000000000000', payment_type: 'credit' }];
    expect(() => buildLocalClientStatement({ client, clientId: 7, sales: huge })).toThrow('مبلغ خارج المدى الآمن');
  });
});

describe('supplier statement', () => {
  it.each([
    ['credit purchase 1000 with 400 paid', { payment_type: 'credit', amount: '1000', paid_cash: '400' }, 600, true],
    ['cash purchase', { payment_type: 'cash', amount: '1000' }, 0, false],
    ['bank purchase with nothing recorded paid', { payment_type: 'bank', amount: '1000' }, 0, false],
    ['mixed purchase owes what is left', { payment_type: 'mixed', amount: '1000', paid_cash: '300', paid_bank: '200' }, 500, true],
    ['overpaid credit purchase', { payment_type: 'credit', amount: '100', paid_cash: '150' }, 0, false],
    ['thousands-separated amount', { payment_type: 'credit', amount: '1,000.00', paid_cash: '250' }, 750, true],
  ])('%s', (_, p, debit, affects) => {
    const s = buildLocalSupplierStatement({ supplier: { id: 3, supplier_name: 'الأمل', balance: '0' }, supplierId: 3, purchases: [{ id: 1, supplier: 3, purchase_date: '2026-03-01', ...p }] });
    const [row] = s['transactions'] as Record<string, unknown>[];
    expect(row['debit']).toBe(debit);
    expect(row['is_affecting_balance']).toBe(affects);
  });
});

describe('fund statement', () => {
  it('a foreign transfer adds its destination amount to one fund and takes its source amount from the other', () => {
    const funds = [{ id: 1, fund_name: 'الصندوق', balance: '500' }, { id: 2, fund_name: 'دولار', balance: '70' }];
    const transfers = [{ id: 5, source_fund: 1, dest_fund: 2, amount: '350', dest_amount: '100', created_at: '2026-03-01T09:00:00Z' }];
    const src = buildLocalFundStatement({ fund: funds[0], fundId: 1, funds, fundTransfers: transfers, nowIso: '2026-03-01T12:00:00Z', timeZone: 'Asia/Hebron' });
    const dst = buildLocalFundStatement({ fund: funds[1], fundId: 2, funds, fundTransfers: transfers, nowIso: '2026-03-01T12:00:00Z' });
    expect((src['transactions'] as Record<string, unknown>[])[0]).toMatchObject({ type: 'transfer_out', signed_amount: -350, type_label: 'تحويل صادر إلى (دولار)', balance_before: 850, balance_after: 500 });
    expect((dst['transactions'] as Record<string, unknown>[])[0]).toMatchObject({ type: 'transfer_in', signed_amount: 100 });
    expect(src['today_out']).toBe(350);
  });

  it('a mixed sale counts the lines of this fund less the change given back', () => {
    const sales = [{ id: 1, sale_date: '2026-03-01', amount: '100', fund: 1, payments: [{ method: 'cash', amount: '120', return_amount: '20', fund: 1 }, { method: 'credit', amount: '0' }] }];
    const s = buildLocalFundStatement({ fund: { id: 1, balance: '100' }, fundId: 1, sales });
    expect((s['transactions'] as Record<string, unknown>[])[0]).toMatchObject({ type: 'quick_sale', signed_amount: 100 });
  });
});

describe('dashboard summary', () => {
  const base = {
    sales: [
      { id: 1, sale_date: '2026-03-04T22:30:00Z', amount: '100.00', payment_type: 'cash', client_name: 'سامر' },
      { id: 2, sale_date: '2026-03-05T08:00:00Z', amount: '60.00', payment_type: 'mixed', payments: [{ method: 'card', amount: '20' }, { method: 'credit', amount: '40' }] },
    ],
    purchases: [{ id: 3, purchase_date: '2026-03-05T09:00:00Z', amount: '1000', payment_type: 'credit', paid_cash: '400' }],
    clients: [{ id: 7, client_name: 'سامر', balance: '40' }, { id: 8, client_name: 'حذف', balance: '10', is_deleted: 1 }],
    funds: [{ id: 1, fund_name: 'الصندوق', balance: '300', is_active: true }],
  };

  it('counts the shop day in its zone: a sale at 00:30 Hebron is today', () => {
    const d = buildLocalDashboardSummary({ ...base, startDate: '2026-03-05', endDate: '2026-03-05', timeZone: 'Asia/Hebron', now: Date.parse('2026-03-04T22:45:00Z') });
    expect(d['sales']).toEqual({ count: 2, total: '160.00', cash: '100.00', bank: '20.00', credit: '40.00' });
    expect(d['purchases']).toEqual({ count: 1, total: '1000.00', cash: '400.00', bank: '0.00', credit: '600.00' });
    expect((d['trends'] as Record<string, unknown>)['daily_client_debts']).toBe('40.00');
    expect((d['chart'] as Record<string, unknown[]>)['dates'].at(-1)).toBe('2026-03-05');
    expect(d['debts']).toEqual({ clients: { count: 1, total: '40.00' }, suppliers: { count: 0, total: '0.00' } });
  });

  it('a pending sale on credit raises the debts and the fund; no rows gives zeros', () => {
    const jobs = [job(1, 'sale', { id: 'offline-1', client: 7, amount: '25', payment_type: 'credit', sale_date: '2026-03-05T10:00:00Z' })];
    const d = buildLocalDashboardSummary({ ...base, pendingJobs: jobs, todayIso: '2026-03-05' });
    expect((d['debts'] as Record<string, Record<string, unknown>>)['clients']['total']).toBe('65.00');
    expect((d['sales'] as Record<string, unknown>)['count']).toBe(3);
    const empty = buildLocalDashboardSummary({ todayIso: '2026-03-05' });
    expect(empty['sales']).toEqual({ count: 0, total: '0.00', cash: '0.00', bank: '0.00', credit: '0.00' });
    expect((empty['profit'] as Record<string, unknown>)['gross_margin_pct']).toBe(0);
  });
});
