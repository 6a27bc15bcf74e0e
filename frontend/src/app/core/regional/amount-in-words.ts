import { toWesternDigits } from '../money/decimal-text';
import { isMoneyDecimals } from '../money/money';
import { CURRENCIES, CountedNoun, CurrencyRow, findCurrency } from './currency-table';

const JOIN = ' و';
const UNITS_M = ['', 'واحد', 'اثنان', 'ثلاثة', 'أربعة', 'خمسة', 'ستة', 'سبعة', 'ثمانية', 'تسعة'];
const UNITS_F = ['', 'واحدة', 'اثنتان', 'ثلاث', 'أربع', 'خمس', 'ست', 'سبع', 'ثماني', 'تسع'];
const TEENS_M = ['عشرة', 'أحد عشر', 'اثنا عشر', 'ثلاثة عشر', 'أربعة عشر', 'خمسة عشر', 'ستة عشر', 'سبعة عشر', 'ثمانية عشر', 'تسعة عشر'];
const TEENS_F = ['عشر', 'إحدى عشرة', 'اثنتا عشرة', 'ثلاث عشرة', 'أربع عشرة', 'خمس عشرة', 'ست عشرة', 'سبع عشرة', 'ثماني عشرة', 'تسع عشرة'];
const TENS = ['', 'عشرة', 'عشرون', 'ثلاثون', 'أربعون', 'خمسون', 'ستون', 'سبعون', 'ثمانون', 'تسعون'];
const HUNDREDS = ['', 'مائة', 'مئتان', 'ثلاثمائة', 'أربعمائة', 'خمسمائة', 'ستمائة', 'سبعمائة', 'ثمانمائة', 'تسعمائة'];

const THOUSAND: CountedNoun = { singular: 'ألف', dual: 'ألفان', plural: 'آلاف', accusative: 'ألفاً' };
const MILLION: CountedNoun = { singular: 'مليون', dual: 'مليونان', plural: 'ملايين', accusative: 'مليوناً' };
const BILLION: CountedNoun = { singular: 'مليار', dual: 'ملياران', plural: 'مليارات', accusative: 'ملياراً' };

function belowThousand(v: number, feminine: boolean): string {
  const pieces: string[] = [];
  if (v >= 100) pieces.push(HUNDREDS[Math.floor(v / 100)]);
  const r = v % 100;
  if (r >= 10 && r <= 19) pieces.push((feminine ? TEENS_F : TEENS_M)[r - 10]);
  else {
    if (r % 10) pieces.push((feminine ? UNITS_F : UNITS_M)[r % 10]);
    if (r >= 20) pieces.push(TENS[Math.floor(r / 10)]);
  }
  return pieces.join(JOIN);
}

/**
 * Group words by the count itself: 1 the singular, 2 the dual, 3 to 10 the
 * plural, above 10 the accusative. A count of a thousand or more (a
 * thousand billions and beyond) is put in words by the full integer rule.
 */
function groupWords(count: bigint, noun: CountedNoun): string {
  if (count === 1n) return noun.singular;
  if (count === 2n) return noun.dual;
  const words = count < 1000n ? belowThousand(Number(count), false) : integerWords(count, false);
  return `${words} ${count <= 10n ? noun.plural : noun.accusative}`;
}

/** A whole number in words, in the gender of what it counts. */
export function integerWords(n: bigint, feminine: boolean): string {
  if (n === 0n) return 'صفر';
  const billions = n / 1_000_000_000n;
  const rest = n % 1_000_000_000n;
  const millions = rest / 1_000_000n;
  const thousands = (rest % 1_000_000n) / 1000n;
  const units = Number(n % 1000n);
  const parts: string[] = [];
  if (billions) parts.push(groupWords(billions, BILLION));
  if (millions) parts.push(groupWords(millions, MILLION));
  if (thousands) parts.push(groupWords(thousands, THOUSAND));
  if (units) parts.push(belowThousand(units, feminine));
  return parts.join(JOIN);
}

function countedNoun(n: bigint, noun: CountedNoun, feminine: boolean): string {
  if (n === 0n) return 'صفر ' + noun.singular;
  if (n === 1n) return `${noun.singular} ${feminine ? 'واحدة' : 'واحد'}`;
  if (n === 2n) return noun.dual;
  const r = Number(n % 100n);
  const form = r >= 3 && r <= 10 ? noun.plural : r >= 11 ? noun.accusative : noun.singular;
  return `${integerWords(n, feminine)} ${form}`;
}

const AMOUNT = /^([+-]?)(\d+)(?:\.(\d+))?$/;

function amountText(amount: unknown, decimals: number): string | null {
  if (typeof amount === 'number') return Number.isFinite(amount) ? amount.toFixed(Math.max(decimals, 3)) : null;
  if (typeof amount === 'string') return toWesternDigits(amount).trim().replace(/,/g, '');
  return null;
}

/** The currency of the words: the code trimmed and upper-cased, ILS for anything unknown. */
export function wordsCurrency(code: string | null | undefined): CurrencyRow {
  return findCurrency(code ?? '') ?? CURRENCIES[0];
}

/**
 * The amount in Arabic words, "فقط … لا غير", rounded to the currency's
 * decimals (or the given 0, 2 or 3). Unreadable amounts give "".
 */
export function amountInWords(amount: unknown, currencyCode?: string | null, decimalPlaces?: number | null): string {
  const currency = wordsCurrency(currencyCode);
  const decimals = isMoneyDecimals(decimalPlaces) ? decimalPlaces : currency.display;
  const text = amountText(amount, decimals);
  const m = text === null ? null : AMOUNT.exec(text);
  if (!m) return '';
  let whole = BigInt(m[2]);
  const digits = m[3] ?? '';
  let fraction = 0n;
  if (decimals === 0) {
    if (digits.charCodeAt(0) >= 53) whole += 1n;
  } else {
    const padded = digits.padEnd(decimals + 1, '0');
    fraction = BigInt(padded.slice(0, decimals));
    if (padded.charCodeAt(decimals) >= 53) fraction += 1n;
    const unit = 10n ** BigInt(decimals);
    if (fraction >= unit) {
      fraction -= unit;
      whole += 1n;
    }
  }
  const negative = m[1] === '-' && (whole !== 0n || fraction !== 0n);
  let words = countedNoun(whole, currency.main, currency.mainFeminine);
  if (fraction !== 0n) words += JOIN + countedNoun(fraction, currency.sub, currency.subFeminine);
  return `فقط ${negative ? 'سالب ' : ''}${words} لا غير`;
}
