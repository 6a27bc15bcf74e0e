import { toWesternDigits } from '../money/decimal-text';
import { findCountry } from './country-table';
import { DIRECTION_CONTROLS } from './user-text';

/** A dial code's numbering plan; lengths count the national number without the dial code and trunk zero. */
export interface PhonePlan {
  readonly dial: string;
  readonly mobileLengths: readonly number[];
  readonly mobilePrefixes: readonly string[];
  readonly landlineLengths: readonly number[];
  readonly landlinePrefixes: readonly string[];
  readonly trunkZero: boolean;
}

const plan = (dial: string, ml: number[], mp: string[], ll: number[], lp: string[], trunkZero: boolean): PhonePlan =>
  ({ dial, mobileLengths: ml, mobilePrefixes: mp, landlineLengths: ll, landlinePrefixes: lp, trunkZero });

export const PHONE_PLANS: readonly PhonePlan[] = [
  plan('970', [9], ['50', '52', '53', '54', '55', '56', '58', '59'], [8], ['2', '4', '8', '9'], true),
  plan('972', [9], ['50', '52', '53', '54', '55', '56', '58', '59'], [8], ['2', '3', '4', '8', '9'], true),
  plan('962', [9], ['77', '78', '79'], [8], ['2', '3', '5', '6'], true),
  plan('967', [9], ['70', '71', '73', '77', '78'], [7, 8], ['1', '2', '3', '4', '5', '6'], true),
  plan('966', [9], ['50', '51', '53', '54', '55', '56', '57', '58', '59'], [9], ['11', '12', '13', '14', '16', '17'], true),
  plan('971', [9], ['50', '52', '54', '55', '56', '58'], [8], ['2', '3', '4', '6', '7', '9'], true),
  plan('20', [10], ['10', '11', '12', '15'], [8, 9, 10], ['2', '3', '4', '5', '6', '8', '9'], true),
  plan('965', [8], ['5', '6', '9'], [8], ['2'], false),
  plan('974', [8], ['3', '5', '6', '7'], [8], ['4'], false),
  plan('973', [8], ['3', '6'], [8], ['1'], false),
  plan('968', [8], ['7', '9'], [8], ['2'], false),
  plan('964', [10], ['74', '75', '77', '78', '79'], [8, 9], ['1', '2', '3', '4', '5', '6'], true),
  plan('961', [7, 8], ['3', '70', '71', '76', '78', '79', '81'], [7], ['1', '4', '5', '6', '7', '8', '9'], true),
  plan('963', [9], ['9'], [8, 9], ['1', '2', '3', '4', '5'], true),
  plan('212', [9], ['6', '7'], [9], ['5'], true),
  plan('213', [9], ['5', '6', '7'], [8, 9], ['2', '3', '4'], true),
  plan('216', [8], ['2', '4', '5', '9'], [8], ['3', '7'], false),
  plan('218', [9], ['9'], [8, 9], ['2', '3', '4', '5', '6', '7', '8'], true),
  plan('249', [9], ['1', '9'], [9], ['1'], true),
  plan('222', [8], ['2', '3', '4'], [8], ['25', '35', '45'], false),
  plan('252', [8, 9], ['6', '7', '9'], [7, 8], ['1', '2', '3', '4', '5'], true),
  plan('253', [8], ['77'], [8], ['21', '27'], false),
  plan('269', [7], ['3', '4'], [7], ['7'], false),
  plan('90', [10], ['5'], [10], ['2', '3', '4'], true),
];

const PLAN_BY_DIAL = new Map(PHONE_PLANS.map((p) => [p.dial, p]));
const DIALS_LONGEST_FIRST = [...PLAN_BY_DIAL.keys()].sort((a, b) => b.length - a.length);

const REMOVED = /[\s\-().\u200E\u200F\u202A-\u202E\u2066-\u2069\uFEFF]/g;

/** Western digits, without spaces, dashes, brackets, dots and direction marks. */
export function cleanPhone(text: string | null | undefined): string {
  return toWesternDigits(text ?? '').replace(REMOVED, '');
}

const MARKS = /[\u200E\u200F\uFEFF]/g;

/**
 * A phone as it is saved: ASCII digits (so that a search in either digit form
 * finds it), without direction marks, trimmed; a leading "+" and the spaces
 * the user grouped it with stay.
 */
export function storedPhone(text: string | null | undefined): string {
  return toWesternDigits(text ?? '').replace(DIRECTION_CONTROLS, '').replace(MARKS, '').trim();
}

