import { code128, ean13CheckDigit, generateBarcode, isValidEan13 } from './barcodes';
import { TEXTS, belowCostQuestion, checkProductForm, emptyForm, formOf, newUnit, productPayload, typedUnitPrice, unitHint, withSuggestedPrices, withType } from './product-form-model';
import { filterProducts, groupedRows, sortByColumn, sortProducts } from './product-list-rules';
import { nextColumnSort } from '../../shared';
import { extraBarcodeIssue, withPrimaryBarcode } from './barcode-check';
import { categoryMedianMarkup, markupPercent, roundUpToStep, saleFromMarkup, suggestedUnitPrice, unitPriceChanged } from './product-prices';
import { readQuantityText } from './quantity-text';
import { consumedQuantity, lineUnitFactor, recipeLineCost } from './recipe';

describe('barcodes', () => {
  it.each([
    ['629104150021', 3],
    ['400638133393', 1],
    ['290000000001', 8],
    ['000000000000', 0],
  ])('EAN-13 check digit of %s is %i', (twelve, digit) => {
    expect(ean13CheckDigit(twelve)).toBe(digit);
  });

  it('generates 13 digits starting with 29 with a valid check digit, and skips codes in use', () => {
    const taken = new Set<string>();
    let r = 0;
    const first = generateBarcode((c) => taken.has(c), () => 1_766_790_123_456, () => (r++ === 0 ? 0.1234 : 0.5678))!;
    expect(first).toMatch(/^29123456123[0-9]{2}$/);
    expect(isValidEan13(first)).toBe(true);
    taken.add('2912345612340'.slice(0, 12) + ean13CheckDigit('291234561234'));
    r = 0;
    const second = generateBarcode((c) => taken.has(c), () => 1_766_790_123_456, () => (r++ === 0 ? 0.1234 : 0.5678))!;
    expect(second.slice(8, 12)).toBe('5678');
    expect(generateBarcode(() => true)).toBeNull();
  });

  it.each([
    ['1234', 'C', [105, 12, 34, 82, 106]],
    ['123', 'B', [104, 17, 18, 19, 8, 106]],
    ['AB-1', 'B', [104, 33, 34, 13, 17, 3, 106]],
  ] as const)('Code 128 of %s uses set %s', (text, set, values) => {
    expect(code128(text)).toEqual({ set, values });
  });

  it.each(['حليب', 'é12', ''])('%j cannot be drawn as Code 128', (text) => {
    expect(code128(text)).toBeNull();
  });
});

describe('recipe quantities and costs', () => {
  it.each([
    ['2', 2], ['0.25', 0.25], ['٠٫٥', 0.5], ['1 1/2', 1.5], ['١ ١/٢', 1.5], ['3/4', 0.75], ['1،5', 1.5],
    ['', null], ['1/0', null], ['-1', null], ['abc', null], ['1 /2', null],
  ])('%j reads as %s', (text, value) => {
    expect(readQuantityText(text)).toBe(value);
  });

  it.each([
    // cost 8.000 × 1.5 × 1 × 1.10 + 0.500, for a yield of 2
    [8000, { quantity: '1 1/2', waste_percentage: '10', additional_cost: '0' }, 1, 2, 500, 6850],
    [12_000, { quantity: '250', waste_percentage: '0', additional_cost: '0' }, lineUnitFactor('غرام', 'كيلو'), 1, 0, 3000],
    [24_000, { quantity: '1', waste_percentage: '0', additional_cost: '0' }, lineUnitFactor('كرتونة', 'حبة', [{ unit_name: 'كرتونة', conversion_factor: '12' }]), 4, 0, 72_000],
    [1000, { quantity: 'كثير', waste_percentage: '0', additional_cost: '0' }, 1, 1, 0, null],
  ])('line cost of %i', (cost, line, factor, made, extra, expected) => {
    expect(recipeLineCost(cost, line, factor, made, extra)).toBe(expected);
  });

  it('production consumes quantity × (1 + waste) × order ÷ yield at 4 decimals', () => {
    expect(consumedQuantity(0.333, 10, 7, 3)).toBe(0.8547);
  });
});

