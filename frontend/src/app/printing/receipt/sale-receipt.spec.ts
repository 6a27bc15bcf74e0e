import { describe, expect, it } from 'vitest';
import { MISC_SALES_LINE, receiptLineOf, saleReceipt } from './sale-receipt';

describe('sale receipt', () => {
  it('prints a sale without items as one line of amount + discount - rounding', () => {
    const r = saleReceipt({ amount: '95.5', discount: '5', rounding: '0.5' }, [], null, { decimals: 2 });
    expect(r.items).toEqual([{ name: MISC_SALES_LINE, quantity: 1, price: '100.00', total: '100.00' }]);
    expect([r.subtotal, r.total, r.clientName, r.cashierName, r.invoiceNumber]).toEqual(['100.00', '95.50', 'زبون نقدي', 'الكاشير', 'جديدة']);
  });

  it('keeps three decimals for a JOD sale', () => {
    const r = saleReceipt({ amount: '10.125', client: 5, client_name: 'ليلى' }, [{ name: 'x', quantity: 3, price: '3.375' }], null, { decimals: 3 });
    expect([r.total, r.items[0].total, r.clientName]).toEqual(['10.125', '10.125', 'ليلى']);
  });

  it.each([
    [{ product_name: 'شاي', name: 'x', quantity: 2, price: '1.5' }, { name: 'شاي', quantity: 2, price: '1.50', total: '3.00', kitchen: false }],
    [{ name: 'قهوة', quantity: '4', total_price: '10' }, { name: 'قهوة', quantity: 4, price: '2.50', total: '10.00', kitchen: false }],
    [{ product_type: 'manufactured' }, { name: 'صنف', quantity: 1, price: '0.00', total: '0.00', kitchen: true }],
    [{ name: 'كعك', is_kitchen: true, quantity: 'x', price: 2 }, { name: 'كعك', quantity: 1, price: '2.00', total: '2.00', kitchen: true }],
  ])('line %j', (item, line) => {
    expect(receiptLineOf(item, 2)).toMatchObject(line);
  });

  it('separates kitchen lines and keeps the payments', () => {
    const r = saleReceipt({ amount: '5', payment_type: 'mixed', payments: [{ method: 'card', amount: '5', fund_name: 'بنك', reference_number: 'R' }] },
      [{ name: 'a', price: 2 }, { name: 'b', price: 3, is_kitchen: true }], 'سعيد', { decimals: 2, cashierFallback: 'منى' });
    expect(r.kitchenItems!.map((k) => k.name)).toEqual(['b']);
    expect(r.paymentsBreakdown).toEqual([{ method: 'card', amount: '5.00', fundName: 'بنك', supplierName: null, supplierBankAccountName: null, referenceNumber: 'R', returnAmount: null, returnMethod: null }]);
    expect([r.clientName, r.cashierName]).toEqual(['سعيد', 'منى']);
  });
});
