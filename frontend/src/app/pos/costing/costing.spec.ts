import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { belowCostBlockMessage, belowCostExplanation, belowCostLines, invoiceProfit, priceEditWarning } from './below-cost';
import { costText, layersToTexts, popLayers, quantityText, quoteLayers, readCostLayers } from './fifo';
import { costCartLines, costSaleLine } from './line-cost';

interface Scenario {
  name: string;
  layers: string[];
  base_qty: string;
  fallback?: string;
  fallbacks?: string[];
  error?: string;
  expected?: {
    unit_cost: string | null; total_cost: string | null; breakdown: Layer[]; remaining_layers: Layer[]; consumed_layers: Layer[];
    shortfall: string; used_fallback: boolean;
  };
}
interface Layer { q: string; c: string; est?: true }

// The native command's own cases; the page answers the same where the two
// rule sets agree. They differ on purpose in the estimated flags (the page
// keeps a layer's flag on its slices and marks a shortfall slice estimated),
// in "est" (any truthy value on the page), and the page has no error texts.
const scenarios: Scenario[] = JSON.parse(readFileSync(resolve('../core/tests/data/fifo_scenarios.json'), 'utf8'));
const plain = (layers: Layer[]) => layers.map(({ q, c }) => ({ q, c }));
const flagDiffers = new Set([
  'malformed layers are skipped; est must be the boolean true',
  'a touched estimated layer loses its flag; untouched ones keep it',
]);

describe('the page\'s FIFO against the native cases', () => {
  const cases = scenarios.filter((s) => !s.error).flatMap((s) =>
    s.layers.flatMap((layers) => (s.fallbacks ?? [s.fallback]).map((fallback) => ({ ...s, layersText: layers, fallbackText: fallback }))));

  it.each(cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const layers = readCostLayers(c.layersText);
    const qty = Number(c.base_qty);
    const fb = c.fallbackText === undefined || c.fallbackText.trim() === '' ? null : Number(c.fallbackText);
    const quote = quoteLayers(layers, qty, Number.isNaN(fb) ? null : fb);
    const pop = popLayers(layers, qty);
    const e = c.expected!;
    expect(quote ? costText(quote.unitCost) : null).toBe(e.unit_cost);
    expect(quote ? costText(quote.totalCost) : null).toBe(e.total_cost);
    expect(quote?.usedFallback ?? false).toBe(e.used_fallback);
    expect(quantityText(pop.shortfall)).toBe(e.shortfall);
    if (flagDiffers.has(c.name)) return;
    expect(layersToTexts(pop.remaining)).toEqual(e.remaining_layers);
    expect(plain(layersToTexts(pop.consumed))).toEqual(plain(e.consumed_layers));
    // A shortfall at the newest layer's cost stays a slice of its own here (it is estimated).
    if (!pop.shortfall || quote?.usedFallback) expect(plain(quote ? layersToTexts(quote.breakdown) : [])).toEqual(plain(e.breakdown));
  });

  it('keeps a layer\'s estimated flag on what is left and taken of it, and marks a shortfall estimated', () => {
    const layers = readCostLayers([{ q: 2, c: 10, est: 'yes' }, { q: 3, c: 12 }]);
    expect(layers[0].est).toBe(true);
    const pop = popLayers(layers, 1);
    expect(layersToTexts(pop.remaining)).toEqual([{ q: '1', c: '10.0000', est: true }, { q: '3', c: '12.0000' }]);
    expect(layersToTexts(pop.consumed)).toEqual([{ q: '1', c: '10.0000', est: true }]);
    const quote = quoteLayers(layers, 7)!;
    expect(layersToTexts(quote.breakdown)).toEqual([{ q: '2', c: '10.0000', est: true }, { q: '3', c: '12.0000' }, { q: '2', c: '12.0000', est: true }]);
    expect(costText(quote.unitCost)).toBe('11.4286');
  });

  it('caps 101 layers by merging the two oldest at their weighted cost', () => {
    const input = [{ q: 1, c: 1 }, { q: 2, c: 2 }, ...Array.from({ length: 99 }, (_, i) => ({ q: 1, c: i + 3 }))];
    const layers = readCostLayers(JSON.stringify(input));
    expect(layers).toHaveLength(100);
    expect(layersToTexts(layers)[0]).toEqual({ q: '3', c: '1.6667' });
  });
});

