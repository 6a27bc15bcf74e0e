import { decimal, div, mul, readDecimalText, round, sign, toText } from '../../core/money';

/** Only digits and separators: no sign, no exponent, no letters. */
const TYPED = /^[\d\u0660-\u0669\u06f0-\u06f9.,٫٬]+$/;

/**
 * An amount or rate as typed, read by the money module's reader (digits of
 * every script, "٫" or a single "," as the point, "٬" or "," grouping
 * thousands), a leading point taken as "0."; null when it is not a number.
 */
export function readTypedNumber(text: string): string | null {
  const typed = String(text ?? '').trim().replace(/^[.٫]/, '0.');
  const d = TYPED.test(typed) ? readDecimalText(typed) : null;
  return d ? d.whole + (d.fraction ? '.' + d.fraction : '') : null;
}

const fractionOf = (t: string) => (t.split('.')[1] ?? '').length;

const AMOUNT_TEXTS = {
  amount: { empty: 'أدخل مبلغاً رقمياً صالحاً', nan: 'أدخل مبلغاً رقمياً صالحاً', zero: 'يجب أن يكون مبلغ التحويل أكبر من صفر',
    places: { 0: 'هذه العملة لا تقبل كسوراً عشرية في مبلغ التحويل', 2: 'يُسمح بمنزلتين عشريتين كحد أقصى في مبلغ التحويل', 3: 'يُسمح بثلاث منازل عشرية كحد أقصى في مبلغ التحويل' } },
  received: { empty: 'أدخل المبلغ المستلم', nan: 'أدخل مبلغاً مستلماً صالحاً', zero: 'المبلغ المستلم يجب أن يكون أكبر من صفر',
    places: { 0: 'عملة الصندوق المستلم لا تقبل كسوراً عشرية', 2: 'يُسمح بمنزلتين عشريتين كحد أقصى للمبلغ المستلم', 3: 'يُسمح بثلاث منازل عشرية كحد أقصى للمبلغ المستلم' } },
} as const;

/** Why an amount text cannot be sent (in the order: a number, above zero, the currency's decimals), or null. */
export function amountProblem(text: string, decimals: number, kind: 'amount' | 'received' = 'amount'): string | null {
  const texts = AMOUNT_TEXTS[kind];
  if (!String(text ?? '').trim()) return texts.empty;
  const t = readTypedNumber(text);
  if (t === null) return texts.nan;
  if (sign(decimal(t)) <= 0) return texts.zero;
  if (fractionOf(t) > decimals) return texts.places[(decimals === 0 ? 0 : decimals === 3 ? 3 : 2) as 0 | 2 | 3];
  return null;
}

/** Why a rate cannot be sent, or null: at most six decimals, above zero. */
export function rateProblem(text: string): string | null {
  if (!String(text ?? '').trim()) return 'أدخل سعر الصرف بين العملتين';
  const t = readTypedNumber(text);
  if (t === null || fractionOf(t) > 6) return 'أدخل سعر صرف صالحاً (حتى 6 منازل عشرية)';
  if (sign(decimal(t)) <= 0) return 'سعر الصرف يجب أن يكون أكبر من صفر';
  return null;
}

/** A rate to six decimals written without trailing zeros. */
export function shortRate(rate: string): string {
  return rate.includes('.') ? rate.replace(/0+$/, '').replace(/\.$/, '') : rate;
}

/** The suggested rate from source to destination: the source's rate over the destination's (both against the base), six decimals. */
export function suggestedRate(sourceRate: string | null, destRate: string | null): string | null {
  if (!sourceRate || !destRate || sign(decimal(destRate)) === 0) return null;
  return toText(div(decimal(sourceRate), decimal(destRate), 6), 6);
}

/** The amount received: amount × rate, halves away from zero, at the destination's decimals. */
export function receivedFor(amount: string, rate: string, decimals: number): string {
  return toText(round(mul(decimal(amount), decimal(rate)), decimals), decimals);
}

/** The rate a typed received amount means: received ÷ amount, six decimals. */
export function rateFor(received: string, amount: string): string | null {
  return sign(decimal(amount)) === 0 ? null : toText(div(decimal(received), decimal(amount), 6), 6);
}