describe('prices at the shop decimals', () => {
  it.each([
    [13_500, 13_497, 3, true],
    [13_500, 13_497, 2, false],
    [13_500, 13_504, 2, false],
    [13_500, 13_510, 2, true],
    [13_000, 13_400, 0, false],
  ] as const)('suggestion %i, typed %i at %i decimals: changed %s', (suggestion, typed, decimals, changed) => {
    expect(unitPriceChanged(typed, suggestion, decimals)).toBe(changed);
  });

  it.each([
    [1_125, 12, 3, 13_500],
    [1_125, 12, 2, 13_500],
    [1_333, 3, 2, 4_000],
    [10_125, 2, 3, 20_250],
  ] as const)('unit price of base %i × %i at %i decimals', (base, factor, decimals, price) => {
    expect(suggestedUnitPrice(base, factor, decimals)).toBe(price);
  });

  it.each([
    [4_010, 500, 4_500], [4_500, 500, 4_500], [4_001, 250, 4_250], [10_100, 100, 10_100], [1, 50, 50], [3_000, 0, 3_000],
  ])('%i rounded up to a step of %i is %i', (price, step, result) => {
    expect(roundUpToStep(price, step)).toBe(result);
  });

  it('markup and the sale price a markup gives', () => {
    expect(markupPercent(12_500, 8_000)).toBe('56.3');
    expect(markupPercent(12_500, 0)).toBeNull();
    expect(saleFromMarkup(7_500, 25, 3)).toBe(9_375);
    expect(saleFromMarkup(7_500, 25, 2)).toBe(9_380);
  });

  it('a unit follows the base price until its price is typed, and keeps a price typed at the third decimal', () => {
    let v = newUnit({ ...emptyForm(), sale_price: '1.125', purchase_price: '0.800' }, { name: 'كرتونة', factor: 12 }, 3);
    expect([v.units[0].sale_price, v.units[0].purchase_price]).toEqual(['13.500', '9.600']);
    v = typedUnitPrice(v, 0, 'sale_price', '13.497', 3);
    v = withSuggestedPrices({ ...v, sale_price: '1.200', purchase_price: '0.900' }, 3);
    expect([v.units[0].sale_price, v.units[0].purchase_price]).toEqual(['13.497', '10.800']);
  });
});

