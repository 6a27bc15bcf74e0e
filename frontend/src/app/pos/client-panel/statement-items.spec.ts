import { describe, expect, it } from 'vitest';
import { saleProfit, statementItems } from './statement-items';

describe('a sale in the till\'s statement', () => {
  const items = [
    { product_name: 'شاي', quantity: '2', unit_name: '', price: '12.50', total_price: '25.00', total_cost: '18.00' },
    { product_name: 'سكر', quantity: '1.5', unit_name: 'كغ', price: '6.00', total_price: '9.00', total_cost: '7.50' },
  ];
  it('expands to its items', () => {
    expect(statementItems({ type: 'sale', items })).toEqual([
      { name: 'شاي', quantity: '2', unit: 'حبة', price: 12_500, total: 25_000 },
      { name: 'سكر', quantity: '1.5', unit: 'كغ', price: 6_000, total: 9_000 },
    ]);
    expect(statementItems({ type: 'payment', items })).toEqual([]);
  });

  it.each<[string, Record<string, unknown>, number | null]>([
    ['the items less their costs', { type: 'sale', items }, 8_500],
    ['less the invoice discount, to a loss', { type: 'sale', items, invoice_discount: '10.00' }, -1_500],
    ['unknown when an item has no cost', { type: 'sale', items: [...items, { product_name: 'ملح', total_price: '1.00' }] }, null],
    ['none for a payment', { type: 'payment', amount: '5.00' }, null],
  ])('profit: %s', (_what, row, profit) => {
    expect(saleProfit(row)).toBe(profit);
  });
});
