import { Decimal, compare, readDecimalText, round, toText, tryDecimal, ZERO } from '../../core/money';

/**
 * A typed amount read exactly: Arabic-Indic digits, grouping commas
 * ("1,250.5") or a single decimal comma ("12,5"); null when it is empty or
 * not a number.
 */
export function readAmount(text: unknown): Decimal | null {
  const raw = typeof text === 'number' ? String(text) : typeof text === 'string' ? text.trim() : '';
  if (raw === '' || readDecimalText(raw) === null) return null;
  return tryDecimal(raw);
}

/** An amount as sent to the server: at the shop's decimals, halves away from zero on the decimal digits. */
export function amountText(value: Decimal | string | number | null | undefined, decimals: number): string {
  const d = typeof value === 'object' && value !== null ? value : (readAmount(value ?? '') ?? ZERO);
  return toText(round(d, decimals), decimals);
}

/** The larger of zero and `d`. */
export const atLeastZero = (d: Decimal): Decimal => (compare(d, ZERO) < 0 ? ZERO : d);

export const minOf = (a: Decimal, b: Decimal): Decimal => (compare(a, b) <= 0 ? a : b);

/** A decimal of a server's text or number, zero when absent or unreadable. */
export const dec = (value: unknown): Decimal => (value === null || value === undefined || value === '' ? ZERO : (tryDecimal(value) ?? ZERO));