describe('the product form', () => {
  it.each([
    ['2.5', 'معامل التحويل يجب أن يكون عدداً صحيحاً (عدد الحبّات في الوحدة)'],
    ['0', 'معامل التحويل في كل وحدة يجب أن يكون أكبر من صفر'],
    ['-3', 'معامل التحويل في كل وحدة يجب أن يكون أكبر من صفر'],
    ['x', 'معامل التحويل في كل وحدة يجب أن يكون أكبر من صفر'],
    ['12', null],
  ])('a unit factor of %s: %s', (factor, text) => {
    const v = { ...emptyForm(), product_name: 'عسل', units: [{ unit_name: 'علبة', conversion_factor: factor, barcode: '', purchase_price: '', sale_price: '', saleEdited: false, purchaseEdited: false, is_pos_selectable: true }] };
    expect(checkProductForm(v)).toBe(text);
  });

  it.each([
    ['purchase_price', '12O', 'الرجاء إدخال سعر شراء صحيح'],
    ['purchase_price', '-1', 'الرجاء إدخال سعر شراء صحيح'],
    ['purchase_price', '١٢٫٥', null],
    ['sale_price', 'abc', 'الرجاء إدخال سعر بيع صحيح'],
    ['unit purchase_price', '3x', 'الرجاء إدخال سعر شراء صحيح'],
    ['unit sale_price', '-2', 'الرجاء إدخال سعر بيع صحيح'],
    ['unit sale_price', '٤٠', null],
  ])('a %s of %j: %s', (field, text, refusal) => {
    const unit = { unit_name: 'علبة', conversion_factor: '12', barcode: '', purchase_price: '', sale_price: '', saleEdited: true, purchaseEdited: true, is_pos_selectable: true };
    const [, unitField] = field.split(' ') as [string, 'purchase_price' | 'sale_price' | undefined];
    const v = unitField
      ? { ...emptyForm(), product_name: 'عسل', units: [{ ...unit, [unitField]: text }] }
      : { ...emptyForm(), product_name: 'عسل', [field]: text };
    expect(checkProductForm(v)).toBe(refusal);
  });

  it('saves a name without the characters that turn its digits around', () => {
    const v = { ...emptyForm(), product_name: ' سامي \u202E0599123456\u202C \u202Dالمحل\u202C\u2067x\u2069 ', sale_price: '5' };
    expect(productPayload(v, false, 2)['product_name']).toBe('سامي 0599123456 المحلx');
  });

  it('types set their defaults; a blank unit name drops the unit; units and extra barcodes always go with an edit', () => {
    const weighed = withType(emptyForm(), 'weighted');
    expect([weighed.unit, weighed.is_weighted]).toEqual(['كيلو', true]);
    const back = withType(weighed, 'standard');
    expect([back.unit, back.is_weighted]).toEqual(['حبة', false]);
    expect(withType(emptyForm(), 'raw_material').is_pos_visible).toBe(false);
    expect(withType(emptyForm(), 'manufactured').recipe).toHaveLength(1);
    const v = { ...emptyForm(), product_name: 'عسل', sale_price: '10', units: [{ unit_name: ' ', conversion_factor: '0', barcode: '', purchase_price: '', sale_price: '', saleEdited: false, purchaseEdited: false, is_pos_selectable: true }] };
    expect(checkProductForm(v)).toBeNull();
    expect('units_data' in productPayload(v, false, 2)).toBe(false);
    expect(productPayload(v, true, 2)).toMatchObject({ units_data: [], additional_barcodes: [], sale_price: '10.00' });
    expect('recipe_items_data' in productPayload(v, true, 2)).toBe(false);
  });
});

