import { describe, expect, it } from 'vitest';
import { clientBalanceRows } from '../pdf/documents/document-blocks';
import { fixedContext } from '../pdf/testing/fixtures';
import { MISC_SALES_LINE, PrintableSale, receiptLineOf, saleDocumentRecord, saleReceipt } from './sale-receipt';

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

  it.each([
    ['a credit sale to a client who owes', { amount: '57', payment_type: 'credit', client: 9, client_balance_before: '150' }, [
      { label: 'الرصيد السابق عليه', value: '150.00' }, { label: 'إجمالي هذه الفاتورة', value: '+57.00' },
      { label: 'الرصيد المطلوب', value: '207.00', strong: true }]],
    ['a mixed sale partly on the account of a client in credit', {
      amount: '30.5', payment_type: 'mixed', client: 9, client_balance_before: '-100',
      payments: [{ method: 'cash', amount: '20' }, { method: 'credit', amount: '10.5' }] }, [
      { label: 'الرصيد السابق له', value: '100.00' }, { label: 'على الحساب من هذه الفاتورة', value: '+10.50' },
      { label: 'الرصيد بعد الفاتورة له', value: '89.50', strong: true }]],
    ['a cash sale to a walk-in customer', { amount: '12.5', payment_type: 'cash', received_amount: '20', change_amount: '7.5' }, undefined],
  ] as [string, PrintableSale, unknown][])('balance block of %s', (_name, sale, rows) => {
    const r = saleReceipt(sale, [], null, { decimals: 2 });
    expect(r.balanceRows).toEqual(rows);
    const pdf = clientBalanceRows(fixedContext(), saleDocumentRecord(sale, r));
    expect(pdf.map((row) => [row.label, !!row.final])).toEqual((r.balanceRows ?? []).map((row) => [row.label, !!row.strong]));
  });
});
