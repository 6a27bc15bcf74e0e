import { describe, expect, it } from 'vitest';
import { ProformaDraft, proformaSaleOf } from './proforma';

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