describe('the catalogue list', () => {
  const rows = [
    { id: 1, product_name: 'شاي', created_at: '2026-12-01T10:00:00Z', updated_at: '2026-12-20T10:00:00Z', sale_price: '12.50', stock_quantity: 40, min_stock_alert: 50 },
    { id: 2, product_name: 'أرز', created_at: '2026-12-05T10:00:00Z', updated_at: '2026-12-06T10:00:00Z', sale_price: '18.00', stock_quantity: 0 },
    { id: 'offline-3', product_name: 'عسل', is_pending_sync: true, sale_price: '40.00', stock_quantity: 5 },
    { id: 4, product_name: 'بن', updated_at: '2026-12-25T10:00:00Z', sale_price: '18.00', stock_quantity: 3, track_stock: false },
  ];
  it.each([
    ['newest', ['offline-3', 2, 1, 4]],
    ['updated', ['offline-3', 4, 1, 2]],
    ['price_desc', ['offline-3', 2, 4, 1]],
    ['price_asc', [1, 2, 4, 'offline-3']],
    ['stock_asc', [2, 4, 'offline-3', 1]],
    ['name', [2, 4, 1, 'offline-3']],
  ] as const)('sort %s', (preset, ids) => {
    expect(sortProducts(rows, preset).map((p) => p.id)).toEqual(ids);
  });

  // The order the list had when every tie went through the collator (a stable sort), to compare with.
  const collatorOrder = <T extends { product_name: string; sale_price: string }>(list: readonly T[], preset: 'name' | 'price_desc') => {
    const collator = new Intl.Collator('ar');
    const key = (p: { sale_price: string }) => (preset === 'name' ? 0 : Math.round(Number(p.sale_price) * 1000));
    return [...list].sort((a, b) => key(b) - key(a) || collator.compare(a.product_name, b.product_name));
  };
  it.each([
    ['Arabic names whose code units sort as the collator does', ['حليب طازج 12', 'حليب طازج 2', 'لبن بلدي 3', 'أرز مصري 1', 'شاي أخضر 10', 'شاي 4', 'تونة', 'تونة']],
    ['alef forms and hamza, which the collator puts with the bare alef', ['إبريق', 'ارز', 'أرز', 'آس', 'ابن', 'أب', 'ؤلؤ', 'ءاء']],
    ['Latin case, accents and digits', ['b', 'B', 'a', 'A', 'é', 'e', 'f', '10', '9', 'Z']],
    ['ignorable marks, tatweel and the same name twice', ['شـاي', 'شاي', 'شَاي', 'شاي\u200c', 'شاي', '', ' ', 'شاي ', 'ﻻ', 'لا']],
  ])('names are in the collator\'s order, equal ones as given: %s', (_case, names) => {
    const list = names.map((product_name, i) => ({ id: i + 1, product_name, sale_price: String((i % 3) + 1) }));
    for (const preset of ['name', 'price_desc'] as const) {
      expect(sortProducts(list, preset).map((p) => p.id)).toEqual(collatorOrder(list, preset).map((p) => p.id));
    }
  });

  it('a large list of mixed names sorts as the collator sorts it, each preset with ties', () => {
    const pool = ['حليب', 'أرز', 'ارز', 'شـاي', 'شاي', 'Apple', 'apple', 'é', 'e', '', 'لبن 10', 'لبن 9', 'ﻻ', 'لا'];
    let seed = 7;
    const next = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    for (const mixed of [0, 1]) {
      const list = Array.from({ length: 3000 }, (_, i) => ({
        id: i + 1, product_name: mixed ? `${pool[next(pool.length)]} ${next(50)}` : `حليب ${next(400)}`, sale_price: String(next(4) + 1),
      }));
      for (const preset of ['name', 'price_desc'] as const) {
        expect(sortProducts(list, preset).map((p) => p.id)).toEqual(collatorOrder(list, preset).map((p) => p.id));
      }
    }
  });

  it.each([
    ['low', [1]], ['out', [2]], ['available', ['offline-3', 4]],
  ] as const)('stock %s', (stock, ids) => {
    expect(filterProducts(rows, { q: '', category: '', type: '', stock, flags: [], priceMin: '', priceMax: '', visible: '' }).map((p) => p.id)).toEqual(ids);
  });
});

describe('extra barcodes and the category\'s markup', () => {
  const form = { ...emptyForm(), barcode: '111', additional_barcodes: ['222'], units: [{ ...newUnit(emptyForm(), null, 2).units[0], unit_name: 'كرتونة', barcode: '333' }] };
  const catalogue = [{ id: 7, product_name: 'حليب', barcode: '444', sale_price: '5.00', additional_barcodes: ['555'] }];
  const served: Record<string, unknown> = { '666': { id: 9, product_name: 'لبنة', sale_price: '8.00' } };
  const lookup = async (code: string) => (served[code] as never) ?? null;

  it.each([
    ['111', 'هذا هو الباركود الأساسي للصنف نفسه.'],
    [' 222 ', 'الباركود مضاف من قبل.'],
    ['333', 'الباركود مستخدم في وحدة «كرتونة» لنفس الصنف.'],
    ['555', 'الباركود مستخدم بالفعل لصنف آخر «حليب» (5.00)'],
    ['666', 'الباركود مستخدم بالفعل لصنف آخر «لبنة» (8.00)'],
    ['777', null],
  ])('adding %j', async (code, text) => {
    expect((await extraBarcodeIssue(code, form, null, catalogue as never, lookup, 2))?.text ?? null).toBe(text);
  });

  it('an extra made primary puts the old primary first among the extras', () => {
    const v = { ...emptyForm(), barcode: '111', additional_barcodes: ['222', '333'] };
    expect(withPrimaryBarcode(v, 1)).toMatchObject({ barcode: '333', additional_barcodes: ['111', '222'] });
    expect(withPrimaryBarcode({ ...v, barcode: '' }, 0)).toMatchObject({ barcode: '222', additional_barcodes: ['333'] });
  });

  const p = (id: number, category: number | null, purchase_price: string, sale_price: string) => ({ id, category, purchase_price, sale_price });
  it.each([
    ['three others, odd count', [p(1, 5, '10', '12'), p(2, 5, '10', '15'), p(3, 5, '4', '5'), p(4, 6, '1', '9')], '5', null, '25.0'],
    ['four, the two middle ones averaged', [p(1, 5, '10', '12'), p(2, 5, '10', '15'), p(3, 5, '4', '5'), p(4, 5, '3', '4')], '5', null, '29.2'],
    ['the edited product and products missing a price do not count', [p(1, 5, '10', '12'), p(2, 5, '10', '15'), p(3, 5, '0', '5'), p(4, 5, '3', '4')], '5', '4', null],
    ['no category chosen', [p(1, 5, '10', '12'), p(2, 5, '10', '15'), p(3, 5, '4', '5')], '', null, null],
  ])('median markup: %s', (_label, list, category, exclude, expected) => {
    expect(categoryMedianMarkup(list, category, exclude)).toBe(expected);
  });
});

