import { todayIn } from '../../core/regional/date-format';
import { CatalogProduct } from './catalog-product';
import { gs1Date, parseGs1 } from './gs1';
import { ProductLookupIndex } from './product-lookup-index';
import { parseScaleBarcode } from './scale-label';

const GS = '\u001d';

function catalogue(): CatalogProduct[] {
  return [
    { id: 1, product_name: 'حليب طازج', barcode: '123', sale_price: '4.00', stock_quantity: 10 },
    { id: 2, product_name: 'قهوة عربية', barcode: '000456', sale_price: '20.00', additional_barcodes: ['8801', { barcode: '008802' }] },
    { id: 3, product_name: 'تماتم بلدي', barcode: '789', sale_price: '3.00', is_weighted: true, scale_item_code: '00042' },
    { id: 4, product_name: 'ماء معدني', barcode: '5000', sale_price: '1.50',
      units: [{ id: 40, unit_name: 'كرتونة', barcode: '75000', conversion_factor: '12', sale_price: '15.00' }] },
    { id: 5, product_name: 'دواء مسكن', barcode: '06291234567890', sale_price: '9.00' },
    { id: 6, product_name: 'جبنة بيضاء', barcode: '12345', sale_price: '25.00', is_weighted: true },
    { id: 7, product_name: 'حليب قديم', barcode: '999', is_active: false },
    { id: 8, product_name: 'قميص', barcode: '321', is_variant_parent: true },
    { id: 9, product_name: 'نسخة', barcode: '123', sale_price: '1.00' },
    { id: 10, product_name: 'صنف مخفي', barcode: '7777', sku: 'SKU-9', sale_price: '2.00' },
  ];
}

function index(products = catalogue()): ProductLookupIndex {
  const i = new ProductLookupIndex();
  i.setProducts(products);
  return i;
}

describe('parseGs1', () => {
  it.each([
    ['(01)06291234567890(17)260315(10)LOT7', { gtin: '06291234567890', expiry: '2026-03-15', batch: 'LOT7' }],
    [`0106291234567890172603151012AB${GS}21SER9`, { gtin: '06291234567890', expiry: '2026-03-15', batch: '12AB', serial: 'SER9' }],
    [']d20106291234567890', { gtin: '06291234567890' }],
    ['010629123456789017240200', { gtin: '06291234567890', expiry: '2024-02-29' }],
    ['010629123456789017250200', { gtin: '06291234567890', expiry: '2025-02-28' }],
    ['010629123456789017261300', { gtin: '06291234567890' }],
    ['010629123456789017260231', { gtin: '06291234567890' }],
    ['0106291234567890' + '10' + 'A'.repeat(30), { gtin: '06291234567890', batch: 'A'.repeat(20) }],
    ['0106291234567890' + '99XYZ' + '17260101', { gtin: '06291234567890' }],
    ['(17)260315(10)LOT7', null],
    ['0112345', null],
    ['01062912345678', null],
    ['(01)0629123456789X', null],
    ['6291234567890', null],
    ['', null],
  ])('%s', (code, expected) => {
    expect(parseGs1(code)).toEqual(expected);
  });

  it.each([
    ['240200', '2024-02-29'],
    ['231200', '2023-12-31'],
    ['240431', null],
    ['240001', null],
    ['24021', null],
  ])('gs1Date(%s) = %s', (v, out) => expect(gs1Date(v)).toBe(out));
});

describe('parseScaleBarcode', () => {
  it.each([
    ['2012345001508', 100, { prefix: '20', itemCode: '12345', kind: 'weight', value: '0.150' }],
    ['2312345012507', 100, { prefix: '23', itemCode: '12345', kind: 'price', value: '12.50' }],
    ['2312345012507', 1000, { prefix: '23', itemCode: '12345', kind: 'price', value: '1.250' }],
    ['2100042999990', 100, { prefix: '21', itemCode: '42', kind: 'price', value: '999.99' }],
    ['9900000012345', 100, { prefix: '99', itemCode: '0', kind: 'weight', value: '1.234' }],
    ['2200042100000', 100, { prefix: '22', itemCode: '42', kind: 'weight', value: '10.000' }],
    ['201234500150', 100, null],
    ['20123450015088', 100, null],
    ['2512345001508', 100, null],
    ['20123A5001508', 100, null],
  ])('%s (divisor %i)', (code, divisor, expected) => {
    expect(parseScaleBarcode(code as string, divisor as number)).toEqual(expected);
  });
});

