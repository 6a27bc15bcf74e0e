import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../../offline/store/job-row';
import { OperationSources, buildOperationRows, filterOperationRows, pageOf, summarise } from './operations-list';
import { operationParams } from './operations-log.service';

const empty: OperationSources = {
  sales: [], clientPayments: [], expenses: [], saleReturns: [], purchases: [], purchaseReturns: [], supplierPayments: [], fundTransfers: [],
  clients: [{ id: 1, client_name: 'سامر' }], suppliers: [{ id: 2, supplier_name: 'الأمل' }], funds: [{ id: 1, fund_name: 'الصندوق' }, { id: 3, fund_name: 'البنك' }], categories: [], jobs: [],
};

const when = '2026-03-05T09:00:00Z';
const sources: OperationSources = {
  ...empty,
  sales: [{ id: 10, serial: 'INV-1', client: 1, sale_date: when, amount: '10.10', payment_type: 'cash' }],
  clientPayments: [{ id: 11, client: 1, payment_date: '2026-03-05T08:00:00Z', amount: '0.20', transaction_type: 'payment', payment_method: 'cash' }],
  purchaseReturns: [{ id: 12, supplier: 2, return_date: '2026-03-04T08:00:00Z', total_amount: '5.00', reason: 'تالف' }],
  fundTransfers: [{ id: 13, source_fund: 1, dest_fund: 3, amount: '50', created_at: '2026-03-04T07:00:00Z' }],
  expenses: [{ id: 14, fund: 1, category_name: 'كهرباء', amount: '0.10', expense_date: '2026-02-20' }],
  jobs: [{ id: 7, type: 'payment', status: 'pending', created_at: Date.parse(when), payload: { client: 1, amount: '0.10', transaction_type: 'receipt', payment_method: 'cash', payment_date: when } } as OutboxJob],
};

