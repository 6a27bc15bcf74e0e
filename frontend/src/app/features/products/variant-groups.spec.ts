import { DEFAULT_GROUP_SETTINGS } from '../../core/settings/shop-settings';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { BAD_LABELS, NOT_GROUPABLE, TOO_FEW, axisValues, changedSortOrders, effectiveGroupConfig, groupingRefusal, labelsRefusal, moveRefusal, suggestedNames, variantsOf } from './variant-group-rules';

const p = (id: number, extra: CatalogProduct = {}): CatalogProduct => ({ id, product_name: `صنف ${id}`, product_type: 'standard', ...extra });

describe('variant groups', () => {
  it.each<[string, CatalogProduct[], string | null]>([
    ['one product', [p(1)], TOO_FEW],
    ['a standard and a weighed one', [p(1), p(2, { product_type: 'weighted' })], null],
    ['a service', [p(1), p(2, { product_type: 'service' })], NOT_GROUPABLE],
    ['a manufactured one', [p(1), p(2, { product_type: 'manufactured' })], NOT_GROUPABLE],
    ['a variant of another group', [p(1), p(2, { parent_product: 9 })], NOT_GROUPABLE],
    ['a group parent', [p(1), p(2, { is_variant_parent: true })], NOT_GROUPABLE],
  ])('grouping %s', (_, products, refusal) => {
    expect(groupingRefusal(products)).toBe(refusal);
  });

  it.each<[string[], string, string[]]>([
    [['قميص قطني أحمر', 'قميص قطني أزرق'], 'قميص قطني', ['أحمر', 'أزرق']],
    [['عصير برتقال ١ لتر', 'عصير برتقال ٢ لتر'], 'عصير برتقال', ['١ لتر', '٢ لتر']],
    // A name that is the whole of another's start keeps one word for its label.
    [['شاي', 'شاي أخضر'], 'شاي', ['شاي', 'شاي أخضر']],
    [['سكر', 'ملح'], 'سكر', ['سكر', 'ملح']],
  ])('names %j suggest the parent %s', (names, parent, labels) => {
    expect(suggestedNames(names)).toEqual({ parent, labels });
  });

  it.each<[string[], string | null]>([
    [['S', 'M'], null],
    [['S', ' '], BAD_LABELS],
    [['S', ' S '], BAD_LABELS],
  ])('labels %j', (labels, refusal) => expect(labelsRefusal(labels)).toBe(refusal));

  it('reads axis values split by either comma, trimmed and once each', () => {
    expect(axisValues(' XL، XXL ,XL,, 3XL')).toEqual(['XL', 'XXL', '3XL']);
  });

  it('a parent setting left unset follows the shop; without groups the sale mode is strict', () => {
    const shop = { ...DEFAULT_GROUP_SETTINGS, enable_product_groups: true, variant_allocation_strategy: 'nearest_expiry' };
    const parent = p(1, { is_variant_parent: true, variant_sale_mode: 'flexible', variant_allocation_strategy: null, variant_auto_correct: false, group_min_stock_alert: 4 });
    const on = effectiveGroupConfig(parent, shop);
    expect([on.variant_sale_mode, on.variant_allocation_strategy, on.variant_auto_correct, on.group_min_stock_alert]).toEqual(['flexible', 'nearest_expiry', false, '4']);
    expect(effectiveGroupConfig(parent, { ...shop, enable_product_groups: false }).variant_sale_mode).toBe('strict');
  });

  it('orders variants and patches only those whose place changed', () => {
    const parent = p(10, { is_variant_parent: true });
    const list = [p(3, { parent_product: 10, variant_sort_order: 2 }), p(2, { parent_product: 10, variant_sort_order: 1 }), p(4, { parent_product: 11 }), p(5, { parent_product: '10', variant_sort_order: 3 })];
    const ordered = variantsOf(parent, list);
    expect(ordered.map((v) => v.id)).toEqual([2, 3, 5]);
    expect(changedSortOrders([ordered[1], ordered[0], ordered[2]])).toEqual([{ id: 3, variant_sort_order: 1 }, { id: 2, variant_sort_order: 2 }]);
  });

  it.each<[string, number | null, boolean]>([['7', 2, false], ['', 2, true], ['7', 0, true], ['7', null, true], ['7', -1, true]])('moving to %s a quantity %s is refused: %s', (to, q, refused) => {
    expect(moveRefusal(to, q) !== null).toBe(refused);
  });
});
