import { MoneyDecimals, Thousandths, multiplyByQuantity, quantize, toThousandthsOr } from '../../core/money';

/** A packing unit's price that follows the base price: base × factor at the shop's decimals. */
export function suggestedUnitPrice(base: Thousandths, factor: number, decimals: MoneyDecimals): Thousandths {
  return quantize(multiplyByQuantity(base, factor), decimals);
}

/**
 * Whether a unit price was changed by the user: it differs from the
 * suggestion once both are written at the shop's decimals (so at 3
 * decimals 13.497 is a price of its own, not a rounding of 13.500).
 */
export function unitPriceChanged(price: Thousandths, suggestion: Thousandths, decimals: MoneyDecimals): boolean {
  return quantize(price, decimals) !== quantize(suggestion, decimals);
}

/** (sale − cost) ÷ cost in percent, one decimal; null without a cost. */
export function markupPercent(sale: Thousandths, cost: Thousandths): string | null {
  if (cost <= 0) return null;
  return (Math.round(((sale - cost) * 1000) / cost) / 10).toFixed(1);
}

/** (sale − cost) ÷ sale in percent, one decimal; null without a sale price. */
export function marginPercent(sale: Thousandths, cost: Thousandths): string | null {
  if (sale <= 0) return null;
  return (Math.round(((sale - cost) * 1000) / sale) / 10).toFixed(1);
}

/** The sale price a markup gives: cost × (1 + markup/100) at the shop's decimals. */
export function saleFromMarkup(cost: Thousandths, markup: number, decimals: MoneyDecimals): Thousandths {
  return quantize(Math.round((cost * (1000 + Math.round(markup * 10))) / 1000), decimals);
}

/** The price rounded up to a multiple of the step, in whole thousandths (no floating ceil). */
export function roundUpToStep(price: Thousandths, step: Thousandths): Thousandths {
  if (step <= 0 || price <= 0) return price;
  const rest = price % step;
  return rest === 0 ? price : price - rest + step;
}

/** What buying the unit saves against its pieces bought singly: amount and whole percent (negative when dearer). */
export function unitSaving(basePrice: Thousandths, factor: number, unitPrice: Thousandths): { amount: Thousandths; percent: number } | null {
  const singly = multiplyByQuantity(basePrice, factor);
  if (singly <= 0 || unitPrice <= 0) return null;
  return { amount: singly - unitPrice, percent: Math.round(((singly - unitPrice) * 100) / singly) };
}

/** A price typed with a minus sign is taken as positive. */
export const positivePrice = (text: string) => text.replace(/^\s*-\s*/, '');

/**
 * The median markup (one decimal) of the category's other products that
 * have both prices; null with fewer than 3 of them.
 */
export function categoryMedianMarkup(products: readonly { id?: unknown; category?: unknown; sale_price?: unknown; purchase_price?: unknown }[],
  category: string, excludeId: string | null): string | null {
  if (!category) return null;
  const tenths: number[] = [];
  for (const p of products) {
    if (String(p.category ?? '') !== category || (excludeId !== null && String(p.id) === excludeId)) continue;
    const sale = toThousandthsOr(p.sale_price, 0);
    const cost = toThousandthsOr(p.purchase_price, 0);
    if (sale > 0 && cost > 0) tenths.push(Math.round(((sale - cost) * 1000) / cost));
  }
  if (tenths.length < 3) return null;
  tenths.sort((a, b) => a - b);
  const mid = tenths.length >> 1;
  const median = tenths.length % 2 ? tenths[mid] : Math.round((tenths[mid - 1] + tenths[mid]) / 2);
  return (median / 10).toFixed(1);
}
