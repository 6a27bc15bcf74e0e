'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');

// The cost lots of a few demo products, oldest first, by the product's
// barcode: the documents that brought the stock in at their unit costs.
// What was sold is taken from the oldest lots, so the lots left add up to
// the product's stock, and the catalogue's `cost_layers` are those lots.
const SEED = {
  // Tea: an opening count and two purchases at rising costs.
  6251001: [
    { type: 'opening_stocktake', label: 'جرد افتتاحي', number: 'ST-0001', date: '2026-01-03', quantity: '10', unit_cost: '7.5000' },
    { type: 'purchase', label: 'مشتريات', number: 'PUR-0003', date: '2026-02-11', quantity: '20', unit_cost: '8.0000' },
    { type: 'purchase', label: 'مشتريات', number: 'PUR-0007', date: '2026-03-02', quantity: '10', unit_cost: '9.2000' },
  ],
  // Water: one bottle left from a cheap lot, then a dearer one. A pack of six
  // (8.00) bought first costs 1.00 + 5 × 1.40 = 8.00; after a single bottle
  // it costs 6 × 1.40 = 8.40, under its price.
  6290000009001: [
    { type: 'opening_stocktake', label: 'جرد افتتاحي', number: 'ST-0001', date: '2026-01-03', quantity: '1', unit_cost: '1.0000' },
    { type: 'purchase', label: 'مشتريات', number: 'PUR-0005', date: '2026-02-20', quantity: '199', unit_cost: '1.4000' },
  ],
};

const MICRO = 1_000_000;
const micro = (v) => Math.round(Number(v) * MICRO);
const qtyText = (m) => String(m / MICRO);

/** The product's lots with what is left of each after the sold quantity, or null when it has none. `costs` holds corrected unit costs by lot id. */
function lotsOf(product, stock, costs = new Map()) {
  const seeded = SEED[product.barcode];
  if (!seeded) return null;
  const base = 5000 + Object.keys(SEED).indexOf(String(product.barcode)) * 10;
  const total = seeded.reduce((s, l) => s + micro(l.quantity), 0);
  let sold = Math.max(0, total - micro(stock));
  return seeded.map((l, i) => {
    const taken = Math.min(sold, micro(l.quantity));
    sold -= taken;
    return {
      id: base + i, product: product.id, movement_type: l.type, movement_type_label: l.label, source_number: l.number, date: l.date,
      original_quantity: l.quantity, quantity: qtyText(micro(l.quantity) - taken), unit_cost: costs.get(base + i) ?? l.unit_cost,
      is_opening_stocktake: l.type === 'opening_stocktake',
    };
  }).filter((l) => micro(l.quantity) > 0);
}

/** The layers a product row carries: its lots left, else its own field. */
function costLayersOf(product, stock, costs) {
  const lots = lotsOf(product, stock, costs);
  return lots ? lots.map((l) => ({ q: l.quantity, c: l.unit_cost })) : product.cost_layers;
}

// Corrected unit costs by lot id, kept with the shop's documents.
const correctedCosts = (ctx) => (storeOf(ctx).lotCosts ??= new Map());

function costLots(ctx) {
  ctx.user();
  const id = ctx.url.searchParams.get('product');
  if (id === null || id.trim() === '') throw new HttpError(400, { product: ['هذا الحقل مطلوب.'] });
  const store = storeOf(ctx);
  const product = store.find('products', id.trim());
  if (!product) throw new HttpError(404, { detail: 'Not found.' });
  const { stock } = store.balances();
  return { body: lotsOf(product, stock[String(product.id)] ?? 0, correctedCosts(ctx)) ?? [] };
}

/**
 * A new unit cost for an opening stocktake's lot. The reply's
 * `sold_cost_correction` is what the part already sold cost too much
 * (positive) or too little (negative).
 */
function revalueCost(ctx) {
  ctx.user();
  const id = Number(ctx.params[0]);
  const cost = Number(ctx.body?.unit_cost);
  if (!/^\d+(\.\d+)?$/.test(String(ctx.body?.unit_cost ?? '')) || !(cost > 0)) throw new HttpError(400, { unit_cost: ['أدخل تكلفة صحيحة أكبر من صفر.'] });
  const store = storeOf(ctx);
  const { stock } = store.balances();
  for (const product of store.list('products')) {
    const lot = (lotsOf(product, stock[String(product.id)] ?? 0, correctedCosts(ctx)) ?? []).find((l) => l.id === id);
    if (!lot) continue;
    if (!lot.is_opening_stocktake) throw new HttpError(400, { error: 'تُصحَّح تكلفة الجرد الافتتاحي وحده.' });
    const sold = micro(lot.original_quantity) - micro(lot.quantity);
    const correction = Math.round((sold * (Number(lot.unit_cost) - cost)) / MICRO * 100) / 100;
    correctedCosts(ctx).set(id, cost.toFixed(4));
    return { body: { id, unit_cost: cost.toFixed(4), sold_cost_correction: correction.toFixed(2) } };
  }
  throw new HttpError(404, { detail: 'Not found.' });
}

module.exports = [
  ['GET', 'movements/cost-lots/', costLots],
  ['GET', 'inventory/movements/cost-lots/', costLots],
  ['POST', /^inventory\/movements\/(\d+)\/revalue-cost\/$/, revalueCost],
];
module.exports.costLayersOf = costLayersOf;
