import { MoneyDecimals, Thousandths, addMoney, moneyToText, multiplyByQuantity, quantize } from '../../core/money';

type Row = Record<string, unknown>;

export type ReturnState = 'reversal' | 'cancelled' | 'active';

export const returnRowState = (r: Row): ReturnState => (r['reversed_return'] ? 'reversal' : r['is_cancelled'] === true ? 'cancelled' : 'active');

/** A return line as the form keeps it: in the chosen unit, money in thousandths. */
export interface ReturnLine {
  key: string;
  product: string;
  product_name: string;
  quantity: number;
  price: Thousandths;
  product_unit: string | null;
  unit_name: string;
  conversion_factor: number;
  reason: string;
  warehouse: string | null;
}

export interface ReturnForm {
  supplier: string | null;
  warehouse: string | null;
  return_date: string;
  reason: string;
  note: string;
  lines: ReturnLine[];
}

export const DEFAULT_RETURN_REASON = 'بضاعة تالفة أو غير مطابقة للمواصفات';

/** A line's total as the user sees it: price × quantity in the chosen unit, at the currency's decimals. */
export const returnLineTotal = (l: Pick<ReturnLine, 'price' | 'quantity'>, d: MoneyDecimals): Thousandths => quantize(multiplyByQuantity(l.price, l.quantity), d);

/**
 * A line in base units: quantity × factor, and the unit price over the factor
 * (to a whole thousandth, then the currency's decimals) as the base price;
 * its total stays the total the user saw in the chosen unit, so the lines
 * add up to the return's total.
 */
export function baseUnitLine(l: ReturnLine, d: MoneyDecimals): { quantity: number; price: string; total_price: string } {
  const factor = l.conversion_factor > 0 ? l.conversion_factor : 1;
  const price = factor > 1 ? quantize(Math.round(l.price / factor), d) : quantize(l.price, d);
  return { quantity: Math.round(l.quantity * factor * 1000) / 1000, price: moneyToText(price, d), total_price: moneyToText(returnLineTotal(l, d), d) };
}

/** The first reason the return cannot be saved, else null. */
export function returnProblem(f: ReturnForm): string | null {
  if (!f.supplier) return 'الرجاء اختيار المورد';
  if (!f.lines.length) return 'الرجاء إضافة صنف واحد على الأقل للمرتجع';
  return null;
}

/** The request: lines in base units, total = the sum of the lines' totals. */
export function returnBody(f: ReturnForm, d: MoneyDecimals): Row {
  const lines = f.lines.map((l) => ({ line: l, base: baseUnitLine(l, d) }));
  return {
    supplier: f.supplier, warehouse: f.warehouse, return_date: f.return_date, reason: f.reason, note: f.note,
    total_amount: moneyToText(addMoney(...f.lines.map((l) => returnLineTotal(l, d))), d),
    items: lines.map(({ line, base }) => ({
      product: line.product, product_name: line.product_name, quantity: base.quantity, price: base.price, total_price: base.total_price,
      reason: line.reason || f.reason, warehouse: line.warehouse || f.warehouse,
    })),
  };
}
