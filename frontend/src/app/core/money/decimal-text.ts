/**
 * Reading decimal numbers written by people, servers and script numbers,
 * without ever going through binary floating point.
 *
 * Accepted: Arabic-Indic and Persian digits, "٬" and "٫" as separators, an
 * exponent form, a well-formed thousands grouping ("1,234,567.5") and a
 * single "," as the decimal point ("12,5"). An empty text is zero.
 */

/** A number read digit by digit: sign, whole digits (no leading zeros) and fraction digits. */
export interface DecimalDigits {
  readonly negative: boolean;
  readonly whole: string;
  readonly fraction: string;
}

/** Exponents beyond this are refused rather than expanded into a huge digit string. */
const MAX_EXPONENT = 1000;

const ARABIC_INDIC_ZERO = 0x0660;
const PERSIAN_ZERO = 0x06f0;

/** Arabic-Indic and Persian digits as ASCII digits; everything else untouched. */
export function toWesternDigits(text: string): string {
  return text.replace(/[\u0660-\u0669\u06f0-\u06f9]/g, (ch) => {
    const code = ch.charCodeAt(0);
    return String(code >= PERSIAN_ZERO ? code - PERSIAN_ZERO : code - ARABIC_INDIC_ZERO);
  });
}

const EXPONENT_FORM = /^([+-]?)(\d+)(?:\.(\d*))?[eE]([+-]?\d+)$/;
const GROUPED = /^[+-]?\d{1,3}(?:,\d{3})+(?:\.\d+)?$/;
const COMMA_DECIMAL = /^[+-]?\d+,\d+$/;
const PLAIN = /^([+-]?)(\d+)(?:\.(\d+))?$/;

function expandExponent(text: string): string | null {
  const m = EXPONENT_FORM.exec(text);
  if (!m) return text;
  const exponent = Number(m[4]);
  if (!Number.isSafeInteger(exponent) || Math.abs(exponent) > MAX_EXPONENT) return null;
  const digits = m[2] + (m[3] ?? '');
  let point = m[2].length + exponent;
  let padded = digits;
  if (point <= 0) {
    padded = '0'.repeat(1 - point) + digits;
    point = 1;
  } else if (point > digits.length) {
    padded = digits + '0'.repeat(point - digits.length);
  }
  const whole = padded.slice(0, point);
  const fraction = padded.slice(point);
  return m[1] + whole + (fraction ? '.' + fraction : '');
}

function fromPlain(text: string): DecimalDigits | null {
  const m = PLAIN.exec(text);
  if (!m) return null;
  const whole = m[2].replace(/^0+(?=\d)/, '');
  const fraction = m[3] ?? '';
  const zero = /^0*$/.test(whole) && /^0*$/.test(fraction);
  return { negative: m[1] === '-' && !zero, whole, fraction };
}

/** Reads a decimal text; null when it is not a number. */
export function readDecimalText(input: string): DecimalDigits | null {
  let text = toWesternDigits(input).trim().replace(/٫/g, '.');
  if (text === '') return { negative: false, whole: '0', fraction: '' };
  const expanded = expandExponent(text);
  if (expanded === null) return null;
  text = expanded;
  // "٬" only ever groups thousands; a single "," may be the point.
  const grouped = text.replace(/٬/g, ',');
  if (GROUPED.test(grouped)) text = grouped.replace(/,/g, '');
  else if (COMMA_DECIMAL.test(text)) text = text.replace(',', '.');
  return fromPlain(text);
}

/** The digits of a script number's shortest decimal form (2.005 reads as 2.005, not 2.00499…). */
export function readDecimalNumber(value: number): DecimalDigits | null {
  if (!Number.isFinite(value)) return null;
  if (value === 0) return { negative: false, whole: '0', fraction: '' };
  return readDecimalText(String(value));
}

/**
 * Rounds to `places` fraction digits on the digits themselves: the first cut
 * digit 5 or more adds one unit of the last kept place (halves away from zero).
 * The result has exactly `places` fraction digits; zero carries no sign.
 */
export function roundDigits(value: DecimalDigits, places: number): DecimalDigits {
  const fraction = value.fraction.padEnd(places, '0');
  const kept = fraction.slice(0, places);
  const up = fraction.length > places && fraction.charCodeAt(places) >= 53; /* '5' */
  let units = BigInt(value.whole + kept);
  if (up) units += 1n;
  const text = units.toString().padStart(places + 1, '0');
  const whole = text.slice(0, text.length - places);
  const frac = text.slice(text.length - places);
  return { negative: value.negative && units !== 0n, whole, fraction: frac };
}
