import { describe, expect, it } from 'vitest';
import { MoneyDecimals } from '../../core/money';
import { CartLine } from './cart-line';
import { RoundingDirection, cartTotals, lineTotal, roundingStep } from './cart-totals';
import { clampDiscount, discountPresets, fractionDiscount } from '../../pos/cart/discount';
import { adjustmentAllowed, weightForAmount } from '../../pos/cart/weight-by-amount';

const line = (price: number, quantity: number, decimals: MoneyDecimals, adjustment?: number): CartLine => ({
  product_name: 'صنف', unit_name: 'حبة', conversion_factor: 1, quantity, price, is_checked: false,
  total_price: lineTotal(price, quantity, decimals) / 1000, ...(adjustment ? { amount_adjustment: adjustment } : {}),
});

describe('line totals at the invoice decimals', () => {
  it.each([
    [0.335, 3, 3, 1005],
    [0.335, 3, 2, 1010],
    [0.335, 3, 0, 1000],
    [7, 1.429, 2, 10000],
    [12.5, 0.75, 2, 9380],
  ] as const)('%d × %d at %i decimals is %i thousandths', (price, qty, d, total) => {
    expect(lineTotal(price, qty, d)).toBe(total);
  });
});

describe('totals and rounding', () => {
  const totals = (subtotal: number, direction: RoundingDirection, opts: { discount?: number; step?: string; decimals?: MoneyDecimals } = {}) =>
    cartTotals({ lines: [line(subtotal, 1, opts.decimals ?? 2)], miscellaneousAmount: null, discount: opts.discount ?? 0, direction,
      step: roundingStep(opts.step ?? '1.00'), decimals: opts.decimals ?? 2 });

  it.each([
    [10.3, null, 0, 10300],
    [10.3, 'down', -300, 10000],
    [10.3, 'up', 700, 11000],
    [0.4, 'down', 0, 400],
  ] as const)('%d rounded %s gives %i and a total of %i', (subtotal, direction, rounding, grand) => {
    const t = totals(subtotal, direction);
    expect([t.rounding, t.grandTotal]).toEqual([rounding, grand]);
  });

  it('has no targets for a whole total or no step, and adds the weighed lines\' adjustments', () => {
    expect(totals(10, null).roundingTargets).toBeNull();
    expect(totals(10.3, 'up', { step: '0' }).roundingTargets).toBeNull();
    expect(totals(10.3, 'down', { step: '0.25' }).grandTotal).toBe(10250);
    expect(roundingStep('abc')).toBe(1000);
    expect(roundingStep('')).toBe(1000);
    const t = cartTotals({ lines: [line(1000, 0.011, 2, -0.5)], miscellaneousAmount: 2, discount: 1, direction: null, step: 1000, decimals: 2 });
    expect([t.subtotal, t.lineAdjustments, t.itemsPayable, t.grandTotal]).toEqual([13000, -500, 12500, 11500]);
  });

  it('never goes below zero for a discount at the subtotal', () => {
    expect(totals(20, null, { discount: 20 }).grandTotal).toBe(0);
    expect(totals(20, null, { discount: 25 }).grandTotal).toBe(0);
  });
});

describe('discount presets, fraction and clamp at the invoice decimals', () => {
  it.each([
    [10125, 3, [506, 1013, 1519, 2025], 125],
    [10125, 2, [510, 1010, 1520, 2030], 130],
    [99990, 0, [5000, 10000, 15000, 20000], 1000],
  ] as const)('subtotal %i at %i decimals', (subtotal, d, presets, fraction) => {
    expect(discountPresets(subtotal, d).map((p) => p.amount)).toEqual(presets);
    expect(fractionDiscount(subtotal, d)).toBe(fraction);
  });

  it('cuts a discount above the subtotal and refuses a negative one', () => {
    expect(clampDiscount(15000, 10125, 3)).toEqual({ amount: 10125, cut: true });
    expect(clampDiscount(-5, 10000, 2)).toEqual({ amount: 0, cut: false });
    expect(clampDiscount(1234, 10000, 2)).toEqual({ amount: 1230, cut: false });
  });
});

describe('weight sold by amount', () => {
  it.each([
    ['10.00 at 7.00', 10000, 7000, 1.429, 0],
    ['10.50 at 1,000.00', 10500, 1000000, 0.011, -500],
    ['5.00 at 32.00', 5000, 32000, 0.156, 10],
  ] as const)('%s per kg', (_, amount, price, weight, adjustment) => {
    expect(weightForAmount(amount, price)).toEqual({ weight, adjustment });
  });

  it('refuses what it cannot weigh and an adjustment above a tenth of the amount', () => {
    expect(weightForAmount(0, 7000)).toBeNull();
    expect(weightForAmount(1000, 0)).toBeNull();
    expect(adjustmentAllowed(-500, 10500)).toBe(true);
    expect(adjustmentAllowed(1500, 10000)).toBe(false);
  });
});
