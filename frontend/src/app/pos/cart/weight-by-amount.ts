import { Thousandths, multiplyByQuantity, quantize, subtractMoney } from '../../core/money';

export interface WeightForAmount {
  /** Kilograms, three decimals. */
  weight: number;
  /** What the line adds so that it is paid the amount asked: q(amount) − q(price × weight). */
  adjustment: Thousandths;
}

/**
 * The weight to sell for an amount at a price per kilogram: the first of g,
 * g − 1 and g + 1 grams (g = amount / price in grams) whose price comes to the
 * amount at cents, else g grams with the difference as the line's adjustment.
 */
export function weightForAmount(amount: Thousandths, pricePerKg: Thousandths): WeightForAmount | null {
  if (amount <= 0 || pricePerKg <= 0) return null;
  const g = Math.round((amount * 1000) / pricePerKg);
  const grams = [g, g - 1, g + 1].filter((x) => x > 0).find((x) => soldAt(amount, pricePerKg, x).adjustment === 0) ?? g;
  return grams > 0 ? soldAt(amount, pricePerKg, grams) : null;
}

/** A weight in grams sold for an amount: the adjustment that makes the line come to the amount. */
export function soldAt(amount: Thousandths, pricePerKg: Thousandths, grams: number): WeightForAmount {
  const cost = quantize(multiplyByQuantity(pricePerKg, grams / 1000), 2);
  return { weight: grams / 1000, adjustment: subtractMoney(quantize(amount, 2), cost) };
}

/** Whether the adjustment is small enough to confirm: at most max(1, amount / 10). */
export function adjustmentAllowed(adjustment: Thousandths, amount: Thousandths): boolean {
  return Math.abs(adjustment) <= Math.max(1000, Math.floor(amount / 10));
}

