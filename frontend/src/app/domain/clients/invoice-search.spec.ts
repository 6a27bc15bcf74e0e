import { describe, expect, it } from 'vitest';
import { foldArabic, invoiceCountText, itemMatches, shownItems } from './invoice-search';

describe('searching a client\'s invoices by product', () => {
  it.each([
    ['أرز بسمتي', 'ارز بسمتي'], ['إبريق', 'ابريق'], ['آلة', 'اله'], ['مُعَلَّبَة', 'معلبه'], ['حلوى', 'حلوي'], ['ـكـعـك', 'كعك'], ['OIL زيت', 'oil زيت'],
  ])('folds %s to %s', (text, folded) => expect(foldArabic(text)).toBe(folded));

  it.each([
    [{ product_name: 'أرز بسمتي ٥ كغ' }, 'ارز', true],
    [{ product_name: 'علبة تونة' }, 'علبه', true],
    [{ product_name: 'شاي', barcode: '6251001' }, '2510', true],
    [{ product_name: 'شاي' }, 'سكر', false],
    [{ product_name: 'شاي' }, '  ', false],
  ])('%j matches %j: %s', (item, text, matches) => expect(itemMatches(item, text)).toBe(matches));

  const items = ['شاي', 'سكر', 'أرز', 'زيت', 'ملح', 'أرز مصري'].map((product_name) => ({ product_name }));
  it.each([
    ['four lines and the count of the rest', '', false, ['شاي', 'سكر', 'أرز', 'زيت'], 2],
    ['the matching lines first', 'ارز', false, ['أرز', 'أرز مصري', 'شاي', 'سكر'], 2],
    ['every line once expanded', 'ارز', true, ['أرز', 'أرز مصري', 'شاي', 'سكر', 'زيت', 'ملح'], 0],
  ])('shows %s', (_, text, expanded, names, hidden) => {
    const view = shownItems(items, text, expanded);
    expect(view.items.map((i) => i['product_name'])).toEqual(names);
    expect(view.hidden).toBe(hidden);
  });

  it.each([[1, 'فاتورة واحدة'], [2, 'فاتورتان'], [3, '3 فواتير'], [10, '10 فواتير'], [11, '11 فاتورة'], [0, '0 فاتورة']])('%i invoices read %s', (n, text) => {
    expect(invoiceCountText(n)).toBe(text);
  });
});
