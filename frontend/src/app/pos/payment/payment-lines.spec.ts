import { describe, expect, it } from 'vitest';
import { SURPLUS_VOUCHER_NOTE, allocateMixed, mixedBlocker, mixedLines, mixedPayment } from './mixed-allocation';
import { splitPaidLines } from '../../domain/payment/split-lines';
import { ClearingValue, EMPTY_CLEARING } from '../../domain/payment/clearing-fields';
import { cashLine } from './cash-lines';

describe('card, transfer and clearing lines', () => {
  const card = { method: 'card', fund: 3 };
  it.each([
    ['the whole total', 100000, null, 2, [['card', '100.00']]],
    ['95.00 of 100.00', 100000, 95000, 2, [['card', '95.00'], ['credit', '5.00']]],
    ['99.96 of 100.00 is the whole total', 100000, 99960, 2, [['card', '100.00']]],
    ['10.125 dinars', 10125, null, 3, [['card', '10.125']]],
    ['7.5 of 10.125 dinars', 10125, 7500, 3, [['card', '7.500'], ['credit', '2.625']]],
    ['no decimals', 15000, 10000, 0, [['card', '10'], ['credit', '5']]],
  ] as const)('%s', (_, total, paid, d, expected) => {
    expect(splitPaidLines(card, total, paid, d).map((l) => [l.method, l.amount])).toEqual(expected);
  });
});