describe('operations built on the device', () => {
  it('lists every kind, a voucher recorded offline first among rows of its time, with the native fields of returns and transfers', () => {
    const rows = buildOperationRows(sources);
    expect(rows.map((r) => [r.type, r.serial, r.direction])).toEqual([
      ['payment', 'محلّي أوفلاين', 'in'], ['sale', 'INV-1', 'in'], ['payment', null, 'out'], ['purchase_return', null, 'in'], ['transfer', null, 'internal'], ['expense', null, 'out'],
    ]);
    expect(rows[2].typeLabel).toBe('سند صرف');
    expect(rows.find((r) => r.type === 'purchase_return')).toMatchObject({ typeLabel: 'مرتجع شراء', counterparty: 'الأمل', paymentMethodRaw: 'credit', note: 'تالف', amount: 5 });
    expect(rows.find((r) => r.type === 'transfer')).toMatchObject({ counterparty: 'الصندوق', recipient: 'البنك', paymentMethodRaw: 'transfer' });
    expect(rows.find((r) => r.type === 'expense')?.paymentMethod).toBe('صندوق / كاش');
  });

  // What a kind gives a row wins over the document's own field, and the document's fills the rest.
  it.each([
    ['a sale: its discount, notes and fund', { sales: [{ id: 1, amount: '9', discount: '1.5', notes: 'تسليم', fund: 3, sale_date: when }] },
      { amount: 9, discount: 1.5, note: 'تسليم', fundName: 'البنك', paymentMethodRaw: 'cash' }],
    ['an expense: no discount, the description as its note', { expenses: [{ id: 2, amount: '4', discount: '2', notes: 'لا', description: 'كهرباء', fund: 1, expense_date: when }] },
      { amount: 4, discount: 0, note: 'كهرباء', fundName: 'الصندوق' }],
    ['a sale return: its total and reason', { saleReturns: [{ id: 3, amount: '1', total_amount: '6.5', reason: 'تالف', return_date: when }] },
      { amount: 6.5, discount: 0, note: 'تالف' }],
    ['a purchase return: on the account, no fund', { purchaseReturns: [{ id: 4, supplier: 2, total_amount: '5', fund: 1, return_date: when }] },
      { amount: 5, fundName: '', paymentMethod: 'على الحساب' }],
    ['a reversal: the document it reverses', { clientPayments: [{ id: 5, amount: '-3', reversed_payment: 11, payment_date: when }] },
      { reversedOperationId: '11', recipient: '', counterpartyKind: 'client', counterpartyId: null }],
  ])('%s', (_, rows, want) => {
    expect(buildOperationRows({ ...empty, ...rows })[0]).toMatchObject(want);
  });

  it.each([
    [{ date_range: 'today' }, ['payment', 'sale', 'payment']],
    [{ date_range: 'week' }, ['payment', 'sale', 'payment', 'purchase_return', 'transfer']],
    [{ date_range: 'month' }, ['payment', 'sale', 'payment', 'purchase_return', 'transfer', 'expense']],
    [{ date_range: 'week', type: 'transfer' }, ['transfer']],
    [{ date_range: 'all', method: 'credit' }, ['purchase_return']],
    [{ date_range: 'custom', date_from: '2026-03-04', date_to: '2026-03-04' }, ['purchase_return', 'transfer']],
    [{ date_range: 'all', search: 'INV' }, ['sale']],
    [{ date_range: 'all', status: 'cancelled' }, []],
  ])('filters %o', (f, want) => {
    expect(filterOperationRows(buildOperationRows(sources), f, '2026-03-05').map((r) => r.type)).toEqual(want);
  });

  // A second either side of midnight in the shop's zone, winter and summer, and on a quarter-hour offset; the
  // second row of each quarter hour is told from the first one's day.
  it.each([
    ['Asia/Hebron', '2026-03-06', ['2026-03-05T21:45:00Z', '2026-03-05T21:59:59Z'], ['2026-03-05T22:00:00Z', '2026-03-05T22:14:59Z', '2026-03-06T21:59:59Z'], ['2026-03-06T22:00:00Z']],
    ['Asia/Hebron', '2026-07-02', ['2026-07-01T20:59:59Z'], ['2026-07-01T21:00:00Z', '2026-07-02T20:59:59Z'], ['2026-07-02T21:00:00Z', '2026-07-02T21:05:00Z']],
    ['Asia/Kathmandu', '2026-03-06', ['2026-03-05T18:14:59Z', '2026-03-05T18:00:00Z'], ['2026-03-05T18:15:00Z', '2026-03-06T18:14:59Z'], ['2026-03-06T18:15:00Z']],
  ])('in %s the day %s holds the instants of its own midnight to midnight', (zone, day, before, within, after) => {
    const dates = [...before, ...within, ...after];
    const rows = buildOperationRows({ ...empty, sales: dates.map((sale_date, i) => ({ id: i + 1, sale_date, amount: '1' })) });
    const kept = filterOperationRows(rows, { date_from: day, date_to: day }, day, zone).map((r) => r.date);
    expect([...kept].sort()).toEqual([...within].sort());
  });

  it('sums exactly in thousandths and pages with the device marks', () => {
    const rows = filterOperationRows(buildOperationRows(sources), { date_range: 'all' }, '2026-03-05');
    const s = summarise(rows);
    expect([s.in, s.out, s.internal, s.net, s.count]).toEqual([15.2, 0.3, 50, 14.9, 6]);
    expect(s.by_type.map((t) => [t.type, t.count, t.total])).toEqual([['payment', 2, 0.3], ['sale', 1, 10.1], ['purchase_return', 1, 5], ['transfer', 1, 50], ['expense', 1, 0.1]]);
    const p = pageOf(rows, { page: 2, page_size: 4 });
    expect([p.count, p.results.length, p.next, p.previous]).toEqual([6, 2, null, 'offline-prev']);
  });

  it('sends no empty or "all" filter to the server', () => {
    expect(operationParams({ page: 1, page_size: 30, search: '  ', type: 'all', method: 'cash', date_range: 'week', date_from: '' })).toEqual({ page: '1', page_size: '30', method: 'cash', date_range: 'week' });
    expect(operationParams({ page: 2, type: 'sale' }, false)).toEqual({ type: 'sale' });
  });
});
