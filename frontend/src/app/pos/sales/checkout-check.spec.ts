import { describe, expect, it } from 'vitest';
import { moneyToText } from '../../core/money';
import { PaymentLine } from '../../domain/payment/payment-line';
import { CheckoutInput, checkCheckout } from './checkout-check';

const funds = [{ id: 1, fund_type: 'cash' }, { id: 3, fund_type: 'bank' }, { id: 9, fund_type: 'cash', is_active: false }];
const base: CheckoutInput = {
  lines: [{ quantity: 1 }], subtotal: 10000, discount: 0, grandTotal: 10000, miscellaneousAmount: 0, paymentType: 'cash',
  payments: [{ method: 'cash', amount: '10.00', fund: 1 }], client: null, funds, enabledMethods: [], formatAmount: (t) => moneyToText(t, 2),
};
const pay = (method: string, amount: string, fund: PaymentLine['fund'], extra: Partial<PaymentLine> = {}): PaymentLine => ({ method, amount, fund, ...extra });

describe('the checkout check', () => {
  it.each([
    ['a sound cash sale', {}, []],
    ['an empty cart', { lines: [], subtotal: 0, grandTotal: 0 }, ['empty_cart', 'non_positive_total']],
    ['only a miscellaneous amount', { lines: [], miscellaneousAmount: 5000 }, []],
    ['a discount above the subtotal', { discount: 12000, grandTotal: 0 }, ['discount_exceeds_subtotal', 'non_positive_total']],
    ['a disabled method', { paymentType: 'card', payments: [pay('card', '10.00', 3)], enabledMethods: ['cash'] }, ['payment_method_disabled']],
    ['transfer enabled as "bank"', { paymentType: 'bank_transfer', payments: [pay('bank_transfer', '10.00', 3)], enabledMethods: ['bank'] }, []],
    ['credit without a client', { paymentType: 'credit', payments: [] }, ['credit_client_required']],
    ['a card line without an account', { payments: [pay('card', '10.00', null)] }, ['missing_bank_fund']],
    ['an inactive fund', { payments: [pay('cash', '10.00', 9)] }, ['invalid_fund']],
    ['cash into a bank account', { payments: [pay('cash', '10.00', 3)] }, ['invalid_fund_type']],
    ['a card into the drawer, twice', { payments: [pay('card', '5.00', 1), pay('card', '5.00', 1)] }, ['invalid_fund_type']],
    ['clearing without a supplier', { paymentType: 'clearing', payments: [pay('clearing', '10.00', null)] }, ['clearing_supplier_required']],
  ] as const)('%s', (_, change, codes) => {
    expect(checkCheckout({ ...base, ...change } as CheckoutInput).errors.map((e) => e.code)).toEqual(codes);
  });

  it('reads pure clearing and the credit part', () => {
    const r = checkCheckout({ ...base, payments: [pay('clearing', '10.00', null, { clearing_supplier: 4 }), pay('cash', '0.00', 1)] });
    expect([r.pureClearing, r.creditAmount]).toEqual([true, 0]);
    const mixed = checkCheckout({ ...base, client: { id: 1 }, payments: [pay('card', '6.00', 3), pay('credit', '4.00', null)] });
    expect([mixed.pureClearing, mixed.creditAmount, mixed.ok]).toEqual([false, 4000, true]);
  });

  it.each([
    ['no limit', '0', 'none', 'warn', []],
    ['safe', '100', 'safe', 'warn', []],
    ['at three quarters', '20', 'warning', 'warn', []],
    ['above the limit, warned', '14', 'exceeded', 'warn', []],
    ['above the limit, blocked', '14', 'exceeded', 'block', ['debt_limit_exceeded']],
  ] as const)('debt limit: %s', (_, limit, status, policy, errors) => {
    const r = checkCheckout({
      ...base, paymentType: 'credit', payments: [], client: { id: 2, name: 'سارة', balance: '5.00', debt_limit: limit }, pendingBalance: 0, debtLimitPolicy: policy,
    });
    expect(r.debt?.status).toBe(status);
    expect(r.errors.map((e) => e.code)).toEqual(errors);
    if (status === 'exceeded') expect([...r.errors, ...r.warnings][0].message).toBe('رصيد «سارة» سيصبح 15.00 (الحدّ 14.00)');
  });
});
