import { describe, expect, it } from 'vitest';
import { CartLine } from '../../domain/cart/cart-line';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { convertedPriceText, stockBadge, stockShortfalls } from './line-badges';

const line = (product: number, quantity: number, factor = 1): CartLine =>
  ({ product, product_name: `p${product}`, unit_name: '', conversion_factor: factor, quantity, price: 1, total_price: quantity, is_checked: false });

describe('the lines asking for more than the stock', () => {
  const products: Record<string, CatalogProduct> = {
    1: { id: 1, name: 'شاي', stock_quantity: 5 } as CatalogProduct,
    2: { id: 2, name: 'خدمة', stock_quantity: 0, product_type: 'service' } as CatalogProduct,
    3: { id: 3, name: 'بلا تتبّع', stock_quantity: 0, track_stock: false } as CatalogProduct,
    4: { id: 4, name: 'نفد', stock_quantity: 0 } as CatalogProduct,
    5: { id: 5, name: 'أب', stock_quantity: 0, is_variant_parent: true } as CatalogProduct,
    6: { id: 6, name: 'بلا رصيد', stock_quantity: null } as CatalogProduct,
    7: { id: 7, name: 'كسور', stock_quantity: 0.3 } as CatalogProduct,
  };
  const of = (id: string) => products[id];
  it.each<[string, CartLine[], [number, number][]]>([
    ['within the stock', [line(1, 5)], []],
    ['two lines of one product together over it, both marked', [line(1, 3), line(1, 3)], [[0, 5], [1, 5]]],
    ['a carton of 6 counts 6 pieces', [line(1, 1, 6)], [[0, 5]]],
    ['a service, an untracked product, a variant parent and one without a stock never run short', [line(2, 9), line(3, 9), line(5, 9), line(6, 9)], []],
    ['nothing left', [line(4, 1)], [[0, 0]]],
    ['0.1 + 0.2 of a stock of 0.3 is not over it', [line(7, 0.1), line(7, 0.2)], []],
  ])('%s', (_what, lines, marked) => {
    expect([...stockShortfalls(lines, of, true)]).toEqual(marked);
  });

  it('marks nothing with the inventory off', () => {
    expect(stockShortfalls([line(4, 1)], of, false).size).toBe(0);
  });

  it('words the badge by what is left', () => {
    expect(stockBadge(2.5, String)).toEqual({ text: 'يتجاوز المتوفّر (2.5)', title: 'الكمية أكثر من المتوفّر في المخزن (2.5)' });
    expect(stockBadge(0, String).text).toBe('نفد من المخزن');
    expect(stockBadge(-3, String).text).toBe('نفد من المخزن');
  });

  it('names the price a line was converted from, at its currency\'s decimals', () => {
    expect(convertedPriceText({ ...line(1, 1), original_price_currency: 'JOD', original_foreign_price: 0.335 })).toBe('مسعّر بـ 0.335 JOD');
    expect(convertedPriceText({ ...line(1, 1), original_price_currency: 'USD', original_foreign_price: 4 })).toBe('مسعّر بـ 4.00 USD');
    expect(convertedPriceText(line(1, 1))).toBeNull();
  });
});