describe('mixed payments', () => {
  const parts = (p: Partial<Parameters<typeof allocateMixed>[0]>) => ({ cash: 0, card: 0, transfer: 0, credit: 0, foreign: [], clearing: [], ...p });
  const supplier = { id: 7, supplier_name: 'شركة الأمل', bank_accounts: [{ id: 70, account_type: 'wallet' }] };
  const toSupplier = (amount: number, v: Partial<ClearingValue> = {}) => ({ amount, value: { ...EMPTY_CLEARING, supplier, ...v } });
  const funds = { cash: 1, card: 3, transfer: 3, returnFund: 3 };

  it.each([
    ['balanced', parts({ cash: 50000, transfer: 50000 }), 100000, 2, { remaining: 0, surplus: 0, creditDue: 0 }],
    ['a remainder goes on account', parts({ cash: 60000 }), 100000, 2, { remaining: 40000, surplus: 0, creditDue: 40000 }],
    ['five cents left is nothing', parts({ cash: 99950 }), 100000, 2, { remaining: 50, surplus: 0, creditDue: 0 }],
    ['a surplus', parts({ cash: 70000, card: 50000 }), 100000, 2, { remaining: 0, surplus: 20000, creditDue: 0 }],
    ['three decimals', parts({ cash: 5063, card: 5062 }), 10125, 3, { remaining: 0, surplus: 0, creditDue: 0 }],
  ] as const)('%s', (_, p, total, d, expected) => {
    expect(allocateMixed(p, total, d)).toMatchObject(expected);
  });

  it('counts a foreign tender in the invoice currency, rounded once', () => {
    // 10 USD at 3.657 into a 2-decimal invoice: 36.57, not 36.570 or 36.6.
    const p = parts({ cash: 63430, foreign: [{ currency: 'USD', foreignAmount: 10000, rate: '3.657', method: 'cash', fund: 2 }] });
    const a = allocateMixed(p, 100000, 2);
    expect(a.foreignInInvoice).toEqual([36570]);
    expect(a.remaining).toBe(0);
    expect(mixedLines(p, a, funds, 2)).toEqual([
      { method: 'cash', amount: '63.43', fund: 1 },
      { method: 'cash', amount: '36.57', fund: 2, payment_currency: 'USD', foreign_amount: '10', exchange_rate: '3.657', base_amount: '36.57' },
    ]);
  });

  it('counts the clearing parts and puts them after the transfer and before the account; a surplus never comes back from a supplier', () => {
    const p = parts({
      cash: 20000, transfer: 10000, credit: 5000,
      clearing: [toSupplier(40000, { account: { id: 70, account_type: 'wallet' }, paidVia: 'wallet', reference: ' W-1 ' }), toSupplier(25000), toSupplier(0)],
    });
    const a = allocateMixed(p, 100000, 2);
    expect([a.allocated, a.remaining, a.surplus]).toEqual([100000, 0, 0]);
    expect(mixedLines(p, a, funds, 2)).toEqual([
      { method: 'cash', amount: '20.00', fund: 1 },
      { method: 'bank_transfer', amount: '10.00', fund: 3 },
      { method: 'clearing', amount: '40.00', fund: null, clearing_supplier: 7, supplier_bank_account: 70, customer_paid_via: 'wallet', reference_number: 'W-1' },
      { method: 'clearing', amount: '25.00', fund: null, clearing_supplier: 7, supplier_bank_account: null, customer_paid_via: 'bank_transfer' },
      { method: 'credit', amount: '5.00', fund: null },
    ]);
    // 10.00 over: the cash line gives it back, the clearing lines keep their amounts.
    const q = parts({ cash: 30000, clearing: [toSupplier(80000)] });
    expect(mixedLines(q, allocateMixed(q, 100000, 2), funds, 2).map((l) => [l.method, l.amount, l.return_amount ?? null]))
      .toEqual([['cash', '30.00', '10.00'], ['clearing', '80.00', null]]);
  });

  it('gives a surplus back on the first large enough cash line, by bank transfer', () => {
    const p = parts({ cash: 30000, card: 90000 });
    const a = allocateMixed(p, 100000, 2);
    expect(mixedLines(p, a, { ...funds, returnReference: 'R-1' }, 2)).toEqual([
      { method: 'cash', amount: '30.00', fund: 1, return_amount: '20.00', return_method: 'bank_transfer', return_fund: 3, reference_number: 'R-1' },
      { method: 'card', amount: '90.00', fund: 3 },
    ]);
  });

  it('spreads a surplus no one line holds over the lines paid, in order', () => {
    const p = parts({ cash: 10000, card: 10000, transfer: 95000 });
    const a = allocateMixed(p, 100000, 2);
    // 15.00 back: transfer alone (95.00) holds it.
    expect(mixedLines(p, a, funds, 2).map((l) => [l.method, l.return_amount ?? null])).toEqual([['cash', null], ['card', null], ['bank_transfer', '15.00']]);
    const q = parts({ cash: 10000, card: 10000, transfer: 10000 });
    expect(mixedLines(q, allocateMixed(q, 15000, 2), funds, 2).map((l) => [l.method, l.return_amount ?? null]))
      .toEqual([['cash', '10.00'], ['card', '5.00'], ['bank_transfer', null]]);
  });

  it.each([
    // 100.00 due, surplus taken from the last lines backwards, emptied lines dropped.
    ['off the transfer', parts({ cash: 60000, transfer: 50000 }), 100000, 2, [['cash', '60.00'], ['bank_transfer', '40.00']], [['bank_transfer', '10.00', 3]]],
    ['transfer emptied, then card', parts({ cash: 80000, card: 30000, transfer: 10000 }), 100000, 2, [['cash', '80.00'], ['card', '20.00']], [['card', '10.00', 3], ['bank_transfer', '10.00', 3]]],
    ['three decimals', parts({ cash: 12000 }), 10125, 3, [['cash', '10.125']], [['cash', '1.875', 1]]],
  ] as const)('a surplus to the client\'s account: %s', (_, p, total, d, lines, vouchers) => {
    const r = mixedPayment(p, allocateMixed(p, total, d), funds, d, true);
    expect(r.lines.map((l) => [l.method, l.amount])).toEqual(lines);
    expect(r.lines.some((l) => l.return_amount)).toBe(false);
    expect(r.vouchers.map((v) => [v.payment_method, v.amount, v.fund])).toEqual(vouchers);
    expect(r.vouchers.every((v) => v.transaction_type === 'receipt' && v.notes === SURPLUS_VOUCHER_NOTE)).toBe(true);
  });

  it.each([
    ['a remainder on account needs a client', parts({ cash: 10000 }), false, 'اختر زبوناً أولاً للبيع بالذمم'],
    ['a surplus with credit', parts({ cash: 120000, credit: 10000 }), true, 'لا يجتمع فائض مع مبلغ على الحساب'],
    ['a foreign amount without a rate', parts({ cash: 100000, foreign: [{ currency: 'USD', foreignAmount: 1000, rate: '0', method: 'cash', fund: 2 }] }), true, 'أدخل سعر صرف صحيحاً للعملة الأجنبية'],
    ['only credit', parts({ credit: 100000 }), true, 'وزّع المبلغ على طرق الدفع'],
    ['balanced', parts({ cash: 100000 }), false, null],
    ['a clearing amount without its supplier', parts({ cash: 50000, clearing: [toSupplier(50000, { supplier: null })] }), false, 'يرجى اختيار المورد المستفيد من المقاصة'],
    ['a supplier chosen without an amount is left out', parts({ cash: 100000, clearing: [toSupplier(0, { supplier: null })] }), false, null],
    ['all paid to a supplier', parts({ clearing: [toSupplier(100000)] }), false, null],
  ] as const)('%s', (_, p, hasClient, blocker) => {
    expect(mixedBlocker(p, allocateMixed(p, 100000, 2), hasClient, 2)).toBe(blocker);
  });

  it('asks for the supplier\'s account of a clearing part where the shop requires one', () => {
    const p = parts({ cash: 50000, clearing: [toSupplier(50000)] });
    expect(mixedBlocker(p, allocateMixed(p, 100000, 2), false, 2, true)).toBe('يُلزم المتجر اختيار حساب أو صندوق للمورد لإتمام المقاصة');
    const q = parts({ cash: 50000, clearing: [toSupplier(50000, { account: { id: 70 } })] });
    expect(mixedBlocker(q, allocateMixed(q, 100000, 2), false, 2, true)).toBeNull();
  });
});

describe('cash lines', () => {
  const bank = { fund: 3, reference: 'TR-9' };
  it.each([
    ['change from the drawer', 53500, 100000, null, 2, { method: 'cash', amount: '53.50', fund: 1 }],
    ['change by bank', 53500, 100000, bank, 2,
      { method: 'cash', amount: '100.00', fund: 1, return_amount: '46.50', return_fund: 3, return_method: 'bank_transfer', reference_number: 'TR-9' }],
    ['by bank without change', 53500, 53500, bank, 2, { method: 'cash', amount: '53.50', fund: 1 }],
    ['by bank, three decimals, no reference', 10125, 20000, { fund: 3, reference: '' }, 3,
      { method: 'cash', amount: '20.000', fund: 1, return_amount: '9.875', return_fund: 3, return_method: 'bank_transfer' }],
  ] as const)('%s', (_, total, received, ret, d, expected) => {
    expect(cashLine(total, received, 1, ret, d)).toEqual(expected);
  });
});
