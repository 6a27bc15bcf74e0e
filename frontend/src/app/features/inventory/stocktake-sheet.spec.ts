import { sheetFromDevice } from './stocktake-sheet';

type Row = Record<string, unknown>;

const product = (id: number, extra: Row = {}): Row => ({ id, product_name: `p${id}`, barcode: `62${id}`, unit: 'حبة', is_active: true, track_stock: true, stock_quantity: 9, ...extra });
const shirts = [
  product(11, { parent_product: 10, units: [{ unit_name: 'دزينة', conversion_factor: '12' }] }),
  product(1),
  product(10, { is_variant_parent: true, track_stock: false }),
  product(12, { parent_product: 10 }),
];
const stocks = [
  { product: 11, warehouse: 1, quantity: '2.5' }, { product: 12, warehouse: 1, quantity: '4' }, { product: 1, warehouse: 1, quantity: '7' },
  { product: 1, warehouse: 2, quantity: '100' },
];
const names = (rows: { product_name: string; is_group?: boolean; group?: unknown; current_quantity: string | null }[]) =>
  rows.map((l) => [l.product_name, l.is_group === true, l.group ?? null, l.current_quantity]);

describe('a stocktake sheet drawn on the device', () => {
  it('puts a group row with its variants\u2019 total before its first variant, each variant pointing to it', () => {
    const sheet = sheetFromDevice({ id: 'offline-1', warehouse: 1 }, shirts, stocks, true);
    expect(names(sheet.lines)).toEqual([['p10', true, null, '6.5'], ['p11', false, 10, '2.5'], ['p1', false, null, '7'], ['p12', false, 10, '4']]);
    expect(sheet.lines[1].unit_ladder).toEqual([{ unit_name: 'دزينة', factor: 12 }, { unit_name: 'حبة', factor: 1 }]);
    expect(sheet.lines.every((l) => l.counted_quantity === null && l.contributions.length === 0)).toBe(true);
  });

  it.each<[string, Row[], Row[], boolean, unknown[][]]>([
    ['a blind count hides the quantities, the group total too', shirts, stocks, false, [['p10', true, null, null], ['p11', false, 10, null], ['p1', false, null, null], ['p12', false, 10, null]]],
    ['without stock rows for the warehouse each product keeps its own balance', [product(1), product(2, { stock_quantity: '3.25' })], [{ product: 1, warehouse: 2, quantity: '100' }], true, [['p1', false, null, '9'], ['p2', false, null, '3.25']]],
    ['a product missing from the warehouse\u2019s rows holds none there', [product(1), product(2)], [{ product: 1, warehouse: 1, quantity: '5' }], true, [['p1', false, null, '5'], ['p2', false, null, '0']]],
    ['inactive, untracked, deleted products and services are not counted', [product(1, { is_active: false }), product(2, { track_stock: false }), product(3, { product_type: 'service' }), product(4, { is_deleted: 1 }), product(5)], [], true, [['p5', false, null, '9']]],
    ['a variant whose parent is gone is a line of its own', [product(11, { parent_product: 10 }), product(10, { is_variant_parent: true, is_active: false })], [], true, [['p11', false, null, '9']]],
  ])('%s', (_name, products, rows, seeSystem, expected) => {
    expect(names(sheetFromDevice({ id: 5, warehouse: 1 }, products, rows, seeSystem).lines)).toEqual(expected);
  });
});
