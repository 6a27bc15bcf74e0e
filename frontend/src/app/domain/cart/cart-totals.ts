import { MoneyDecimals, Thousandths, addMoney, fromNumber, fromText, multiplyByQuantity, quantize, subtractMoney } from '../../core/money';
import { CartLine } from './cart-line';

export type RoundingDirection = 'down' | 'up' | null;

export interface RoundingTargets {
  down: Thousandths;
  up: Thousandths;
}

/** The cart's totals, every one in thousandths at the invoice decimals. */
export interface CartTotals {
  subtotal: Thousandths;
  lineAdjustments: Thousandths;
  roundingBase: Thousandths;
  roundingTargets: RoundingTargets | null;
  chosenRoundingAmount: Thousandths;
  rounding: Thousandths;
  itemsPayable: Thousandths;
  grandTotal: Thousandths;
}

/** The line total: price × quantity at the invoice decimals. */
export function lineTotal(price: number, quantity: number, decimals: MoneyDecimals): Thousandths {
  return quantize(multiplyByQuantity(fromNumber(price), quantity), decimals);
}

/** The shop's rounding step: empty, missing or unreadable is 1.00; zero or negative means no rounding. */
export function roundingStep(setting: string | null | undefined): Thousandths {
  if (setting === null || setting === undefined || String(setting).trim() === '') return 1000;
  try {
    const step = fromText(String(setting));
    return step > 0 ? step : 0;
  } catch {
    return 1000;
  }
}

export function roundingTargets(base: Thousandths, step: Thousandths): RoundingTargets | null {
  if (base <= 0 || step <= 0 || base % step === 0) return null;
  const down = base - (base % step);
  return { down, up: down + step };
}

export function roundingAmount(direction: RoundingDirection, base: Thousandths, targets: RoundingTargets | null): Thousandths {
  if (!direction || !targets) return 0;
  if (direction === 'down') return targets.down > 0 ? targets.down - base : 0;
  return targets.up - base;
}

export interface TotalsInput {
  lines: readonly CartLine[];
  miscellaneousAmount: number | null;
  discount: number;
  direction: RoundingDirection;
  step: Thousandths;
  decimals: MoneyDecimals;
}

export function cartTotals(input: TotalsInput): CartTotals {
  const q = (t: Thousandths) => quantize(t, input.decimals);
  const subtotal = q(addMoney(...input.lines.map((l) => q(fromNumber(l.total_price))), q(fromNumber(input.miscellaneousAmount ?? 0))));
  const lineAdjustments = addMoney(...input.lines.map((l) => q(fromNumber(l.amount_adjustment ?? 0))));
  const discount = q(fromNumber(input.discount));
  const roundingBase = q(subtractMoney(addMoney(subtotal, lineAdjustments), discount));
  const targets = roundingTargets(roundingBase, input.step);
  const chosen = q(roundingAmount(input.direction, roundingBase, targets));
  const rounding = q(addMoney(lineAdjustments, chosen));
  const grandTotal = q(Math.max(0, addMoney(subtractMoney(subtotal, discount), rounding)));
  return {
    subtotal, lineAdjustments, roundingBase, roundingTargets: targets, chosenRoundingAmount: chosen, rounding,
    itemsPayable: q(addMoney(subtotal, lineAdjustments)), grandTotal,
  };
}
