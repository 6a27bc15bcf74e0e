import { MoneyDecimals, fromNumber, moneyToText, quantize } from '../../core/money';
import { LineCost } from './line-cost';

export interface BelowCostLine {
  index: number;
  name: string;
  price: number;
  /** Base units per sale unit. */
  factor: number;
  cost: LineCost;
  /** Part of its cost is an estimate: it never blocks a sale. */
  estimated: boolean;
}

const cents = (x: number) => quantize(fromNumber(x), 2);

/** A line is below cost when its price, to cents, is under its unit cost to cents. */
export function isBelowCost(price: number, cost: LineCost | null): boolean {
  return cost !== null && cost.method !== 'service' && cents(price) < cents(cost.unitCost);
}

export function belowCostLines(
  lines: readonly { product_name: string; price: number; conversion_factor?: number }[],
  costs: readonly (LineCost | null)[],
): BelowCostLine[] {
  const out: BelowCostLine[] = [];
  lines.forEach((line, index) => {
    const cost = costs[index] ?? null;
    if (!cost || !isBelowCost(line.price, cost)) return;
    out.push({ index, name: line.product_name, price: line.price, factor: line.conversion_factor || 1, cost, estimated: cost.estimatedQuantity > 0 });
  });
  return out;
}

const qty = (q: number) => String(Math.round(q * 1000) / 1000);

/** Why a line's cost is what it is, from its slices; empty when one plain slice explains it. */
export function belowCostExplanation(line: BelowCostLine, decimals: MoneyDecimals, mayViewProfit: boolean): string {
  const tiers = line.cost.tiers;
  const estimated = tiers.filter((t) => t.estimated);
  if (!mayViewProfit) return estimated.length ? 'جزءٌ من التكلفة تقديري — لا يمنع البيع.' : '';
  const money = (x: number) => moneyToText(fromNumber(x), decimals);
  const base = line.factor !== 1 ? ' (بالوحدة الأساسية)' : '';
  const q = (x: number) => qty(x) + base;
  const recorded = tiers.filter((t) => !t.estimated);
  const parts: string[] = [];
  if (recorded.length > 1 || (recorded.length === 1 && estimated.length)) {
    const perBase = line.price / line.factor;
    const cheap = recorded.filter((t) => t.baseUnitCost <= perBase);
    const dear = recorded.filter((t) => t.baseUnitCost > perBase);
    const each = (list: typeof recorded, joint: string) => list.map((t) => `${q(t.quantity)} بتكلفة ${money(t.baseUnitCost)}`).join(joint);
    if (cheap.length && dear.length) {
      parts.push(`أول ${q(cheap.reduce((s, t) => s + t.quantity, 0))} من شريحةٍ تربح، والباقي ${each(dear, ' و')} — هذه رفعت متوسط التكلفة`);
    } else {
      parts.push(`الشرائح: ${each(recorded, ' + ')}`);
    }
  }
  if (estimated.length) {
    const last = estimated[estimated.length - 1];
    parts.push(`${q(estimated.reduce((s, t) => s + t.quantity, 0))} بلا تكلفةٍ مسجّلة على الرفّ، قُدّرت بـ${money(last.baseUnitCost)} — التقدير لا يمنع البيع`);
  }
  return parts.length ? `${parts.join('. ')}.` : '';
}

/** "سعر البيع أقل من سعر التكلفة: «…» بـ… والتكلفة …، … و<n> غيرها." */
export function belowCostList(lines: readonly BelowCostLine[], decimals: MoneyDecimals, mayViewProfit: boolean): string {
  const money = (x: number) => moneyToText(fromNumber(x), decimals);
  const items = lines.slice(0, 3).map((l) => {
    if (!mayViewProfit) return `«${l.name}»${l.estimated ? ' (تكلفته تقديرية)' : ''}`;
    const why = belowCostExplanation(l, decimals, true).replace(/\.$/, '');
    return `«${l.name}» بـ${money(l.price)} والتكلفة ${money(l.cost.unitCost)}${why ? ` (${why})` : ''}`;
  });
  const more = lines.length > 3 ? ` و${lines.length - 3} غيرها` : '';
  return `سعر البيع أقل من سعر التكلفة: ${items.join('، ')}${more}.`;
}

export const BELOW_COST_BLOCK_TITLE = 'البيع تحت التكلفة ممنوع';

/** The message of the dialog that stops a sale under the "block" policy. */
export function belowCostBlockMessage(blocking: readonly BelowCostLine[], decimals: MoneyDecimals, mayViewProfit: boolean): string {
  return `${belowCostList(blocking, decimals, mayViewProfit)} إعداد المحل يمنع ذلك — ارفع السعر (الأسطر الحمراء) ثم ادفع.`;
}

/** The invoice profit of the costed lines: payable minus cost. */
export function invoiceProfit(lines: readonly { total_price: number; amount_adjustment?: number }[], costs: readonly (LineCost | null)[]): number {
  return lines.reduce((s, l, i) => (costs[i] ? s + l.total_price + (l.amount_adjustment ?? 0) - costs[i]!.total : s), 0);
}

/** The warning after a cashier typed a line's price under its cost; null when the price covers it. */
export function priceEditWarning(
  line: { product_name: string; price: number }, cost: LineCost | null, policy: 'warn' | 'block', decimals: MoneyDecimals, mayViewProfit: boolean,
): { title: string; detail: string } | null {
  if (!isBelowCost(line.price, cost)) return null;
  const money = (x: number) => moneyToText(fromNumber(x), decimals);
  const what = mayViewProfit ? `السعر ${money(line.price)} والتكلفة ${money(cost!.unitCost)}` : `«${line.product_name}»`;
  return {
    title: `سعر البيع أقل من سعر التكلفة — ${what}`,
    detail: policy === 'block' ? 'إعداد المحل يمنع البيع تحت التكلفة — ارفع السعر قبل الدفع' : 'تأكد من هامش الربح',
  };
}
