import { DecimalDigits, readDecimalNumber, readDecimalText, roundDigits } from './decimal-text';

/**
 * An exact decimal: an integer count of units of ten to the minus `scale`.
 * Used for exchange rates and for every conversion between currencies.
 */
export interface Decimal {
  readonly units: bigint;
  readonly scale: number;
}

/** A failure of exact decimal arithmetic, with the text shown to the user. */
export class DecimalError extends Error {
  override readonly name = 'DecimalError';
}

export const ZERO: Decimal = { units: 0n, scale: 0 };

function fromDigits(d: DecimalDigits): Decimal {
  const units = BigInt(d.whole + d.fraction);
  return { units: d.negative ? -units : units, scale: d.fraction.length };
}

/**
 * Reads a decimal from a number or a text; null and undefined are zero, a
 * number that is not finite is zero. Fails with "قيمة عشرية غير صالحة: " and the input.
 */
export function decimal(value: unknown): Decimal {
  if (value === null || value === undefined) return ZERO;
  if (typeof value === 'bigint') return { units: value, scale: 0 };
  if (typeof value === 'number') {
    const digits = readDecimalNumber(value);
    return digits ? fromDigits(digits) : ZERO;
  }
  const digits = typeof value === 'string' ? readDecimalText(value) : null;
  if (!digits) throw new DecimalError('قيمة عشرية غير صالحة: ' + jsonText(value));
  return fromDigits(digits);
}

/** Like `decimal`, answering null instead of failing. */
export function tryDecimal(value: unknown): Decimal | null {
  try {
    return decimal(value);
  } catch {
    return null;
  }
}

function jsonText(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

const TEN = 10n;

function rescale(a: Decimal, scale: number): bigint {
  return a.units * TEN ** BigInt(scale - a.scale);
}

export function add(a: Decimal, b: Decimal): Decimal {
  const scale = Math.max(a.scale, b.scale);
  return { units: rescale(a, scale) + rescale(b, scale), scale };
}

export function sub(a: Decimal, b: Decimal): Decimal {
  return add(a, { units: -b.units, scale: b.scale });
}

export function mul(a: Decimal, b: Decimal): Decimal {
  return { units: a.units * b.units, scale: a.scale + b.scale };
}

export function negate(a: Decimal): Decimal {
  return { units: -a.units, scale: a.scale };
}

export function compare(a: Decimal, b: Decimal): number {
  const scale = Math.max(a.scale, b.scale);
  const x = rescale(a, scale);
  const y = rescale(b, scale);
  return x < y ? -1 : x > y ? 1 : 0;
}

export function sign(a: Decimal): number {
  return a.units < 0n ? -1 : a.units > 0n ? 1 : 0;
}

function digitsOf(a: Decimal): DecimalDigits {
  const magnitude = (a.units < 0n ? -a.units : a.units).toString().padStart(a.scale + 1, '0');
  return {
    negative: a.units < 0n,
    whole: magnitude.slice(0, magnitude.length - a.scale),
    fraction: magnitude.slice(magnitude.length - a.scale),
  };
}

/** Rounded to `places` decimals, halves away from zero. */
export function round(a: Decimal, places: number): Decimal {
  if (places >= a.scale) return { units: rescale(a, places), scale: places };
  return fromDigits(roundDigits(digitsOf(a), places));
}

/** a ÷ b to `places` decimals (long division to one more place, then rounded). */
export function div(a: Decimal, b: Decimal, places: number): Decimal {
  if (b.units === 0n) throw new DecimalError('لا يمكن القسمة على صفر.');
  const extra = places + 1;
  // a/b = (a.units / 10^a.scale) / (b.units / 10^b.scale); scaled by 10^extra.
  let numerator = a.units * TEN ** BigInt(b.scale + extra);
  let denominator = b.units * TEN ** BigInt(a.scale);
  if (denominator < 0n) {
    numerator = -numerator;
    denominator = -denominator;
  }
  return round({ units: numerator / denominator, scale: extra }, places);
}

/** The exact sum, rounded to `places` (2 unless asked). */
export function sum(values: readonly Decimal[], places = 2): Decimal {
  return round(values.reduce(add, ZERO), places);
}

/** Written with exactly `places` decimals ("0.00" for zero at 2), or at its own scale. */
export function toText(a: Decimal, places?: number): string {
  const value = places === undefined ? a : round(a, places);
  const d = digitsOf(value);
  return (d.negative ? '-' : '') + d.whole + (d.fraction ? '.' + d.fraction : '');
}

/** The nearest script number (for display and charts only, never for arithmetic). */
export function toNumber(a: Decimal): number {
  return Number(toText(a));
}
