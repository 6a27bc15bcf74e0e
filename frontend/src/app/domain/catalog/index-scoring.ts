import { articleFree, isDigitsOnly, normalizeSearchText, phoneticFold, stripLeadingZeros, withoutSpaces } from '../../offline/search/normalize';
import { boundedDistance } from '../../offline/search/edit-distance';
import { letterMask, missingBits } from '../../offline/search/letter-mask';
import { IndexEntry } from './index-entry';

/** A query prepared once per search. */
export interface PreparedQuery {
  /** Trimmed, lower-cased, digits folded: what codes are compared with. */
  code: string;
  codeNoZeros: string;
  norm: string;
  noSpace: string;
  words: string[];
  bareWords: string[];
  phoneticWords: string[];
  wordMasks: number[];
  mask: number;
  hasArabic: boolean;
  digitsOnly: boolean;
  unitHint: boolean;
  categoryHint: boolean;
}

export const STRONG_SCORE = 850;

/** Digits of any script folded to ASCII, trimmed and lower-cased: a code as typed or scanned. */
export function codeText(text: string): string {
  return text.trim().toLowerCase().replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660)).replace(/[\u06f0-\u06f9]/g, (d) => String(d.charCodeAt(0) - 0x06f0));
}

export function prepareQuery(query: string, hints: { unitNames: Iterable<string>; categoryNames: Iterable<string> }): PreparedQuery {
  const code = codeText(query);
  const norm = normalizeSearchText(query);
  const words = norm === '' ? [] : norm.split(' ');
  const bareWords = words.map(articleFree);
  const has = (names: Iterable<string>) => {
    if (norm === '') return false;
    for (const n of names) if (n.includes(norm)) return true;
    return false;
  };
  const digitsOnly = isDigitsOnly(withoutSpaces(norm));
  return {
    code,
    codeNoZeros: stripLeadingZeros(code),
    norm,
    noSpace: withoutSpaces(norm),
    words,
    bareWords,
    phoneticWords: bareWords.map(phoneticFold),
    wordMasks: bareWords.map(letterMask),
    // The article-free words decide the letters: "الخبز" must still reach "خبز عربي".
    mask: letterMask(bareWords.join(' ')),
    hasArabic: /[\u0621-\u065f\u066e-\u06ff]/.test(norm),
    digitsOnly,
    unitHint: has(hints.unitNames),
    categoryHint: has(hints.categoryNames),
  };
}

/** Best score of one query word (and its article-free form) over a text's words. */
export function tokenScore(q: string, qBare: string, words: readonly string[], bareWords: readonly string[]): number {
  let best = 0;
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    const b = bareWords[i];
    if (w === q) return 100;
    let s = 0;
    if (b === qBare) s = 95;
    else if (w.length > q.length && w.startsWith(q)) s = 85;
    else if (b.length > qBare.length && b.startsWith(qBare)) s = 80;
    else if (w.includes(q)) s = 65;
    else if (qBare !== q && b.includes(qBare)) s = 60;
    if (s > best) best = s;
  }
  return best;
}

/** Folded query word against a folded word: 70 same word, 60 its start, 50 inside it. */
export function phoneticWordScore(q: string, word: string): number {
  if (q === '') return 0;
  if (word.startsWith(q)) return word.length === q.length ? 70 : 60;
  return word.indexOf(q) > 0 ? 50 : 0;
}

export const wordTolerance = (word: string) => (word.length <= 6 ? 1 : 2);

/** Favourites, products in stock and short names come first among equals. */
export function rankingBonus(entry: IndexEntry, favorite: boolean): number {
  const stock = Number(entry.product.stock_quantity);
  return (favorite ? 40 : 0) + (Number.isFinite(stock) && stock > 0 ? 15 : 0) + (30 - Math.min(30, entry.name.length));
}

/** A code's score against the query: exact and zero-stripped equality end the search (negative), a start or a part do not. */
function codeScore(value: string, valueNoZeros: string, q: PreparedQuery, exact: number, noZeros: number, prefix: number, contains: number): number {
  if (value === '') return 0;
  if (value === q.code) return -exact;
  if (q.digitsOnly && valueNoZeros === q.codeNoZeros) return -noZeros;
  if (value.startsWith(q.code)) return prefix;
  if (value.includes(q.code)) return contains;
  return 0;
}

/** The best code score of a list of codes, negative when one matched exactly. */
function codesScore(values: readonly string[], noZeros: readonly string[], q: PreparedQuery, exact: number, zeros: number, prefix: number, contains: number): number {
  let best = 0;
  for (let i = 0; i < values.length; i++) {
    const s = codeScore(values[i], noZeros[i], q, exact, zeros, prefix, contains);
    if (s < 0) return s;
    if (s > best) best = s;
  }
  return best;
}

