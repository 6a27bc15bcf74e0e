import { describe, expect, it } from 'vitest';
import { OutboxJob } from '../store/job-row';
import { computeDocumentEditDeltas, documentEffect, parseStoredDelta, serialiseEffect } from './effect';
import { computePendingBalanceDeltas, withPendingBalances } from './pending-overlays';

const job = (type: string, payload: Record<string, unknown>, over: Partial<OutboxJob> = {}): OutboxJob =>
  ({ id: 1, type, payload, created_at: 1, status: 'pending', ...over });
const plain = (m: Map<string, number>) => Object.fromEntries(m);

describe('document effects', () => {
  it.each<[string, string, Record<string, unknown>, Record<string, unknown>]>([
    ['cash sale paying 100 with 20 returned from another fund', 'sale',
      { client: 'c1', amount: '80', payments: [{ method: 'cash', amount: '100', fund: 'cash', return_amount: '20', return_fund: 'drawer' }], items: [{ product: 'p1', quantity: 2, conversion_factor: 6 }] },
      { funds: { cash: 100_000, drawer: -20_000 }, stock: { p1: -12 } }],
    ['credit sale', 'sale', { client: 'c1', amount: '30', payment_type: 'credit' }, { clients: { c1: 30_000 } }],
    ['foreign-currency payment counts the foreign amount', 'sale',
      { amount: '70', payments: [{ method: 'cash', amount: '70', foreign_amount: '100', fund: 'usd' }] }, { funds: { usd: 100_000 } }],
    ['transfer across currencies lands its destination amount', 'fund_transfer', { amount: '100', dest_amount: '70', source_fund: 'jod', dest_fund: 'usd' },
      { funds: { jod: -100_000, usd: 70_000 } }],
    ['receipt with a discount', 'payment', { client: 'c1', amount: '10', discount: '2', fund: 'cash' }, { clients: { c1: -12_000 }, funds: { cash: 10_000 } }],
    ['purchase half paid', 'purchase', { supplier: 's1', amount: '50', payment_type: 'credit', paid_cash: '20', fund: 'cash', items: [{ product: 'p', base_quantity: 3 }] },
      { suppliers: { s1: 30_000 }, funds: { cash: -20_000 }, stock: { p: 3 } }],
    ['stock loss', 'stock_movement', { product: 'p', quantity: 4, movement_type: ' Loss ' }, { stock: { p: -4 } }],
    ['a damage by its signed delta', 'stock_movement', { product: 'p', quantity_delta: '-2.5', movement_type: 'damage' }, { stock: { p: -2.5 } }],
    ['an adjustment by its signed delta', 'stock_movement', { product: 'p', quantity_delta: '-3', movement_type: 'adjustment' }, { stock: { p: -3 } }],
    ['a cancelled document has none', 'expense', { fund: 'cash', amount: '5', is_cancelled: true }, {}],
  ])('%s', (_, kind, doc, expected) => {
    const e = documentEffect(kind, doc);
    expect({ clients: plain(e.clients), suppliers: plain(e.suppliers), funds: plain(e.funds), stock: plain(e.stock) })
      .toEqual({ clients: {}, suppliers: {}, funds: {}, stock: {}, ...expected });
  });

  it('stores deltas at the shop\'s decimals and reads them back exactly', () => {
    const e = computeDocumentEditDeltas('payment', { client: 'c', amount: '10.125', fund: 'f' }, { client: 'c', amount: '12.250', fund: 'f' });
    expect(serialiseEffect(e, 3)).toBe('{"clients":{"c":"-2.125"},"funds":{"f":"2.125"}}');
    expect(serialiseEffect(e, 0)).toBe('{"clients":{"c":"-2"},"funds":{"f":"2"}}');
    expect(plain(parseStoredDelta(serialiseEffect(e, 3)).funds)).toEqual({ f: 2125 });
    expect(serialiseEffect(computeDocumentEditDeltas('payment', null, null), 2)).toBeNull();
  });
});

describe('pending overlays', () => {
  const jobs = [
    job('sale', { client: 'c1', amount: '30', payment_type: 'credit', sale_date: '2026-01-02T10:00:00Z' }, { id: 1 }),
    job('payment', { client: 'c1', amount: '10', discount: '2', fund: 'cash', payment_date: '2026-01-03T10:00:00Z' }, { id: 2 }),
  ];

  it('reads 118.00 for a balance of 100.00 with a credit sale of 30 and a receipt of 10 less 2, and the newer activity', () => {
    const [row] = withPendingBalances<Record<string, unknown>>([{ id: 'c1', balance: '100.00' }], jobs, 'client', { balanceFormat: 'api' });
    expect(row['balance']).toBe('118.00');
    expect(row['last_transaction']).toMatchObject({ type: 'payment', type_label: 'سند قبض نقدي', amount: 10, pending: true });
  });

  it('keeps three decimals for a shop that uses them', () => {
    const three = [job('sale', { client: 'c1', amount: '10.125', payment_type: 'credit' })];
    expect(withPendingBalances<Record<string, unknown>>([{ id: 'c1', balance: '1.005' }], three, 'client', { balanceFormat: 'api', decimals: 3 })[0]['balance']).toBe('11.130');
  });

  it('adds only the stored delta of an edit, nothing for a job being sent, and the destination amount of a transfer', () => {
    const edit = job('payment_edit', { amount: '99' }, { id: 3, optimistic_delta_json: '{"clients":{"c1":"-5.00"}}' });
    const transfer = job('fund_transfer', { amount: '100', dest_amount: '70', source_fund: 'a', dest_fund: 'b' }, { id: 4 });
    const d = computePendingBalanceDeltas([...jobs, edit, transfer], { skipJobIds: new Set([1]) });
    expect(plain(d.clients)).toEqual({ c1: -17_000 });
    expect(plain(d.funds)).toEqual({ cash: 10_000, a: -100_000, b: 70_000 });
    expect(withPendingBalances([], jobs)).toEqual([]);
    expect(withPendingBalances([{ id: 'zz', balance: '1' }], jobs, 'client', {})).toEqual([{ id: 'zz', balance: '1' }]);
  });
});