describe('ProductLookupIndex.findByCode', () => {
  const today = '2026-03-10';
  it.each([
    ['123', 'barcode', 1],
    [' 123 ', 'barcode', 1],
    ['000123', 'barcode', 1],
    ['456', 'barcode', 2],
    ['000456', 'barcode', 2],
    ['8801', 'barcode', 2],
    ['8802', 'barcode', 2],
    ['75000', 'barcode', 4],
    ['6291234567890', 'barcode', 5],
    ['(01)06291234567890(17)270101', 'gs1', 5],
    ['(01)06291234567890(17)260310', 'expired', 5],
    ['(01)06291234567890(17)260300', 'gs1', 5],
    ['(01)00000000000999(17)200101', 'expired', null],
    ['(01)00000000001111', null, null],
    ['2000042001508', 'scale', 3],
    ['2112345012507', 'scale', 6],
    ['999', null, null],
    ['321', null, null],
    ['   ', null, null],
    ['9'.repeat(10_000), null, null],
    ['٠٠٠١٢٣', 'barcode', 1],
  ])('%s -> %s %s', (code, kind, id) => {
    const found = index().findByCode(code as string, today);
    expect(found?.kind ?? null).toBe(kind);
    expect(found?.product?.id ?? null).toBe(id);
  });

  it('tells a unit barcode from the product barcode', () => {
    const i = index();
    expect(i.lookupBarcode('75000')).toMatchObject({ matchKind: 'unit_barcode', unit: { id: 40 } });
    expect(i.lookupBarcode('5000')).toMatchObject({ matchKind: 'barcode', unit: null });
  });

  it('hands the scale label and the GS1 fields to the till', () => {
    const i = index();
    expect(i.findByCode('2000042001508', today)).toMatchObject({ kind: 'scale', label: { kind: 'weight', value: '0.150' } });
    expect(i.findByCode(`0106291234567890172701011012AB${GS}21S1`, today)).toMatchObject({
      kind: 'gs1', gs1: { gtin: '06291234567890', expiry: '2027-01-01', batch: '12AB', serial: 'S1' },
    });
  });

  it('keeps a code for the first product that claims it, and gives it to the next one when that product goes', () => {
    const i = index();
    expect(i.lookupBarcode('123')?.product.id).toBe(1);
    i.removeProduct(1);
    expect(i.lookupBarcode('123')?.product.id).toBe(9);
  });

  it('reads price labels at the shop divisor', () => {
    const i = index();
    i.scalePriceDivisor = 1000;
    expect(i.findByCode('2112345012507', today)).toMatchObject({ kind: 'scale', label: { value: '1.250' } });
  });

  it('judges expiry by the shop day, not the UTC day', () => {
    // 23:30 UTC on 1 March 2026 is already 01:30 on 2 March in Hebron.
    const instant = Date.UTC(2026, 2, 1, 23, 30);
    const code = '(01)06291234567890(17)260302';
    expect(index().findByCode(code, todayIn('Asia/Hebron', instant))?.kind).toBe('expired');
    expect(index().findByCode(code, todayIn('UTC', instant))?.kind).toBe('gs1');
  });
});

