import { MoneyDecimals, Thousandths } from '../../core/money';

/** One whole currency unit in thousandths at the shop's decimals (1 for a shekel or a dinar alike). */
const UNIT = 1000;

/**
 * Shares a budget over the debts in proportion, in whole currency units
 * (halves up), never more than a debt and never more in all than the
 * budget: when rounding each row would overshoot, the rows with the largest
 * remainders keep their rounded-up unit and the others are cut back.
 */
export function distributeBudget(debts: readonly Thousandths[], budget: Thousandths): Thousandths[] {
  const total = debts.reduce((s, d) => s + Math.max(0, d), 0);
  if (total <= 0 || budget <= 0) return debts.map(() => 0);
  const cap = Math.min(budget, total);
  const exact = debts.map((d) => (Math.max(0, d) * cap) / total / UNIT);
  let proposals = exact.map((x, i) => Math.min(Math.max(0, debts[i]), Math.floor(x + 0.5) * UNIT));
  const whole = Math.floor(cap / UNIT) * UNIT;
  let over = proposals.reduce((s, p) => s + p, 0) - Math.max(whole, 0);
  if (over > 0) {
    // Cut a unit from the rows that were rounded up the most thinly, until the sum fits.
    const order = exact.map((x, i) => ({ i, rem: x - Math.floor(x) })).filter(({ i }) => proposals[i] > Math.floor(exact[i]) * UNIT)
      .sort((a, b) => a.rem - b.rem || b.i - a.i);
    for (const { i } of order) {
      if (over <= 0) break;
      proposals[i] -= UNIT;
      over -= UNIT;
    }
    proposals = proposals.map((p) => Math.max(0, p));
  }
  return proposals;
}

/** The liquidity a settlement may spend: available cash plus bank, not below 0. */
export function liquidity(cash: Thousandths, bank: Thousandths): Thousandths {
  return Math.max(0, cash + bank);
}

/** A share of the liquidity for the distribution buttons (50%, 70%, 100%), in thousandths. */
export function shareOf(total: Thousandths, percent: number): Thousandths {
  return Math.round((total * percent) / 100);
}

export const SETTLEMENT_METHODS = [
  { id: 'cash', label: 'نقداً من الدرج' },
  { id: 'bank_transfer', label: 'تحويل بنكي' },
  { id: 'check', label: 'شيك مصرفي' },
] as const;

/** The quick-pay share buttons: a share of the balance at the document's decimals. */
export function shareOfBalance(balance: Thousandths, percent: number, decimals: MoneyDecimals): Thousandths {
  const step = 10 ** (3 - decimals);
  return Math.round((Math.max(0, balance) * percent) / 100 / step) * step;
}