export function fitsPlan(national: string, p: PhonePlan): boolean {
  const fits = (lengths: readonly number[], prefixes: readonly string[]) =>
    lengths.includes(national.length) && prefixes.some((x) => national.startsWith(x));
  return fits(p.mobileLengths, p.mobilePrefixes) || fits(p.landlineLengths, p.landlinePrefixes);
}

function knownDial(digits: string): string | undefined {
  return DIALS_LONGEST_FIRST.find((d) => digits.startsWith(d));
}

function countryDials(country: string): readonly string[] {
  return findCountry(country)?.dialCodes ?? findCountry('PS')!.dialCodes;
}

/** The number in international form ("+" and digits) where it can be told, else as cleaned. */
export function toInternational(text: string | null | undefined, country = 'PS'): string {
  const n = cleanPhone(text);
  if (!n) return '';
  if (n.startsWith('+')) return n;
  if (n.startsWith('00')) return '+' + n.slice(2);
  const dials = countryDials(country);
  if (n.startsWith('0')) return dials.length ? '+' + dials[0] + n.slice(1) : n;
  if (!/^\d+$/.test(n)) return n;
  const dial = knownDial(n);
  if (dial && fitsPlan(n.slice(dial.length), PLAN_BY_DIAL.get(dial)!)) return '+' + n;
  const own = dials.length ? PLAN_BY_DIAL.get(dials[0]) : undefined;
  if (own && fitsPlan(n, own)) return '+' + own.dial + n;
  if (dial) return '+' + n;
  return n;
}

const BAD_STARTS = ['0', '28', '292', '293', '294', '295', '296', '80', '83', '89', '990', '997', '999'];

/** Whether a number is a usable telephone number; an empty number is valid (the field is optional). */
export function isValidPhone(text: string | null | undefined, country = 'PS'): boolean {
  const cleaned = cleanPhone(text);
  if (!cleaned) return true;
  if (!/^\+?\d+$/.test(cleaned)) return false;
  const intl = toInternational(cleaned, country);
  if (!/^\+\d{9,15}$/.test(intl)) return false;
  const digits = intl.slice(1);
  if (digits.length < 10 || digits.length > 15 || BAD_STARTS.some((s) => digits.startsWith(s))) return false;
  const dial = knownDial(digits);
  if (dial) {
    const rest = digits.slice(dial.length);
    if (!rest.startsWith('0') && fitsPlan(rest, PLAN_BY_DIAL.get(dial)!)) return true;
    const dials = countryDials(country);
    const national = /^0[1-9]/.test(cleaned) ? cleaned.slice(1) : null;
    return national !== null && dials.length > 1 && dials.some((d) => fitsPlan(national, PLAN_BY_DIAL.get(d)!));
  }
  if (/^1\d{10}$/.test(digits)) return !'01'.includes(digits[1]) && !'01'.includes(digits[4]);
  return cleaned.startsWith('+') || cleaned.startsWith('00');
}

/** The digits for a WhatsApp chat (international form without "+"), or "" when not 7 to 15 digits. */
export function whatsappDigits(text: string | null | undefined, country = 'PS'): string {
  const digits = toInternational(text, country).replace(/^\+/, '');
  return /^\d{7,15}$/.test(digits) ? digits : '';
}

/** The click-to-chat address with the text, or the share address when there is no number. */
export function whatsappUrl(text: string | null | undefined, message: string, country = 'PS'): string {
  const digits = whatsappDigits(text, country);
  const encoded = encodeURIComponent(message);
  return digits ? `https://wa.me/${digits}?text=${encoded}` : `https://wa.me/?text=${encoded}`;
}

function groupNational(n: string): string {
  switch (n.length) {
    case 7: return `${n.slice(0, 3)} ${n.slice(3)}`;
    case 8: return `${n.slice(0, 4)} ${n.slice(4)}`;
    case 9: return `${n.slice(0, 3)} ${n.slice(3, 6)} ${n.slice(6)}`;
    case 10: return `${n.slice(0, 3)} ${n.slice(3, 6)} ${n.slice(6)}`;
    default: return n;
  }
}

/** The number as shown: "+code national-groups", or as typed when it cannot be told. */
export function formatPhone(text: string | null | undefined, country = 'PS'): string {
  const intl = toInternational(text, country);
  if (!/^\+\d{7,15}$/.test(intl)) return text ?? '';
  const digits = intl.slice(1);
  if (/^1\d{10}$/.test(digits)) return `+1 ${digits.slice(1, 4)} ${digits.slice(4, 7)} ${digits.slice(7)}`;
  const dial = knownDial(digits);
  return dial ? `+${dial} ${groupNational(digits.slice(dial.length))}` : intl;
}