describe('ProductLookupIndex.search', () => {
  const ids = (list: CatalogProduct[]) => list.map((p) => p.id);

  it.each([
    ['الحليب', 1],
    ['حليب', 1],
    ['قهوه', 2],
    ['القهوة', 2],
    ['طماطم', 3],
    ['ماء', 4],
    ['كرتونة', 4],
    ['sku-9', 10],
    ['حلیب', 1],
    ['جبنه بيضا', 6],
  ])('%s finds product %i first', (query, id) => {
    expect(index().search(query)[0]?.id).toBe(id);
  });

  it('scores a barcode without its leading zeros at 2900 and an exact one at 3000', () => {
    const i = index();
    expect(i.searchScored('00123')[0]).toMatchObject({ score: 2900, product: { id: 1 } });
    expect(i.searchScored('123')[0]).toMatchObject({ score: 3000, product: { id: 1 } });
    expect(i.searchScored('8801')[0]).toMatchObject({ score: 2850, product: { id: 2 } });
    expect(i.searchScored('75000')[0]).toMatchObject({ score: 2750, product: { id: 4 } });
  });

  it('finds nothing for diacritics, emoji or punctuation alone', () => {
    const i = index();
    for (const q of ['\u064e\u0650', '🍎', '---', '؟؟']) expect(i.search(q)).toEqual([]);
  });

  it('orders by score, then by the chosen sort', () => {
    const products: CatalogProduct[] = [
      { id: 'a', product_name: 'عصير تفاح', sale_price: '9' },
      { id: 'b', product_name: 'عصير برتقال', sale_price: '5' },
      { id: 'c', product_name: 'عصير', sale_price: '7' },
    ];
    const i = index(products);
    expect(ids(i.search('عصير'))).toEqual(['c', 'a', 'b']);
    expect(ids(i.search('', 50, { sortOrder: 'price-asc' }))).toEqual(['b', 'c', 'a']);
    expect(ids(i.search('', 50, { sortOrder: 'price-desc' }))).toEqual(['a', 'c', 'b']);
    expect(ids(i.search('', 50, { sortOrder: 'name' }))).toEqual(['c', 'b', 'a']);
    // Equal names of equal length: the sort decides.
    const twins = index([{ id: 'x', product_name: 'شاي', sale_price: '8' }, { id: 'y', product_name: 'شاى', sale_price: '3' }]);
    expect(ids(twins.search('شاي', 50, { sortOrder: 'price-asc' }))).toEqual(['y', 'x']);
  });

  it('favours favourites and products in stock among equals', () => {
    const i = index([{ id: 1, product_name: 'خبز' }, { id: 2, product_name: 'خبز' }, { id: 3, product_name: 'خبز', stock_quantity: 5 }]);
    expect(ids(i.search('خبز'))).toEqual([3, 1, 2]);
    expect(ids(i.search('خبز', 50, { favoriteIds: ['2'] }))).toEqual([2, 3, 1]);
  });

  it('filters by category, type, favourites and activity', () => {
    const products: CatalogProduct[] = [
      { id: 1, product_name: 'أ', category: 5, product_type: 'service' },
      { id: 2, product_name: 'ب', category_id: '5', is_weighted: true },
      { id: 3, product_name: 'ج', is_active: false },
      { id: 4, product_name: 'د', is_variant_parent: true },
    ];
    const i = index(products);
    expect(ids(i.search('', 50, { categoryFilter: '5' }))).toEqual([1, 2]);
    expect(ids(i.search('', 50, { categoryFilter: 'type:service' }))).toEqual([1]);
    expect(ids(i.search('', 50, { categoryFilter: 'type:weighted' }))).toEqual([2]);
    expect(ids(i.search('', 50, { categoryFilter: 'inactive' }))).toEqual([3]);
    expect(ids(i.search('', 50))).toEqual([1, 2, 4]);
    expect(ids(i.search('', 50, { sellableOnly: true }))).toEqual([1, 2]);
    expect(ids(i.search('', 50, { categoryFilter: 'favorites', favoriteIds: ['4', '1'], favoriteOrderMap: { 4: 1 } }))).toEqual([4, 1]);
  });

  it('keeps the fuzzy pass off when asked', () => {
    expect(index().search('طماطم', 50, { fuzzy: false })).toEqual([]);
  });
});

describe('ProductLookupIndex patches', () => {
  it('patches a stock change without touching the code maps', () => {
    const i = index();
    i.lookupBarcode('123');
    const revision = i.revision;
    i.patchProduct({ ...catalogue()[0], stock_quantity: 3 });
    expect(i.revision).toBe(revision);
    expect(i.getById(1)?.stock_quantity).toBe(3);
  });

  it('re-registers a renamed or re-coded product', () => {
    const i = index();
    i.patchProduct({ ...catalogue()[0], product_name: 'لبن رائب', barcode: '4444' });
    expect(i.search('حليب').map((p) => p.id)).not.toContain(1);
    expect(i.search('رائب')[0]?.id).toBe(1);
    expect(i.lookupBarcode('4444')?.product.id).toBe(1);
    expect(i.lookupBarcode('123')?.product.id).toBe(9);
  });

  it('adds unknown products, removes by id and moves the last entry into the gap', () => {
    const i = index([{ id: 1, product_name: 'أ' }, { id: 2, product_name: 'ب' }, { id: 3, product_name: 'ج' }]);
    i.patchProduct({ id: 4, product_name: 'د', barcode: '44' });
    expect(i.lookupBarcode('44')?.product.id).toBe(4);
    i.removeProduct(1);
    expect(i.getProducts().map((p) => p.id)).toEqual([4, 2, 3]);
    expect(i.getById(1)).toBeUndefined();
  });

  it('a product without an id still gets an entry', () => {
    const i = index([{ product_name: 'بلا رقم', barcode: '55' }]);
    expect(i.lookupBarcode('55')?.product.product_name).toBe('بلا رقم');
  });
});
