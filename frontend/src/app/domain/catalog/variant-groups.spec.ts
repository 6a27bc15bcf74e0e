import { buildVariantGroups } from './variant-groups';

describe('buildVariantGroups', () => {
  it('orders children by the parent\'s axes, then label and id, with their stock and prices', () => {
    const products = [
      { id: 10, product_name: 'قميص', is_variant_parent: true, variant_axes: [{ name: 'المقاس', values: ['S', 'M', 'L'] }] },
      { id: 13, parent_product: 10, variant_attributes: { 'المقاس': 'L' }, stock_quantity: 2, sale_price: '50' },
      { id: 11, parent_product: 10, variant_attributes: { 'المقاس': 'S' }, stock_quantity: -1, sale_price: '40' },
      { id: 12, parent_product: 10, variant_attributes: { 'المقاس': 'M' }, stock_quantity: 0.3335, sale_price: '45' },
      { id: 14, parent_product: 10, variant_attributes: { 'المقاس': 'XL' }, is_active: false },
      { id: 15, parent_product: 99, variant_attributes: { 'المقاس': 'S' } },
    ];
    const groups = buildVariantGroups(products);
    expect([...groups.keys()]).toEqual(['10']);
    const g = groups.get('10')!;
    expect(g.children.map((c) => c.id)).toEqual([11, 12, 13]);
    expect(g).toMatchObject({ totalStock: 1.334, anyNegative: true, minPrice: 40, maxPrice: 50 });
  });

  it('orders by the values the children show when the parent names no axes', () => {
    const products = [
      { id: 1, is_variant_parent: true },
      { id: 3, parent_product: 1, variant_attributes: { 'اللون': 'أحمر' }, variant_label: 'ب' },
      { id: 2, parent_product: 1, variant_attributes: { 'اللون': 'أزرق' }, variant_label: 'أ' },
      { id: 4, parent_product: 1, variant_attributes: { 'اللون': 'أحمر' }, variant_label: 'أ' },
    ];
    expect(buildVariantGroups(products).get('1')!.children.map((c) => c.id)).toEqual([4, 3, 2]);
  });
});
