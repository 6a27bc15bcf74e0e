import { fromNumber, moneyToNumber } from '../../core/money';
import { CatalogProduct, ProductUnit, productUnits } from '../../domain/catalog/catalog-product';
import { CostLayer, popLayers, quoteLayers, readCostLayers, round6 } from './fifo';

export type CostingMethod = 'fifo' | 'weighted_average';

/** One slice of a line's cost. */
export interface CostTier {
  /** Base quantity. */
  quantity: number;
  baseUnitCost: number;
  /** Cost of one sale unit at this slice. */
  unitCost: number;
  total: number;
  estimated: boolean;
}

export interface LineCost {
  /** Cost of one sale unit. */
  unitCost: number;
  total: number;
  method: 'fifo' | 'weighted_average' | 'reference' | 'service';
  tiers: CostTier[];
  /** Base quantity whose cost is an estimate (no layer recorded it). */
  estimatedQuantity: number;
}

export interface CostedLine {
  product?: string | number;
  product_unit?: string | number;
  conversion_factor?: number;
  quantity: number;
}

const money = (x: number) => moneyToNumber(fromNumber(x));
const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number.parseFloat(String(v ?? ''));
  return Number.isFinite(n) ? n : 0;
};

function unitOf(product: CatalogProduct, id: string | number | undefined): ProductUnit | null {
  if (id === undefined || id === null) return null;
  return productUnits(product).find((u) => String(u.id) === String(id)) ?? null;
}

/** The base average cost, or for a recipe without one its effective cost. */
function averageCost(product: CatalogProduct): number {
  const avg = num(product['average_cost']);
  if (avg > 0) return avg;
  return product['cost_basis'] === 'recipe' ? num(product['effective_cost']) : 0;
}

/**
 * Costs one sale line. Under FIFO with layers the line pops its base
 * quantity from `layers`, which then hold what it left for the next line of
 * the same product.
 */
export function costSaleLine(product: CatalogProduct, line: CostedLine, method: CostingMethod, layers: CostLayer[] | null): LineCost | null {
  const quantity = line.quantity > 0 ? line.quantity : 1;
  const factor = num(line.conversion_factor) > 0 ? num(line.conversion_factor) : 1;
  if (product.product_type === 'service') return line.quantity > 0 ? { unitCost: 0, total: 0, method: 'service', tiers: [], estimatedQuantity: 0 } : null;
  const unit = unitOf(product, line.product_unit);
  const avg = averageCost(product);
  const unitPurchase = num(unit?.['purchase_price']);
  const basePurchase = num(product['purchase_price']);
  const fallback = avg > 0 ? avg : unitPurchase > 0 ? unitPurchase / factor : basePurchase > 0 ? basePurchase : null;

  if (method === 'fifo' && layers && layers.length) {
    const base = quantity * factor;
    const quote = quoteLayers(layers, base, fallback);
    const left = popLayers(layers, base).remaining;
    layers.splice(0, layers.length, ...left);
    if (quote) {
      const tiers = quote.breakdown.map((s) => ({
        quantity: s.q, baseUnitCost: s.c, unitCost: money(s.c * factor), total: money(s.q * s.c), estimated: s.est,
      }));
      return {
        unitCost: money(quote.totalCost / quantity), total: money(quote.totalCost), method: 'fifo', tiers,
        estimatedQuantity: round6(tiers.filter((t) => t.estimated).reduce((s, t) => s + t.quantity, 0)),
      };
    }
  }
  if (avg > 0) {
    const unitCost = money(avg * factor);
    const basis = product['cost_basis'];
    return { unitCost, total: money(unitCost * quantity), method: basis === 'recipe' || basis === 'reference_price' ? 'reference' : 'weighted_average', tiers: [], estimatedQuantity: 0 };
  }
  if (unitPurchase > 0) return { unitCost: unitPurchase, total: money(unitPurchase * quantity), method: 'reference', tiers: [], estimatedQuantity: 0 };
  if (basePurchase > 0) {
    const unitCost = money(basePurchase * factor);
    return { unitCost, total: money(unitCost * quantity), method: 'reference', tiers: [], estimatedQuantity: 0 };
  }
  return null;
}

/**
 * Costs a cart's lines in cart order: each product's layers are read once
 * and consumed line after line, so a later line of the same product is
 * costed on what the earlier ones left.
 */
export function costCartLines(lines: readonly CostedLine[], productOf: (id: string | number) => CatalogProduct | undefined, method: CostingMethod): (LineCost | null)[] {
  const layersOf = new Map<string, CostLayer[]>();
  return lines.map((line) => {
    if (line.product === undefined || line.product === null) return null;
    const product = productOf(line.product);
    if (!product) return null;
    const key = String(line.product);
    if (!layersOf.has(key)) layersOf.set(key, readCostLayers(product['cost_layers']));
    return costSaleLine(product, line, method, layersOf.get(key)!);
  });
}