describe('column sorting and the grouped view', () => {
  const list = [
    { id: 1, product_name: 'لبن', barcode: '20', sale_price: '3.50', stock_quantity: 4, category_name: 'ألبان' },
    { id: 2, product_name: 'أرز', barcode: '3', sale_price: '12.00', stock_quantity: 9, category_name: '' },
    { id: 3, product_name: 'جبنة', barcode: '', sale_price: '3.50', stock_quantity: 0, category_name: 'ألبان' },
  ];
  const names = (rows: { product_name?: string }[]) => rows.map((r) => r.product_name);

  it.each([
    ['price', 'asc', ['جبنة', 'لبن', 'أرز']],
    ['price', 'desc', ['أرز', 'جبنة', 'لبن']],
    ['barcode', 'asc', ['أرز', 'لبن', 'جبنة']],
    ['barcode', 'desc', ['لبن', 'أرز', 'جبنة']],
    ['category', 'asc', ['جبنة', 'لبن', 'أرز']],
    ['stock', 'desc', ['أرز', 'لبن', 'جبنة']],
  ] as const)('by %s %s (ties by name, empty texts last)', (column, dir, expected) => {
    expect(names(sortByColumn(list as never, column, dir))).toEqual(expected);
  });

  it('a header click goes ascending, descending, then off; another column starts ascending', () => {
    const a = nextColumnSort(null, 'price');
    const b = nextColumnSort(a, 'price');
    expect([a, b, nextColumnSort(b, 'price'), nextColumnSort(b, 'stock')]).toEqual([
      { key: 'price', dir: 'asc' }, { key: 'price', dir: 'desc' }, null, { key: 'stock', dir: 'asc' },
    ]);
  });

  it('groups variants under their parent in their order, the parent holding their stock', () => {
    const rows = groupedRows([
      { id: 10, product_name: 'قميص', is_variant_parent: true, stock_quantity: 0 },
      { id: 1, product_name: 'سكر', stock_quantity: 5 },
      { id: 12, product_name: 'قميص كبير', parent_product: 10, variant_sort_order: 2, stock_quantity: 2.5 },
      { id: 11, product_name: 'قميص صغير', parent_product: 10, variant_sort_order: 1, stock_quantity: 3 },
      { id: 21, product_name: 'حذاء ٤٢', parent_product: 20, stock_quantity: 1 },
    ] as never);
    expect(rows.map((r) => [r.product_name, r.group_depth ?? null])).toEqual([
      ['قميص', 0], ['قميص صغير', 1], ['قميص كبير', 1], ['سكر', null], ['حذاء ٤٢', null],
    ]);
    expect(rows[0]['variants_stock_total']).toBe(5.5);
  });
});

