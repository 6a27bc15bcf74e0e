import { DecimalDigits, readDecimalNumber, readDecimalText, roundDigits } from './decimal-text';

/**
 * Amounts as integer thousandths of the currency unit. Every screen that adds,
 * multiplies or rounds amounts goes through these functions, so that a shop
 * with 0, 2 or 3 decimals gets the same exact arithmetic everywhere.
 */
export type Thousandths = number;

/** A failed money operation, with the text shown to the user. */
export class MoneyError extends Error {
  override readonly name = 'MoneyError';
}

/** The decimals an amount may be kept at. */
export type MoneyDecimals = 0 | 2 | 3;

export function isMoneyDecimals(value: unknown): value is MoneyDecimals {
  return value === 0 || value === 2 || value === 3;
}

const MAX = Number.MAX_SAFE_INTEGER;

function checked(value: number | bigint): Thousandths {
  if (typeof value === 'number' && Number.isSafeInteger(value)) return value === 0 ? 0 : value;
  const n = typeof value === 'bigint' ? value : BigInt(value);
  if (n > BigInt(MAX) || n < -BigInt(MAX)) throw new MoneyError('مبلغ خارج المدى الآمن: ' + n.toString());
  const out = Number(n);
  return out === 0 ? 0 : out;
}

function thousandthsOf(digits: DecimalDigits): Thousandths {
  const r = roundDigits(digits, 3);
  const magnitude = BigInt(r.whole + r.fraction);
  return checked(r.negative ? -magnitude : magnitude);
}

function quoted(text: string): string {
  return JSON.stringify(text);
}

/** A script number as thousandths, rounded on its decimal digits; 0 or not finite gives 0. */
export function fromNumber(value: number): Thousandths {
  // Away from a half thousandth, the decimal digits round to the nearest thousandth of the number itself.
  const x = value * 1000;
  const r = Math.round(x);
  if (Math.abs(value) < 1e12 && Math.abs(x - r) < 0.4) return r === 0 ? 0 : r;
  const digits = readDecimalNumber(value);
  return digits ? thousandthsOf(digits) : 0;
}

/**
 * A text of plain ASCII digits (an optional minus, 1 to 12 whole digits, 1 to
 * 3 decimals after a point) as thousandths, read digit by digit in integers,
 * which is exact at that length; NaN for any other text.
 */
function plainThousandths(text: string): Thousandths {
  const n = text.length;
  const negative = n > 0 && text.charCodeAt(0) === 45; /* '-' */
  let i = negative ? 1 : 0;
  let units = 0;
  const wholeFrom = i;
  for (; i < n; i++) {
    const c = text.charCodeAt(i) - 48;
    if (c < 0 || c > 9) break;
    units = units * 10 + c;
  }
  const whole = i - wholeFrom;
  if (whole < 1 || whole > 12) return NaN;
  let places = 0;
  if (i < n) {
    if (text.charCodeAt(i) !== 46 /* '.' */) return NaN;
    for (i++; i < n; i++) {
      const c = text.charCodeAt(i) - 48;
      if (c < 0 || c > 9) return NaN;
      units = units * 10 + c;
      places++;
    }
    if (places < 1 || places > 3) return NaN;
  }
  for (; places < 3; places++) units *= 10;
  return units === 0 ? 0 : negative ? -units : units;
}

/** A typed or stored amount as thousandths; fails with "قيمة مالية غير صالحة: " and the text. */
export function fromText(text: string): Thousandths {
  const plain = plainThousandths(text);
  if (!Number.isNaN(plain)) return plain;
  const digits = readDecimalText(text);
  if (!digits) throw new MoneyError('قيمة مالية غير صالحة: ' + quoted(text));
  return thousandthsOf(digits);
}

/** A number, a text, null or undefined (zero) as thousandths. */
export function toThousandths(value: number | string | null | undefined): Thousandths {
  if (value === null || value === undefined) return 0;
  return typeof value === 'number' ? fromNumber(value) : fromText(value);
}

/** Like `toThousandths`, answering the fallback instead of failing. */
export function toThousandthsOr(value: unknown, fallback: Thousandths = 0): Thousandths {
  try {
    if (typeof value === 'number' || typeof value === 'string' || value === null || value === undefined) return toThousandths(value);
  } catch {
    /* unreadable amount */
  }
  return fallback;
}

/** Rounded to `decimals` (halves away from zero), still in thousandths. */
export function quantize(amount: Thousandths, decimals: number): Thousandths {
  if (decimals === 3) return amount;
  const step = decimals === 0 ? 1000 : 10;
  const magnitude = Math.abs(amount);
  const rounded = Math.floor((magnitude + step / 2) / step) * step;
  return checked(amount < 0 ? -rounded : rounded);
}

export function addMoney(...amounts: Thousandths[]): Thousandths {
  // Safe integers whose running sum stays safe add exactly as numbers.
  let sum = 0;
  for (let i = 0; i < amounts.length; i++) {
    const a = amounts[i];
    sum += a;
    if (!Number.isSafeInteger(a) || !Number.isSafeInteger(sum)) return addExactly(amounts);
  }
  return sum === 0 ? 0 : sum;
}

/** Two amounts added as `addMoney` adds them, without its list of arguments (for sums that add once per row). */
export function addTwo(a: Thousandths, b: Thousandths): Thousandths {
  const sum = a + b;
  if (Number.isSafeInteger(a) && Number.isSafeInteger(b) && Number.isSafeInteger(sum)) return sum === 0 ? 0 : sum;
  return addMoney(a, b);
}

/** The sum past the safe range, or of amounts that are not safe integers (kept out of `addMoney`'s loop, which runs per row). */
function addExactly(amounts: readonly Thousandths[]): Thousandths {
  return checked(amounts.reduce((s, x) => s + BigInt(x), 0n));
}

export function subtractMoney(a: Thousandths, b: Thousandths): Thousandths {
  const d = a - b;
  if (Number.isSafeInteger(a) && Number.isSafeInteger(b) && Number.isSafeInteger(d)) return d === 0 ? 0 : d;
  return checked(BigInt(a) - BigInt(b));
}

/** amount × quantity, the quantity read to thousandths; the product rounded half away from zero. */
export function multiplyByQuantity(amount: Thousandths, quantity: number | string): Thousandths {
  const q = BigInt(typeof quantity === 'number' ? fromNumber(quantity) : fromText(quantity));
  const product = BigInt(amount) * q;
  const magnitude = product < 0n ? -product : product;
  const rounded = (magnitude + 500n) / 1000n;
  return checked(product < 0n ? -rounded : rounded);
}

/** The amount written with `decimals` decimals (0, 2 or 3); a minus sign only for a non-zero result. */
export function moneyToText(amount: Thousandths, decimals: number): string {
  const places = decimals === 0 ? 0 : decimals === 3 ? 3 : 2;
  const q = quantize(amount, places);
  const magnitude = Math.abs(q);
  const whole = Math.floor(magnitude / 1000);
  const text = places === 0 ? String(whole) : whole + '.' + String(magnitude % 1000).padStart(3, '0').slice(0, places);
  return q < 0 ? '-' + text : text;
}

/** Thousandths as a script number of units. */
export function moneyToNumber(amount: Thousandths): number {
  return amount / 1000;
}