const tea: CatalogProduct = { id: 1, product_name: 'شاي', purchase_price: '8.00', cost_layers: [{ q: '3', c: '8.0000' }, { q: '10', c: '9.5000' }] };
const carton: CatalogProduct = {
  id: 2, product_name: 'قهوة', purchase_price: '15', average_cost: '16', units: [{ id: 9, unit_name: 'كرتونة', conversion_factor: 12, purchase_price: '170' }],
};
const products = new Map([tea, carton].map((p) => [String(p.id), p]));
const productOf = (id: string | number) => products.get(String(id));

describe('costing the cart\'s lines', () => {
  it('costs lines of one product in cart order, the second on what the first left', () => {
    const costs = costCartLines([{ product: 1, quantity: 2 }, { product: 2, quantity: 1 }, { product: 1, quantity: 2 }], productOf, 'fifo');
    expect(costs.map((c) => c && [c.unitCost, c.total, c.method])).toEqual([[8, 16, 'fifo'], [16, 16, 'weighted_average'], [8.75, 17.5, 'fifo']]);
    expect(costs[2]!.tiers.map((t) => [t.quantity, t.baseUnitCost])).toEqual([[1, 8], [1, 9.5]]);
    // The product's own layers are not touched.
    expect(tea['cost_layers']).toEqual([{ q: '3', c: '8.0000' }, { q: '10', c: '9.5000' }]);
  });

  it.each([
    ['average cost × factor for a unit', { product: 2, product_unit: 9, conversion_factor: 12, quantity: 2 }, 'fifo', [192, 384, 'weighted_average']],
    ['weighted average ignores the layers', { product: 1, quantity: 2 }, 'weighted_average', [8, 16, 'reference']],
    ['a quantity not above zero costs as one', { product: 1, quantity: 0 }, 'fifo', [8, 8, 'fifo']],
  ] as const)('%s', (_n, line, method, expected) => {
    const c = costSaleLine(productOf(line.product)!, line, method, readCostLayers(productOf(line.product)!['cost_layers']))!;
    expect([c.unitCost, c.total, c.method]).toEqual(expected);
  });

  it.each([
    ['a service costs nothing', { product_type: 'service', purchase_price: '5' }, 1, [0, 0, 'service']],
    ['a recipe without an average takes its effective cost', { cost_basis: 'recipe', effective_cost: '3.5' }, 2, [3.5, 7, 'reference']],
    ['no cost anywhere', {}, 1, null],
    ['layers short of the quantity: the rest at the newest layer, estimated', { cost_layers: [{ q: 1, c: 4 }] }, 3, [4, 12, 'fifo']],
  ] as const)('%s', (_n, fields, quantity, expected) => {
    const p: CatalogProduct = { id: 5, product_name: 'x', ...fields };
    const c = costSaleLine(p, { product: 5, quantity }, 'fifo', readCostLayers(p['cost_layers']));
    expect(c && [c.unitCost, c.total, c.method]).toEqual(expected);
  });
});