describe('a sale price in another currency', () => {
  it('keeps the decimals of its currency both ways (a JOD price in a shop at 2 decimals)', () => {
    const v = formOf({ id: 1, product_name: 'عطر', sale_price: '10.125', purchase_price: '30.50', price_currency: 'JOD' } as never, 2, 3);
    expect([v.sale_price, v.purchase_price]).toEqual(['10.125', '30.50']);
    const body = productPayload({ ...v, price_currency: 'JOD' }, true, 2, 3);
    expect([body['sale_price'], body['purchase_price'], body['price_currency']]).toEqual(['10.125', '30.50', 'JOD']);
    expect(productPayload({ ...v, price_currency: '' }, true, 2)['sale_price']).toBe('10.13');
  });

  // A shop kept at 2 decimals selling in JOD (3 decimals), 1 JOD = 5.2 in the base currency.
  const jod = (sale: number) => Math.round(sale * 5.2);
  const carton = (over: Record<string, unknown> = {}) => newUnit({ ...emptyForm(), product_name: 'عطر', unit: 'حبة', sale_price: '0.375', purchase_price: '1.50', price_currency: 'JOD', ...over },
    { name: 'علبة', factor: 3 }, 2, 3);

  it('suggests unit prices at the decimals of their currency, and judges a typed one there', () => {
    const v = carton();
    expect([v.units[0].sale_price, v.units[0].purchase_price]).toEqual(['1.125', '4.50']);
    expect(typedUnitPrice(v, 0, 'sale_price', '1.125', 2, 3).units[0].saleEdited).toBe(false);
    expect(typedUnitPrice(v, 0, 'sale_price', '1.13', 2, 3).units[0].saleEdited).toBe(true);
    // Read back: the unit at 1.125 still follows the base price.
    const loaded = formOf({ id: 1, product_name: 'عطر', sale_price: '0.375', purchase_price: '1.50', price_currency: 'JOD',
      units: [{ id: 9, unit_name: 'علبة', conversion_factor: '3', sale_price: '1.125', purchase_price: '4.50' }] } as never, 2, 3);
    expect(loaded.units[0].saleEdited).toBe(false);
  });

  it.each<[string, Record<string, string>, { piece: number | null; markup: string | null; warning: string | null }]>([
    ['follows the base price', {}, { piece: 375, markup: '30.0', warning: null }],
    ['below its cost once in the base currency', { sale_price: '0.800' }, { piece: 267, markup: '-7.6', warning: TEXTS.unitBelowCost }],
    ['dearer than three pieces', { sale_price: '1.200' }, { piece: 400, markup: '38.7', warning: 'أغلى من شراء 3 حبة مفردة' }],
  ])('a unit that %s', (_, unit, expected) => {
    const v = carton();
    const typed = unit['sale_price'] ? typedUnitPrice(v, 0, 'sale_price', unit['sale_price'], 2, 3) : v;
    const h = unitHint(typed, 0, 3, jod);
    expect({ piece: h.piece, markup: h.markup, warning: h.warning }).toEqual(expected);
    expect(belowCostQuestion(typed, jod(375), jod) === TEXTS.belowCostUnits).toBe(expected.warning === TEXTS.unitBelowCost);
  });

  it('saves a unit price in the currency of the product, its cost in the base one', () => {
    const [unit] = productPayload(carton(), false, 2, 3)['units_data'] as Record<string, unknown>[];
    expect([unit['sale_price'], unit['purchase_price'], unit['price_currency']]).toEqual(['1.125', '4.50', 'JOD']);
  });

  it('is compared with the cost in the base currency', () => {
    const v = { ...emptyForm(), product_name: 'عطر', sale_price: '10.125', purchase_price: '30.00', price_currency: 'JOD' };
    // 10.125 JOD is about 52.65 in the base currency: not below a cost of 30.
    expect(belowCostQuestion(v, 52_650)).toBeNull();
    expect(belowCostQuestion(v, 20_000)).not.toBeNull();
    expect(belowCostQuestion(v, null)).toBeNull();
  });
});
