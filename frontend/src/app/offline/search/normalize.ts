/**
 * The one text normaliser of every local search: product names, categories,
 * unit names, client names and what people type. Spelling variants of Arabic
 * (hamza forms, taa marbuta, alef maqsura), diacritics, tatweel, punctuation
 * and Arabic-Indic digits all fold to one form.
 */

// The Arabic comma, semicolon and question mark count with their Latin twins.
const PUNCTUATION = new Set('-_–—/\\,.:;()"\'`~*#@!?%&^|[]{}،؛؟');

/** Letters folded to one form (applied after lower-casing). */
const LETTER_FOLD: Record<string, string> = {
  'أ': 'ا', 'إ': 'ا', 'آ': 'ا', 'ٱ': 'ا',
  'ة': 'ه',
  'ى': 'ي', 'ئ': 'ي',
  'ؤ': 'و',
};

const isDiacritic = (c: number) => (c >= 0x064b && c <= 0x065f) || c === 0x0670 || c === 0x0640;
const isWhite = (ch: string) => /\s/u.test(ch);

/** Text as searches compare it: lower case, folded, single-spaced, trimmed. */
export function normalizeSearchText(text: unknown): string {
  if (text === null || text === undefined) return '';
  const s = String(text);
  let out = '';
  let space = false;
  for (const ch of s) {
    const c = ch.codePointAt(0)!;
    if (isDiacritic(c)) continue;
    let mapped: string;
    if (c < 0x80) {
      if (c >= 0x41 && c <= 0x5a) mapped = String.fromCharCode(c + 32);
      else if (PUNCTUATION.has(ch) || c <= 0x20 || c === 0x7f) mapped = ' ';
      else mapped = ch;
    } else if (c >= 0x0660 && c <= 0x0669) {
      mapped = String.fromCharCode(0x30 + c - 0x0660);
    } else if (c >= 0x06f0 && c <= 0x06f9) {
      mapped = String.fromCharCode(0x30 + c - 0x06f0);
    } else if (LETTER_FOLD[ch]) {
      mapped = LETTER_FOLD[ch];
    } else if (PUNCTUATION.has(ch) || isWhite(ch)) {
      mapped = ' ';
    } else {
      // One code point at a time: no context rules (final sigma), no locale.
      mapped = ch.toLowerCase();
      if (isWhite(mapped)) mapped = ' ';
    }
    if (mapped === ' ') {
      space = out.length > 0;
      continue;
    }
    if (space) {
      out += ' ';
      space = false;
    }
    out += mapped;
  }
  return out;
}

/** A word without its leading article, when it has 4 or more characters. */
export function articleFree(word: string): string {
  return word.length >= 4 && word.startsWith('ال') ? word.slice(2) : word;
}

const PHONETIC: Record<string, string> = { 'ظ': 'ض', 'ط': 'ت', 'ص': 'س', 'ذ': 'ز', 'ق': 'ك', 'گ': 'ج', 'چ': 'ج' };

/** Letters that sound alike in speech and dialects folded to one. */
export function phoneticFold(word: string): string {
  let out = '';
  for (const ch of word) out += PHONETIC[ch] ?? ch;
  return out;
}

/** Text without its spaces. */
export const withoutSpaces = (text: string) => text.replace(/ /g, '');

/** Digits only. */
export const isDigitsOnly = (text: string) => /^[0-9]+$/.test(text);

/** Digits without their leading zeros ("0" when all are zeros); other text unchanged. */
export function stripLeadingZeros(text: string): string {
  if (!isDigitsOnly(text)) return text;
  const stripped = text.replace(/^0+/, '');
  return stripped === '' ? '0' : stripped;
}

/** Telephone digits as matched: digits only, without a 970/972 country code or leading zeros. */
export function phoneDigits(text: unknown): string {
  const digits = normalizeSearchText(text).replace(/[^0-9]/g, '');
  return digits.replace(/^(00970|00972|970|972)/, '').replace(/^0+/, '');
}