describe('below cost', () => {
  const lines = [
    { product: 1, product_name: 'شاي', quantity: 2, price: 7.999, total_price: 16, conversion_factor: 1 },
    { product: 1, product_name: 'شاي', quantity: 2, price: 8.7, total_price: 17.4, conversion_factor: 1 },
    { product: 3, product_name: 'بن', quantity: 3, price: 3, total_price: 9, conversion_factor: 1 },
  ];
  const beans: CatalogProduct = { id: 3, product_name: 'بن', cost_layers: [{ q: 1, c: 4 }] };
  const all = new Map([...products, ['3', beans]]);
  const costs = costCartLines(lines, (id) => all.get(String(id)), 'fifo');

  it('compares at cents: 7.999 is not under 8.00, 8.70 is under 8.75', () => {
    const below = belowCostLines(lines, costs);
    expect(below.map((b) => [b.index, b.estimated])).toEqual([[1, false], [2, true]]);
  });

  it('words the block with and without the right to see profit', () => {
    const blocking = belowCostLines(lines, costs).filter((b) => !b.estimated);
    expect(belowCostBlockMessage(blocking, 2, true)).toBe(
      'سعر البيع أقل من سعر التكلفة: «شاي» بـ8.70 والتكلفة 8.75 (أول 1 من شريحةٍ تربح، والباقي 1 بتكلفة 9.50 — هذه رفعت متوسط التكلفة). إعداد المحل يمنع ذلك — ارفع السعر (الأسطر الحمراء) ثم ادفع.');
    expect(belowCostBlockMessage(blocking, 2, false)).toBe('سعر البيع أقل من سعر التكلفة: «شاي». إعداد المحل يمنع ذلك — ارفع السعر (الأسطر الحمراء) ثم ادفع.');
  });

  it('counts three lines and the rest', () => {
    const four = Array.from({ length: 5 }, (_, i) => ({ ...belowCostLines(lines, costs)[0], name: `ص${i}` }));
    expect(belowCostBlockMessage(four, 2, false)).toBe('سعر البيع أقل من سعر التكلفة: «ص0»، «ص1»، «ص2» و2 غيرها. إعداد المحل يمنع ذلك — ارفع السعر (الأسطر الحمراء) ثم ادفع.');
  });

  it('explains an estimated part, and in base units for a packed line', () => {
    const est = belowCostLines(lines, costs)[1];
    expect(belowCostExplanation(est, 2, true)).toBe('الشرائح: 1 بتكلفة 4.00. 2 بلا تكلفةٍ مسجّلة على الرفّ، قُدّرت بـ4.00 — التقدير لا يمنع البيع.');
    expect(belowCostExplanation(est, 2, false)).toBe('جزءٌ من التكلفة تقديري — لا يمنع البيع.');
    expect(belowCostExplanation({ ...est, factor: 6 }, 2, true)).toContain('1 (بالوحدة الأساسية) بتكلفة 4.00');
  });

  it.each<[number, 'warn' | 'block', boolean, { title: string; detail: string } | null]>([
    [8.75, 'warn', true, null],
    [8.749, 'block', true, null],
    [8.7, 'warn', true, { title: 'سعر البيع أقل من سعر التكلفة — السعر 8.70 والتكلفة 8.75', detail: 'تأكد من هامش الربح' }],
    [0, 'block', false, { title: 'سعر البيع أقل من سعر التكلفة — «شاي»', detail: 'إعداد المحل يمنع البيع تحت التكلفة — ارفع السعر قبل الدفع' }],
  ])('a price typed at %s under "%s" (profit shown: %s) warns %j', (price, policy, profit, warning) => {
    expect(priceEditWarning({ product_name: 'شاي', price }, costs[1], policy, 2, profit)).toEqual(warning);
  });

  it('never warns on a line without a cost or a service', () => {
    expect(priceEditWarning({ product_name: 'خدمة', price: 0 }, null, 'block', 2, true)).toBeNull();
    expect(priceEditWarning({ product_name: 'خدمة', price: 0 }, { unitCost: 5, total: 5, method: 'service', tiers: [], estimatedQuantity: 0 }, 'block', 2, true)).toBeNull();
  });

  it('takes the profit of costed lines only', () => {
    expect(invoiceProfit([...lines, { product_name: 'بلا تكلفة', price: 5, quantity: 1, total_price: 5 } as never], [...costs, null])).toBeCloseTo(16 - 16 + 17.4 - 17.5 + 9 - 12, 6);
  });
});
