import { describe, expect, it } from 'vitest';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { costCartLines } from './line-cost';
import { invoiceProfitOf, invoiceProfitTexts, lineProfit, lineProfitText } from './profit';

const money = (t: number) => (t / 1000).toFixed(2);
const tea: CatalogProduct = { id: 1, product_name: 'شاي', purchase_price: '9.20', cost_layers: [{ q: 1, c: '7.50' }, { q: 10, c: '8.00' }] };
const rice: CatalogProduct = { id: 2, product_name: 'أرز', purchase_price: '13.00' };
const free: CatalogProduct = { id: 3, product_name: 'بلا تكلفة' };
const byId = new Map([['1', tea], ['2', rice], ['3', free]]);
const line = (product: number, quantity: number, price: number, extra = {}) => ({ product, quantity, price, conversion_factor: 1, ...extra });

function view(lines: ReturnType<typeof line>[], cart = { rounding: 0, discount: 0, miscellaneous: 0 }) {
  const costs = costCartLines(lines, (id) => byId.get(String(id)), 'fifo');
  const profits = lines.map((l, i) => lineProfit(l, costs[i], byId.get(String(l.product))));
  return { profits, invoice: invoiceProfitOf(lines, profits, cart) };
}

describe('the profit view', () => {
  it('costs a FIFO product in two lines on what the first left, with slices and the replacement cost', () => {
    const { profits } = view([line(1, 2, 12.5), line(1, 1, 8.5)]);
    // The first line takes 7.50 and 8.00; the second 8.00, under the 9.20 of the last purchase.
    expect(profits.map((p) => p && [p.cost, p.profit, p.margin])).toEqual([[15_500, 9_500, 38], [8_000, 500, 5.9]]);
    expect(lineProfitText(profits[0]!, money)).toBe('ربح الصنف: 9.50 (38%) · شرائح: 1×7.50 + 1×8.00');
    expect(lineProfitText(profits[1]!, money)).toBe('ربح الصنف: 0.50 (5.9%) أقل من آخر شراء (9.20)');
  });

  it.each([
    ['a loss', line(2, 1, 12), 'خسارة الصنف: 1.00 (-8.3%)'],
    ['a weighed amount sale counts its adjustment', line(2, 1, 13, { amount_adjustment: 0.5 }), 'ربح الصنف: 0.50 (3.7%)'],
  ])('words %s', (_name, l, text) => expect(lineProfitText(view([l]).profits[0]!, money)).toBe(text));

  it('leaves a line without any cost out of the invoice profit and counts it, with a miscellaneous amount', () => {
    const { profits, invoice } = view([line(2, 2, 15), line(3, 1, 4)], { rounding: -500, discount: 1_000, miscellaneous: 2_000 });
    expect(profits[1]).toBeNull();
    expect(invoice).toMatchObject({ revenue: 30_000, cost: 26_000, gross: 4_000, net: 2_500, margin: 8.3, uncosted: 2, discountLoss: false });
    expect(invoiceProfitTexts(invoice, money).map((n) => n.text)).toEqual(['ربح الفاتورة: 2.50 (8.3%)', 'بلا سعر شراء: 2']);
  });

  it('flags a discount that sells at a loss, and says when nothing is costed', () => {
    const loss = view([line(2, 1, 14)], { rounding: 0, discount: 1_500, miscellaneous: 0 }).invoice;
    expect(loss).toMatchObject({ net: -500, discountLoss: true });
    expect(invoiceProfitTexts(loss, money).map((n) => n.text)).toEqual(['ربح الفاتورة: -0.50 (-3.6%)', 'الخصم أكبر من ربح الفاتورة — خسارة']);
    expect(invoiceProfitTexts(view([line(3, 1, 4)]).invoice, money).map((n) => n.text)).toEqual(['لا سعر شراء مسجّل لأصناف الفاتورة']);
  });
});
