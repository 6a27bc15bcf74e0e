import { findSimilarProducts } from './similar-products';

const catalogue = [
  { id: 1, product_name: 'حليب نيدو' },
  { id: 2, product_name: 'حليب  المراعي كامل الدسم' },
  { id: 3, product_name: 'شاي أخضر' },
  { id: 4, product_name: 'صابون' },
  { id: 5, product_name: 'حليبنيدو' },
  { id: 6, product_name: 'أرز بسمتي' },
];

describe('findSimilarProducts', () => {
  it.each([
    ['حليب نيدو', null, [[1, 100, true], [5, 96, true]]],
    ['حليب', 1, [[2, 82, false], [5, 82, false]]],
    ['حليب نيدو', 1, [[5, 96, true]]],
    ['شاى اخضر', null, [[3, 100, true]]],
    ['سابون', null, [[4, 92, true]]],
    ['ارز بسمني', null, [[6, 88, true]]],
    ['المراعي حليب', null, [[2, 80, false]]],
    ['ش', null, []],
    ['دجاج', null, []],
  ] as const)('%s (editing %s)', (name, exclude, expected) => {
    const found = findSimilarProducts(catalogue, name, exclude);
    expect(found.map((f) => [f.product.id, f.score, f.exact])).toEqual(expected);
  });

  it('a swap of two letters is not one edit; at most five results', () => {
    expect(findSimilarProducts([{ id: 1, product_name: 'صابون' }], 'صاوبن').map((f) => f.exact)).not.toContain(true);
    const many = Array.from({ length: 9 }, (_, i) => ({ id: i, product_name: `شاي ${i}` }));
    expect(findSimilarProducts(many, 'شاي')).toHaveLength(5);
  });
});
