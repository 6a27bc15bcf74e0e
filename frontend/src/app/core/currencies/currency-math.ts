import { Decimal, DecimalError, add, compare, decimal, div, mul, round, sign, sub, toText } from '../money/decimal';
import { isMoneyDecimals } from '../money/money';
import { findCurrency } from '../regional/currency-table';

/**
 * Conversions between the shop's base currency and its secondary currencies.
 * A rate is the number of base units worth one unit of the other currency,
 * kept as a text with six decimals.
 */

export const UNIT_RATE = '1.000000';

/**
 * A rate rounded to six decimals; fails with "سعر الصرف يجب أن يكون أكبر من صفر."
 * for zero or less, also when it rounds to zero (it would divide by zero later).
 */
export function normaliseRate(value: unknown): string {
  const d = round(decimal(value), 6);
  if (sign(d) <= 0) throw new DecimalError('سعر الصرف يجب أن يكون أكبر من صفر.');
  return toText(d);
}

/** A currency's display decimals: 0, 2 or 3 as given, else the table's, else 2. */
export function currencyDecimals(code: string, given?: unknown): number {
  if (isMoneyDecimals(given)) return given;
  return findCurrency(code)?.display ?? 2;
}

export function toBase(amount: unknown, rate: unknown, baseDecimals: number): string {
  return toText(mul(decimal(amount), decimal(normaliseRate(rate))), baseDecimals);
}

export function fromBase(amount: unknown, rate: unknown, decimals: number): string {
  return toText(div(decimal(amount), decimal(normaliseRate(rate)), decimals));
}

export interface Conversion {
  fromCurrency: string;
  toCurrency: string;
  baseCurrency: string;
  convertedAmount: string;
  baseAmount: string;
  effectiveRate: string;
  fromRateToBase: string;
  toRateToBase: string;
}

/** amount × from-rate ÷ to-rate, exact and rounded once to the target's decimals. */
export function convertBetween(amount: unknown, from: { code: string; rate: unknown }, to: { code: string; rate: unknown; decimals: number },
  base: { code: string; decimals: number }): Conversion {
  const fromRate = normaliseRate(from.rate);
  const toRate = normaliseRate(to.rate);
  const inBase = mul(decimal(amount), decimal(fromRate));
  return {
    fromCurrency: from.code,
    toCurrency: to.code,
    baseCurrency: base.code,
    convertedAmount: toText(div(inBase, decimal(toRate), to.decimals)),
    baseAmount: toText(inBase, base.decimals),
    effectiveRate: toText(div(decimal(fromRate), decimal(toRate), 6)),
    fromRateToBase: fromRate,
    toRateToBase: toRate,
  };
}

export interface CurrencySnapshot {
  currency_code: string;
  exchange_rate: string;
  foreign_amount: string;
  base_amount: string;
  base_currency_code: string;
}

/** The currency record stored with a document in another currency. */
export function buildSnapshot(amount: unknown, code: string | null | undefined, rate: unknown,
  base: { code: string; decimals: number }, foreignDecimals?: unknown): CurrencySnapshot {
  const c = (code ?? '').trim().toUpperCase();
  const baseDecimals = currencyDecimals(base.code, base.decimals);
  if (!c || c === base.code) {
    const foreign = round(decimal(amount), currencyDecimals(base.code, foreignDecimals ?? base.decimals));
    return { currency_code: base.code, exchange_rate: UNIT_RATE, foreign_amount: toText(foreign), base_amount: toText(foreign, baseDecimals), base_currency_code: base.code };
  }
  const r = normaliseRate(rate);
  const foreign = round(decimal(amount), currencyDecimals(c, foreignDecimals));
  return { currency_code: c, exchange_rate: r, foreign_amount: toText(foreign), base_amount: toText(mul(foreign, decimal(r)), baseDecimals), base_currency_code: base.code };
}

export interface TenderResult {
  invoiceTotalBase: string;
  tenderAmount: string;
  tenderCurrency: string;
  exchangeRate: string;
  baseCurrency: string;
  tenderBaseEquivalent: string;
  isSufficient: boolean;
  remainingBase: string;
  shortfallInTenderCurrency: string;
  changeInBase: string;
  changeInTenderCurrency: string;
}

const max0 = (d: Decimal) => (sign(d) < 0 ? decimal(0) : d);

/** Change or shortfall for a tender in the base or another currency. */
export function calculateTender(total: unknown, tendered: unknown, tender: { code: string; rate: unknown; decimals: number },
  base: { code: string; decimals: number }): TenderResult {
  const same = tender.code === base.code;
  const totalBase = round(decimal(total), base.decimals);
  const tenderAmount = round(decimal(tendered), tender.decimals);
  const rate = same ? UNIT_RATE : normaliseRate(tender.rate);
  const equivalent = same ? tenderAmount : round(mul(tenderAmount, decimal(rate)), base.decimals);
  const sufficient = compare(equivalent, totalBase) >= 0;
  const remaining = max0(sub(totalBase, equivalent));
  const change = max0(sub(equivalent, totalBase));
  const inTender = (d: Decimal) => (sign(d) === 0 ? toText(decimal(0), tender.decimals)
    : same ? toText(d, tender.decimals) : toText(div(d, decimal(rate), tender.decimals)));
  return {
    invoiceTotalBase: toText(totalBase), tenderAmount: toText(tenderAmount), tenderCurrency: tender.code, exchangeRate: rate,
    baseCurrency: base.code, tenderBaseEquivalent: toText(equivalent, base.decimals), isSufficient: sufficient,
    remainingBase: toText(remaining, base.decimals), shortfallInTenderCurrency: inTender(remaining),
    changeInBase: toText(change, base.decimals), changeInTenderCurrency: inTender(change),
  };
}

export interface PaymentSummary {
  invoiceTotalBase: string;
  totalPaidBase: string;
  remainingBase: string;
  changeBase: string;
  isSufficient: boolean;
  lines: CurrencySnapshot[];
}

/**
 * Several payment lines against one total. Sums round at the base
 * currency's decimals (a JOD shop keeps its third decimal).
 */
export function summarizePayments(total: unknown, lines: readonly { amount: unknown; currency: string; rate: string; decimals?: number }[],
  base: { code: string; decimals: number }): PaymentSummary {
  const snapshots = lines.map((l) => buildSnapshot(l.amount, l.currency, l.rate, base, l.decimals));
  const totalBase = round(decimal(total), base.decimals);
  const paid = round(snapshots.reduce((s, l) => add(s, decimal(l.base_amount)), decimal(0)), base.decimals);
  return {
    invoiceTotalBase: toText(totalBase),
    totalPaidBase: toText(paid),
    remainingBase: toText(max0(sub(totalBase, paid)), base.decimals),
    changeBase: toText(max0(sub(paid, totalBase)), base.decimals),
    isSufficient: compare(paid, totalBase) >= 0,
    lines: snapshots,
  };
}
