import { describe, expect, it } from 'vitest';
import { ProformaDraft, proformaReceiptOf, proformaSaleOf } from './proforma';

const NOW = Date.parse('2026-03-14T07:30:00Z');
const draft: ProformaDraft = {
  client_id: 12, client_name: 'أبو خالد', discount: 1.5, total: '31.375', payment_type: '', updated_at: Date.parse('2026-03-14T06:00:00Z'),
  lines: [
    { product_name: 'جبنة بيضاء', quantity: 0.75, price: '12.500', amount_adjustment: '-0.125', unit: { unit_name: 'كغ' } },
    { product_name: 'خبز', quantity: 3, price: '2.5', unit: null },
    { product_name: '', quantity: 1, price: 'x' },
  ],
};

describe('a proforma from a draft', () => {
  it('prints each line at the document decimals with its amount adjustment, the unit defaulting to the piece', () => {
    expect(proformaSaleOf(draft, 'سارة', 3, NOW)['items']).toEqual([
      { product_name: 'جبنة بيضاء', quantity: 0.75, price: '12.500', total_price: '9.250', unit_name: 'كغ' },
      { product_name: 'خبز', quantity: 3, price: '2.500', total_price: '7.500', unit_name: 'حبة' },
      { product_name: 'صنف', quantity: 1, price: '0.000', total_price: '0.000', unit_name: 'حبة' },
    ]);
  });

  it.each([
    ['a client draft', {}, 2, { client: 12, client_name: 'أبو خالد', amount: '31.38', discount: '1.50', payment_type: 'cash', sale_date: '2026-03-14T06:00:00.000Z', created_by_name: 'سارة' }],
    ['a cash draft has no client', { client_id: 'cash' }, 2, { client: null, client_name: '' }],
    ['a draft without a client', { client_id: null }, 2, { client: null }],
    ['a JOD draft keeps three decimals', { payment_type: 'credit' }, 3, { amount: '31.375', payment_type: 'credit' }],
    ['a draft never saved is dated now', { updated_at: null }, 2, { sale_date: '2026-03-14T07:30:00.000Z' }],
    ['a date text', { updated_at: '2026-03-13T20:00:00Z' }, 2, { sale_date: '2026-03-13T20:00:00.000Z' }],
  ] as const)('%s', (_name, change, decimals, expected) => {
    expect(proformaSaleOf({ ...draft, ...change }, 'سارة', decimals, NOW)).toMatchObject(expected);
  });
});

describe('the proforma as an HTML receipt', () => {
  const lines = [{ product_name: 'زيت', quantity: 3, price: '3.375' }];
  it.each<[string, Partial<ProformaDraft>, string, Record<string, unknown>]>([
    ['numbered by its reference, the rounding what the total adds', { total: '10.000', discount: 0.25 }, ' مؤقتة 4 ',
      { invoiceNumber: 'مؤقتة 4', subtotal: '10.125', discount: '0.250', rounding: '0.125', total: '10.000' }],
    ['without a reference', { total: '10.125' }, '', { invoiceNumber: 'مبدئية', rounding: '0.000' }],
    ['rounded down under the lines', { total: '9.500', discount: 0.5 }, 'معلّقة 2', { subtotal: '10.125', rounding: '-0.125' }],
    ['a miscellaneous amount is a line, not rounding', { total: '12.125', additional_amount: 2 }, '', { subtotal: '12.125', rounding: '0.000' }],
    ['the walk-in client is left out', { client_id: 'cash', client_name: 'زبون نقدي' }, '', { clientName: null }],
    ['a named client stays', { client_id: 7, client_name: 'سارة' }, '', { clientName: 'سارة', cashierName: 'سمر' }],
  ])('%s', (_name, change, reference, expected) => {
    expect(proformaReceiptOf({ lines, total: '10.125', ...change }, reference, 'سمر', null, 3, NOW)).toMatchObject({ ...expected, decimals: 3 });
  });
});
