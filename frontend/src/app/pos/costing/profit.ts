import { Thousandths, fromNumber, multiplyByQuantity } from '../../core/money';
import { CatalogProduct, productUnits } from '../../domain/catalog/catalog-product';
import { CostTier, LineCost } from './line-cost';

export interface LineProfit {
  revenue: Thousandths;
  cost: Thousandths;
  profit: Thousandths;
  /** Percent with one decimal; null when there is no revenue. */
  margin: number | null;
  tiers: CostTier[];
  estimatedQuantity: number;
  /** What one sale unit would cost bought again today, when that is above its cost and the price is under it. */
  belowReplacement: Thousandths | null;
}

export interface ProfitLine {
  product?: string | number;
  product_unit?: string | number;
  conversion_factor?: number;
  quantity: number;
  price: number;
  amount_adjustment?: number;
}

const marginOf = (profit: Thousandths, revenue: Thousandths) => (revenue > 0 ? Math.round((profit / revenue) * 1000) / 10 : null);
const num = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number.parseFloat(String(v ?? ''));
  return Number.isFinite(n) ? n : 0;
};

/** The replacement cost of one sale unit: the product's purchase price × the factor, else the unit's own purchase price. */
export function replacementUnitCost(product: CatalogProduct | undefined, line: ProfitLine): Thousandths {
  if (!product) return 0;
  const factor = num(line.conversion_factor) > 0 ? num(line.conversion_factor) : 1;
  const base = num(product['purchase_price']);
  if (base > 0) return multiplyByQuantity(fromNumber(base), factor);
  const unit = productUnits(product).find((u) => String(u.id) === String(line.product_unit));
  return fromNumber(num(unit?.['purchase_price']));
}

/** A line's profit against its cost; null for a line without any cost or without a quantity. */
export function lineProfit(line: ProfitLine, cost: LineCost | null, product: CatalogProduct | undefined): LineProfit | null {
  if (!cost || !(line.quantity > 0)) return null;
  const revenue = multiplyByQuantity(fromNumber(line.price), line.quantity) + fromNumber(line.amount_adjustment ?? 0);
  const total = fromNumber(cost.total);
  const replacement = replacementUnitCost(product, line);
  const price = fromNumber(line.price);
  return {
    revenue, cost: total, profit: revenue - total, margin: marginOf(revenue - total, revenue), tiers: cost.tiers, estimatedQuantity: cost.estimatedQuantity,
    belowReplacement: cost.method !== 'service' && replacement > fromNumber(cost.unitCost) && price < replacement ? replacement : null,
  };
}

export interface InvoiceProfit {
  revenue: Thousandths;
  cost: Thousandths;
  gross: Thousandths;
  net: Thousandths;
  margin: number | null;
  /** Lines without a profit, and a miscellaneous amount. */
  uncosted: number;
  belowReplacement: number;
  /** Some line has a profit and the discount turns the invoice into a loss. */
  discountLoss: boolean;
  costedLines: number;
}

/** The invoice's profit over its costed lines, with the cart's rounding and less the discount. */
export function invoiceProfitOf(lines: readonly ProfitLine[], profits: readonly (LineProfit | null)[],
  cart: { rounding: Thousandths; discount: Thousandths; miscellaneous: Thousandths }): InvoiceProfit {
  let revenue = 0;
  let cost = 0;
  let costed = 0;
  let below = 0;
  lines.forEach((l, i) => {
    const p = profits[i];
    if (!p) return;
    costed += 1;
    revenue += multiplyByQuantity(fromNumber(l.price), l.quantity);
    cost += p.cost;
    if (p.belowReplacement !== null) below += 1;
  });
  const gross = revenue - cost;
  const net = gross + cart.rounding - cart.discount;
  return {
    revenue, cost, gross, net, margin: marginOf(net, revenue), uncosted: lines.length - costed + (cart.miscellaneous > 0 ? 1 : 0),
    belowReplacement: below, discountLoss: costed > 0 && cart.discount > 0 && net < 0, costedLines: costed,
  };
}

const qty = (q: number) => String(Math.round(q * 1000) / 1000);

/** "ربح الصنف: 4.50 (36%)" with its slices, its estimate and its replacement cost when they apply. */
export function lineProfitText(p: LineProfit, money: (t: Thousandths) => string): string {
  const head = p.profit >= 0 ? `ربح الصنف: ${money(p.profit)}` : `خسارة الصنف: ${money(-p.profit)}`;
  const parts = [head + (p.margin !== null ? ` (${p.margin}%)` : '')];
  if (p.tiers.length > 1) parts.push(`شرائح: ${p.tiers.map((t) => `${qty(t.quantity)}×${money(fromNumber(t.baseUnitCost))}`).join(' + ')}`);
  let text = parts.join(' · ');
  if (p.estimatedQuantity > 0) text += ' (≈ تقدير: لا تكلفة مسجّلة لها)';
  if (p.belowReplacement !== null) text += ` أقل من آخر شراء (${money(p.belowReplacement)}) `;
  return text.trimEnd();
}

/** The invoice's profit line and its notes, in reading order. */
export function invoiceProfitTexts(p: InvoiceProfit, money: (t: Thousandths) => string): { text: string; title?: string; warn?: boolean }[] {
  if (!p.costedLines) return [{ text: 'لا سعر شراء مسجّل لأصناف الفاتورة' }];
  const out: { text: string; title?: string; warn?: boolean }[] = [{ text: `ربح الفاتورة: ${money(p.net)}${p.margin !== null ? ` (${p.margin}%)` : ''}`, warn: p.net < 0 }];
  if (p.belowReplacement) out.push({ text: `${p.belowReplacement} أقل من آخر شراء`, warn: true });
  if (p.uncosted) out.push({ text: `بلا سعر شراء: ${p.uncosted}`, title: 'أصنافٌ بلا سعر شراء لم يدخل ربحها في الرقم' });
  if (p.discountLoss) out.push({ text: 'الخصم أكبر من ربح الفاتورة — خسارة', warn: true });
  return out;
}
