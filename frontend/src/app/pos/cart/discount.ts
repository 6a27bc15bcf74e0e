import { MoneyDecimals, Thousandths, multiplyByQuantity, quantize } from '../../core/money';

/** The preset discounts: 5, 10, 15 and 20 % of the subtotal at the invoice decimals. */
export function discountPresets(subtotal: Thousandths, decimals: MoneyDecimals): { percent: number; amount: Thousandths }[] {
  return [5, 10, 15, 20].map((percent) => ({ percent, amount: quantize(multiplyByQuantity(subtotal, percent / 100), decimals) }));
}

/** The fraction of the subtotal (what is after the whole units), at the invoice decimals. */
export function fractionDiscount(subtotal: Thousandths, decimals: MoneyDecimals): Thousandths {
  return quantize(subtotal - Math.floor(subtotal / 1000) * 1000, decimals);
}

/** A discount as applied: at the invoice decimals, never below zero, never above the subtotal. */
export function clampDiscount(value: Thousandths, subtotal: Thousandths, decimals: MoneyDecimals): { amount: Thousandths; cut: boolean } {
  const v = Math.max(0, quantize(value, decimals));
  const max = quantize(subtotal, decimals);
  return v > max ? { amount: max, cut: true } : { amount: v, cut: false };
}