/** The fast pass: codes (for queries without Arabic letters), then the name; 0 when nothing matches. */
export function fastScore(entry: IndexEntry, q: PreparedQuery, favorite: boolean): number {
  let best = 0;
  if (!q.hasArabic && q.code !== '') {
    const main = codeScore(entry.barcode, entry.barcodeNoZeros, q, 3000, 2900, 2550, 1150);
    if (main < 0) return -main;
    const extra = entry.extraBarcodes.length ? codesScore(entry.extraBarcodes, entry.extraBarcodesNoZeros, q, 2850, 2800, 2500, 1100) : 0;
    if (extra < 0) return -extra;
    const unit = entry.unitBarcodes.length ? codesScore(entry.unitBarcodes, entry.unitBarcodesNoZeros, q, 2750, 2700, 2450, 1050) : 0;
    if (unit < 0) return -unit;
    best = Math.max(main, extra, unit);
    if (entry.scaleCode !== '') {
      if (entry.scaleCode === q.code || entry.scaleCode === q.codeNoZeros) return 2650;
      if (entry.scaleCode.startsWith(q.code)) best = Math.max(best, 2420);
    }
    if (entry.sku !== '') {
      if (entry.sku === q.code) return 2600;
      if (entry.sku.startsWith(q.code)) best = Math.max(best, 2400);
    }
  }
  if (q.norm !== '' && entry.name !== '' && missingBits(q.mask, entry.nameMask) === 0) best = Math.max(best, nameScore(entry, q));
  if (best < STRONG_SCORE && q.unitHint && entry.unitNames.some((u) => u.includes(q.norm))) best = STRONG_SCORE;
  if (best < 300 && q.categoryHint && entry.category.includes(q.norm)) best = 300;
  return best > 0 ? best + rankingBonus(entry, favorite) : 0;
}

function nameScore(entry: IndexEntry, q: PreparedQuery): number {
  if (entry.name === q.norm) return 2200;
  if (q.words.length === 1 && entry.bareWords.length === 1 && entry.bareWords[0] === q.bareWords[0]) return 2200;
  if (entry.name.startsWith(q.norm)) return 2000;
  let sum = 0;
  let min = 100;
  for (let i = 0; i < q.words.length; i++) {
    const s = tokenScore(q.words[i], q.bareWords[i], entry.words, entry.bareWords);
    sum += s;
    if (s < min) min = s;
  }
  const n = q.words.length;
  if (min >= 80) return 1800 + Math.min(30, Math.max(0, Math.round((sum / n - 80) * 1.5)));
  if (entry.name.includes(q.norm)) return 1620;
  if (entry.nameNoSpace.includes(q.noSpace)) return 1600;
  if (min >= 60) return 1400 + Math.min(30, Math.round((sum / (n * 100)) * 30));
  return 0;
}

/** A name word that is a misspelling of the query word, or shares its sound or its start. */
export function fuzzyWordScore(qBare: string, qPhonetic: string, bare: string, phonetic: string, tolerance: number): number {
  let best = phoneticWordScore(qPhonetic, phonetic);
  if (best === 70) return 70;
  if (qBare.length >= 3 && bare.length >= 3) {
    const d = boundedDistance(bare, qBare, tolerance);
    if (d <= 1) best = Math.max(best, 70);
    else if (d <= tolerance) best = Math.max(best, 45);
    if (bare.length > qBare.length && best < 60
      && (boundedDistance(bare, qBare, 1, qBare.length) <= 1 || boundedDistance(bare, qBare, 1, qBare.length + 1) <= 1)) best = 60;
  }
  return best;
}

/** The fuzzy pass's score of an entry the fast pass missed. */
export function fuzzyScore(entry: IndexEntry, q: PreparedQuery, favorite: boolean): number {
  const n = q.words.length;
  if (n === 0) return 0;
  let sum = 0;
  let matched = 0;
  let weak = false;
  for (let i = 0; i < n; i++) {
    const token = tokenScore(q.words[i], q.bareWords[i], entry.words, entry.bareWords);
    if (token > 0) {
      sum += token;
      matched++;
      continue;
    }
    const word = q.bareWords[i];
    const tolerance = wordTolerance(word);
    if (isDigitsOnly(word) || missingBits(q.wordMasks[i], entry.nameMask) > tolerance) continue;
    let best = 0;
    for (let j = 0; j < entry.bareWords.length && best < 70; j++) {
      best = Math.max(best, fuzzyWordScore(word, q.phoneticWords[i], entry.bareWords[j], entry.phoneticWords[j], tolerance));
    }
    if (best > 0) {
      sum += best;
      matched++;
      if (best < 60) weak = true;
    }
  }
  let score = 0;
  const average = sum / (n * 100);
  if (matched === n) score = (weak ? 400 : 600) + Math.min(30, Math.round(average * 30));
  else if (n > 1 && matched / n >= 0.6 && average >= 0.5) score = 200 + Math.min(30, Math.round(average * 30));
  return score > 0 ? score + rankingBonus(entry, favorite) : 0;
}
