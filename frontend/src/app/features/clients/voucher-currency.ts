import { MoneyDecimals, Thousandths, decimal, div, isMoneyDecimals, moneyToText, mul, toText, toThousandthsOr, toWesternDigits } from '../../core/money';
import { UNIT_RATE, convertBetween, normaliseRate, toBase } from '../../core/currencies/currency-math';

type Row = Record<string, unknown>;

/** The currency a voucher is paid in, its rate, and optionally the debt of another currency it settles. */
export interface VoucherCurrency {
  code: string;
  rate: string;
  /** The debt's currency when the payment settles a debt kept in another one. */
  settleCurrency: string | null;
  settleRate: string;
  /** The settled amount as typed; empty: computed from the two rates. */
  settled: string;
}

export const CURRENCY_TEXTS = {
  noRate: 'أدخل سعر الصرف لعملة الدفعة.',
  badRate: 'سعر الصرف غير صالح (حتى 6 منازل عشرية).',
  rateNotPositive: 'سعر الصرف يجب أن يكون أكبر من صفر.',
  noSettleCurrency: 'اختر عملة الدين المراد تسويته.',
  noSettleRate: 'أدخل سعر الصرف أو المبلغ المسوّى لعملة الدين.',
} as const;

const RATE_SHAPE = /^\d+(\.\d{1,6})?$/;

/** A typed rate in western digits, the Arabic decimal mark read as a point. */
const rateText = (text: string): string => toWesternDigits(text.trim()).replace(/٫/g, '.');

/** Why a typed rate cannot be used, or null. */
export function rateProblem(text: string): string | null {
  const t = rateText(text);
  if (!t) return CURRENCY_TEXTS.noRate;
  if (!RATE_SHAPE.test(t)) return CURRENCY_TEXTS.badRate;
  if (!(Number(t) > 0)) return CURRENCY_TEXTS.rateNotPositive;
  return null;
}

/** The first reason the currency part cannot be sent, in the order the dialog checks it. */
export function currencyProblem(v: VoucherCurrency, baseCode: string): string | null {
  if (v.code !== baseCode) {
    const problem = rateProblem(v.rate);
    if (problem) return problem;
  }
  if (v.settleCurrency === null) return null;
  if (!v.settleCurrency) return CURRENCY_TEXTS.noSettleCurrency;
  if (!v.settled.trim() && (v.settleCurrency !== baseCode && rateProblem(v.settleRate) !== null)) return CURRENCY_TEXTS.noSettleRate;
  return null;
}

const rateOf = (v: VoucherCurrency, baseCode: string): string => (v.code === baseCode ? UNIT_RATE : normaliseRate(rateText(v.rate)));

/** What the payment is worth in the base currency, in thousandths. */
export function baseValue(v: VoucherCurrency, amount: Thousandths, base: { code: string; decimals: number }): Thousandths {
  if (v.code === base.code || rateProblem(v.rate)) return amount;
  return toThousandthsOr(toBase(moneyToText(amount, 3), rateOf(v, base.code), base.decimals), amount);
}

/** The body's currency fields: the code, the rate with six decimals, the base amount, and a cross-currency settlement. */
export function currencyFields(v: VoucherCurrency, amount: Thousandths, amountDecimals: number, base: { code: string; decimals: number }, decimalsOf: (code: string) => number): Row {
  const amountText = moneyToText(amount, amountDecimals);
  const rate = rateOf(v, base.code);
  const out: Row = { currency_code: v.code, exchange_rate: rate, base_amount: toBase(amountText, rate, base.decimals) };
  if (v.settleCurrency) {
    const settleDecimals = decimalsOf(v.settleCurrency);
    const typed = toWesternDigits(v.settled.trim());
    out['settled_currency'] = v.settleCurrency;
    if (typed) out['settled_amount'] = moneyToText(toThousandthsOr(typed, 0), settleDecimals);
    else {
      const settleRate = v.settleCurrency === base.code ? UNIT_RATE : normaliseRate(rateText(v.settleRate));
      out['settled_amount'] = convertBetween(amountText, { code: v.code, rate }, { code: v.settleCurrency, rate: settleRate, decimals: settleDecimals }, base).convertedAmount;
    }
  }
  return out;
}

/** A currency's decimals as the money inputs take them. */
export const inputDecimals = (d: number): MoneyDecimals => (isMoneyDecimals(d) ? d : 2);

/** Money paid out of a fund kept in another currency than the debt: the fund currency's rate, or the debt amount it settles. */
export interface FundSettlement {
  rate: string;
  /** In the debt's currency, as typed; empty: the amount at the rate. */
  settled: string;
}

/** Why a payment out of a fund in another currency cannot be sent: neither a rate nor a settled amount, or a rate that does not read. */
export function fundSettlementProblem(s: FundSettlement): string | null {
  if (s.rate.trim()) return rateProblem(s.rate);
  const settled = toThousandthsOr(toWesternDigits(s.settled.trim()).replace(/٫/g, '.'), 0);
  return settled > 0 ? null : CURRENCY_TEXTS.noSettleRate;
}

/**
 * The body's currency fields of a payment of `amount` (in the fund's
 * currency) against a debt in another one: the fund currency with its rate
 * (typed, else the one the settled amount implies), the base amount, and the
 * debt amount it settles.
 */
export function fundSettlementFields(s: FundSettlement, amount: Thousandths, fund: { code: string; decimals: number }, debt: { code: string; rate: string },
  base: { code: string; decimals: number }, decimalsOf: (code: string) => number): Row {
  const settled = toWesternDigits(s.settled.trim()).replace(/٫/g, '.');
  let rate = rateText(s.rate);
  if (!rate) {
    // The settled amount in base units, spread over the amount paid.
    const settledBase = debt.code === base.code ? decimal(settled) : mul(decimal(settled), decimal(normaliseRate(debt.rate)));
    rate = toText(div(settledBase, decimal(moneyToText(amount, 3)), 6));
  }
  return currencyFields({ code: fund.code, rate, settleCurrency: debt.code, settleRate: debt.rate, settled }, amount, fund.decimals, base, decimalsOf);
}

/** The debt amount a payment out of a fund in another currency settles, in thousandths of the debt's currency (0 while it cannot be told). */
export function settledValue(s: FundSettlement, amount: Thousandths, fund: { code: string; decimals: number }, debt: { code: string; rate: string; decimals: number },
  base: { code: string; decimals: number }): Thousandths {
  if (fundSettlementProblem(s) !== null || amount <= 0) return 0;
  try {
    const fields = fundSettlementFields(s, amount, fund, debt, base, (c) => (c === debt.code ? debt.decimals : base.decimals));
    return toThousandthsOr(fields['settled_amount'], 0);
  } catch {
    // A rate of the debt's currency that is not known yet.
    return 0;
  }
}
