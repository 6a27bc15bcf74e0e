import { describe, expect, it } from 'vitest';
import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { Effect } from './effect';
import { optimisticExpenseEffect, optimisticPaymentEffect, optimisticPurchaseEffect, optimisticSaleEffect } from './optimistic';

type Doc = Record<string, unknown>;
const plain = (e: Effect) => Object.fromEntries((['clients', 'suppliers', 'funds', 'stock'] as const)
  .map((k) => [k, Object.fromEntries(e[k])]).filter(([, v]) => Object.keys(v as object).length));

describe('direct optimistic effects', () => {
  it.each<[string, (d: Doc) => Effect, Doc, Doc]>([
    ['a cash sale of 100 with 20 returned from another fund', optimisticSaleEffect,
      { client: 'c1', payments: [{ method: 'cash', amount: '100', fund: 'cash', return_amount: '20', return_fund: 'drawer' }], items: [{ product: 'p1', quantity: 2, conversion_factor: 6 }] },
      { funds: { cash: 100_000, drawer: -20_000 }, stock: { p1: -12 } }],
    ['change given back from the paying fund itself', optimisticSaleEffect,
      { payments: [{ method: 'cash', amount: '100', fund: 'cash', return_amount: '20' }] }, { funds: { cash: 80_000 } }],
    ['a part-credit sale to a client, foreign cash counted in its own currency', optimisticSaleEffect,
      { client: 'c1', fund: 'cash', payments: [{ method: 'credit', amount: '30' }, { method: 'cash', amount: '70', foreign_amount: '20', fund: 'usd' }, { method: 'clearing', amount: '5' }] },
      { clients: { c1: 30_000 }, funds: { usd: 20_000 } }],
    ['a walk-in customer owes nothing', optimisticSaleEffect, { client: 'walkin', amount: '9', payment_type: 'credit' }, {}],
    ['without payment lines: the remaining amount and the paid amount', optimisticSaleEffect,
      { client: 'c1', fund: 'cash', amount: '50', remaining_amount: '15.125', paid_amount: '34.875' }, { clients: { c1: 15_125 }, funds: { cash: 34_875 } }],
    ['a clearing sale moves no fund', optimisticSaleEffect, { fund: 'cash', amount: '50', payment_type: 'clearing' }, {}],
    ['a credit purchase half paid in cash', optimisticPurchaseEffect,
      { supplier: 's1', fund: 'cash', amount: '50', payment_type: 'credit', paid_cash: '20', remaining_amount: '30', items: [{ product: 'p', quantity: 1.5, conversion_factor: 2 }] },
      { suppliers: { s1: 30_000 }, funds: { cash: -20_000 }, stock: { p: 3 } }],
    ['a cash purchase', optimisticPurchaseEffect, { supplier: 's1', fund: 'cash', amount: '12' }, { funds: { cash: -12_000 } }],
    ['a client receipt with a discount', optimisticPaymentEffect, { client: 'c1', fund: 'cash', amount: '10', discount: '2' }, { clients: { c1: -12_000 }, funds: { cash: 10_000 } }],
    ['money paid back to a client', optimisticPaymentEffect, { client: 'c1', fund: 'cash', amount: '10', transaction_type: 'payment' }, { clients: { c1: 10_000 }, funds: { cash: -10_000 } }],
    ['a receipt settled by clearing', optimisticPaymentEffect, { client: 'c1', amount: '10', payment_method: 'clearing', clearing_supplier: 's1' }, { clients: { c1: -10_000 }, suppliers: { s1: -10_000 } }],
    ['a supplier payment', optimisticPaymentEffect, { party_type: 'supplier', supplier: 's1', fund: 'cash', amount: '7', discount: '1' }, { suppliers: { s1: -8_000 }, funds: { cash: -7_000 } }],
    ['a payment of nothing', optimisticPaymentEffect, { client: 'c1', fund: 'cash', amount: '0' }, {}],
    ['an expense', optimisticExpenseEffect, { fund: 'cash', amount: '4.5' }, { funds: { cash: -4_500 } }],
    ['an expense without a fund', optimisticExpenseEffect, { amount: '4.5' }, {}],
  ])('%s', (_, effect, doc, expected) => {
    expect(plain(effect(doc))).toEqual(expected);
  });
});

describe.each(OFFLINE_BACKENDS)('direct optimistic helpers (%s)', (_, make) => {
  it('move the cached balances at the shop\'s decimals and stock to three decimals', async () => {
    const db = await make();
    await db.table('clients').put({ id: 'c1', balance: '1.005' });
    await db.table('funds').put({ id: 'cash', balance: '0.000' });
    await db.table('products').put({ id: 'p1', stock: 10, raw: { stock_quantity: 10 } });
    await db.applyOptimisticSale({ client: 'c1', fund: 'cash', amount: '10.125', remaining_amount: '10.125', paid_amount: '0',
      items: [{ product: 'p1', quantity: 0.3333, conversion_factor: 1 }] }, { decimals: 3 });
    expect((await db.table('clients').get('c1'))?.['balance']).toBe('11.130');
    expect(await db.table('products').get('p1')).toMatchObject({ stock: 9.667, raw: { stock_quantity: 9.667 } });
    await db.applyOptimisticExpense({ fund: 'cash', amount: '2.250' }, { decimals: 3 });
    expect((await db.table('funds').get('cash'))?.['balance']).toBe('-2.250');
  });

  it('keeps an offline purchase dated on the shop\'s day', async () => {
    const db = await make();
    await db.table('suppliers').put({ id: 's1', balance: '0.00' });
    const now = Date.UTC(2026, 2, 9, 22, 30);  // 00:30 on 10 March in Hebron
    await db.applyOptimisticPurchase({ supplier: 's1', supplier_name: 'مورد', amount: '40', payment_type: 'credit', items: [] }, { now, timeZone: 'Asia/Hebron' });
    expect(await db.table('purchases').get(`offline-p-${now}`)).toMatchObject({ purchase_date: '2026-03-10', payment_type: 'credit', is_offline: true });
    expect((await db.table('suppliers').get('s1'))?.['balance']).toBe('40.00');
  });
});
