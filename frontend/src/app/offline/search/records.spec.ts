import { describe, expect, it } from 'vitest';
import { offlineProductRecord, productRecord } from './records';

describe('a product record read from the device', () => {
  it.each([
    {
      name: 'the server object overlaid by the mirror row, its fields in their order, then the record\'s own',
      row: { id: 7, product_name: 'حليب طازج', sale_price: '2.50', is_active: 0, note: 'من المرآة' },
      cached: { id: 7, name: 'قديم', price: '2.00', stock: '12', raw: { id: 7, product_name: 'قديم', barcode: '622', sale_price: '2.00', category: 3, additional_barcodes: '["1","2"]', units: [{ id: 1 }] } },
      units: null,
      category: 'ألبان',
      expected: {
        id: '7', product_name: 'حليب طازج', barcode: '622', sale_price: '2.50', category: '3', additional_barcodes: ['1', '2'], units: [{ id: 1 }], is_active: false, note: 'من المرآة',
        purchase_price: 0, unit: 'قطعة', category_name: 'ألبان', is_pos_visible: true, track_stock: true, is_variant_parent: false,
        variant_attributes: null, variant_axes: null, group_config: null, stock_quantity: 12,
      },
      keys: ['id', 'product_name', 'barcode', 'sale_price', 'category', 'additional_barcodes', 'units', 'is_active', 'note', 'purchase_price', 'unit', 'category_name',
        'is_pos_visible', 'track_stock', 'is_variant_parent', 'variant_attributes', 'variant_axes', 'group_config', 'stock_quantity'],
    },
    {
      name: 'a mirror row alone, its units given',
      row: { id: '9', product_name: 'شاي', stock_quantity: '4.5', category: null, variant_axes: '{"لون":["أحمر"]}' },
      cached: null,
      units: [{ id: 2, product: '9' }],
      category: null,
      expected: {
        id: '9', product_name: 'شاي', stock_quantity: 4.5, category: null, variant_axes: { لون: ['أحمر'] }, barcode: null, sale_price: 0, purchase_price: 0, unit: 'قطعة',
        category_name: null, is_active: true, is_pos_visible: true, track_stock: true, is_variant_parent: false, variant_attributes: null, group_config: null,
        additional_barcodes: null, units: [{ id: 2, product: '9' }],
      },
      keys: ['id', 'product_name', 'stock_quantity', 'category', 'variant_axes', 'barcode', 'sale_price', 'purchase_price', 'unit', 'category_name', 'is_active',
        'is_pos_visible', 'track_stock', 'is_variant_parent', 'variant_attributes', 'group_config', 'additional_barcodes', 'units'],
    },
  ])('$name', ({ row, cached, units, category, expected, keys }) => {
    const record = productRecord(row, cached, units, category);
    expect(record).toEqual(expected);
    expect(Object.keys(record)).toEqual(keys);
  });

  it('leaves the row and the cached document it reads as they were', () => {
    const row = { id: 1, product_name: 'أرز', is_active: '1' };
    const cached = { id: 1, raw: { id: 1, product_name: 'رز', barcode: '5' } };
    const before = structuredClone({ row, cached });
    const record = productRecord(row, cached);
    expect({ row, cached }).toEqual(before);
    expect(record).not.toBe(row);
    expect(record).not.toBe(cached.raw);
  });

  it('keeps a "__proto__" member of a row as data, never as the record\'s prototype', () => {
    const row = JSON.parse('{"id": 3, "product_name": "ملح", "__proto__": {"sale_price": "99"}}') as Record<string, unknown>;
    const cached = { id: 3, raw: JSON.parse('{"id": 3, "__proto__": {"barcode": "666"}}') };
    for (const [r, c] of [[row, null], [{ id: 3 }, cached], [row, cached]] as const) {
      const record = productRecord(r, c);
      expect(Object.getPrototypeOf(record)).toBe(Object.prototype);
      expect(Object.hasOwn(record, '__proto__')).toBe(true);
      expect([record['sale_price'], record['barcode']]).toEqual([0, null]);
    }
  });

  it('makes a product created on this device from its document', () => {
    expect(offlineProductRecord({ id: 'offline-1', name: 'خبز', price: '1.5', stock: 3, is_variant_parent: false })).toMatchObject({
      id: 'offline-1', product_name: 'خبز', sale_price: '1.5', stock_quantity: 3, track_stock: true, is_active: true, unit: 'قطعة',
    });
  });
});
