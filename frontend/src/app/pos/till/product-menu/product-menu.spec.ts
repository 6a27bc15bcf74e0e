import { describe, expect, it } from 'vitest';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import { MENU_WIDTH, placeMenu, productMenuEntries, readMenuQuantity } from './product-menu-rules';

describe('the product menu', () => {
  const view = { width: 1366, height: 900 };
  it.each([
    ['left of the pointer', 900, 200, 300, { left: 900 - MENU_WIDTH, top: 200 }],
    ['near the left edge: kept 8 px inside', 100, 200, 300, { left: 8, top: 200 }],
    ['near the bottom: above the pointer', 900, 800, 300, { left: 900 - MENU_WIDTH, top: 500 }],
    ['taller than the room above and below: 8 px from the top', 900, 200, 1000, { left: 900 - MENU_WIDTH, top: 8 }],
    ['past the right edge', 2000, 10, 100, { left: 1366 - MENU_WIDTH - 8, top: 10 }],
  ])('%s', (_what, x, y, height, place) => {
    expect(placeMenu(x, y, height, view)).toEqual(place);
  });

  const all = (p: CatalogProduct, perms: string[] = [], favorite = false) =>
    productMenuEntries(p, { can: (x) => perms.includes(x), favorite }).map((e) => e.label);
  it.each<[string, CatalogProduct, string[], boolean, string[]]>([
    ['a plain product for a cashier', { id: 1, barcode: '' }, [], false, ['إضافة بكمية…', 'إضافة للمفضّلة']],
    ['with units, a barcode and the edit right', { id: 1, barcode: '6251001', units: [{ id: 5 }] as CatalogProduct['units'] }, ['products.edit'], true,
      ['إضافة بكمية…', 'إضافة بوحدة أخرى', 'تغيير سعر البيع', 'تعديل الصنف (في صفحة جديدة)', 'إخفاء من نقطة البيع', 'إزالة من المفضّلة', 'نسخ الباركود']],
    ['a variant parent: no quantity, no price', { id: 1, is_variant_parent: true }, ['products.edit'], false,
      ['تعديل الصنف (في صفحة جديدة)', 'إخفاء من نقطة البيع', 'إضافة للمفضّلة']],
    ['a weighed product, hidden from the till', { id: 1, is_weighted: true, is_pos_visible: false }, ['products.edit'], false,
      ['تغيير سعر البيع', 'تعديل الصنف (في صفحة جديدة)', 'إظهار في نقطة البيع', 'إضافة للمفضّلة']],
  ])('%s', (_what, p, perms, favorite, labels) => {
    expect(all(p, perms, favorite)).toEqual(labels);
  });

  it.each<[string, CatalogProduct, string[], boolean, boolean]>([
    ['a stocked product for one who adjusts', { id: 1 }, ['inventory.adjust'], true, true],
    ['for one who commits stocktakes', { id: 1 }, ['inventory.stocktake_commit'], true, true],
    ['without either right', { id: 1 }, ['products.edit'], true, false],
    ['with the inventory off', { id: 1 }, ['inventory.adjust'], false, false],
    ['a product that keeps no stock', { id: 1, track_stock: false }, ['inventory.adjust'], true, false],
    ['a service', { id: 1, product_type: 'service' }, ['inventory.adjust'], true, false],
    ['a variant parent', { id: 1, is_variant_parent: true }, ['inventory.adjust'], true, false],
  ])('the quick count: %s', (_what, p, perms, inventoryOn, offered) => {
    const labels = productMenuEntries(p, { can: (x) => perms.includes(x), favorite: false, inventoryOn }).map((e) => e.label);
    expect(labels.includes('جرد الصنف (عدّ ما على الرفّ)')).toBe(offered);
    // Right after the sale entries.
    if (offered) expect(labels.indexOf('جرد الصنف (عدّ ما على الرفّ)')).toBe(1);
  });

  it.each([
    ['2,5', 2.5], ['٣', 3], [' 1 ', 1], ['0', null], ['-1', null], ['abc', null], ['', null], ['1.2.3', null],
  ])('reads the quantity "%s"', (text, value) => {
    expect(readMenuQuantity(text)).toBe(value);
  });
});
