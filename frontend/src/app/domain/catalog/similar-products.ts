import { tokenScore } from './index-scoring';
import { articleFree, normalizeSearchText, phoneticFold, withoutSpaces } from '../../offline/search/normalize';

type Row = Record<string, unknown>;

export interface SimilarProduct<T extends Row = Row> {
  product: T;
  score: number;
  reason: string;
  /** The name is the same one, written differently: a duplicate rather than a neighbour. */
  exact: boolean;
}

const MIN_SCORE = 50;

/** Whether one insertion, deletion or substitution turns a into b (not a swap of two letters: that is two). */
function oneEditApart(a: string, b: string): boolean {
  if (a === b || Math.abs(a.length - b.length) > 1) return false;
  const [short, long] = a.length <= b.length ? [a, b] : [b, a];
  let i = 0;
  while (i < short.length && short[i] === long[i]) i++;
  if (short.length === long.length) return short.slice(i + 1) === long.slice(i + 1);
  return short.slice(i) === long.slice(i + 1);
}

function judge(name: string, query: string, words: readonly string[], bareWords: readonly string[]): Omit<SimilarProduct, 'product'> | null {
  const noSpace = withoutSpaces(query);
  if (name === query) return { score: 100, reason: 'تطابق تام في الاسم', exact: true };
  if (withoutSpaces(name) === noSpace) return { score: 96, reason: 'تطابق تام (مع اختلاف في المسافات)', exact: true };
  if (phoneticFold(name) === phoneticFold(query)) return { score: 92, reason: 'اسم شديد الشبه (تقارب صوتي أو لهجة)', exact: true };
  if (oneEditApart(name, query)) return { score: 88, reason: 'اسم شديد الشبه (اختلاف حرف واحد)', exact: true };
  if (name.startsWith(query)) return { score: 82, reason: 'يبدأ بنفس الاسم', exact: false };
  if (name.includes(query)) return { score: 75, reason: 'يحتوي على نفس الاسم', exact: false };
  const queryWords = query.split(' ');
  const scores = queryWords.map((w) => tokenScore(w, articleFree(w), words, bareWords));
  const matched = scores.filter((s) => s >= 60);
  if (matched.length === queryWords.length) {
    const sum = matched.reduce((a, b) => a + b, 0);
    return { score: 70 + Math.round((sum / (queryWords.length * 100)) * 10), reason: 'يحتوي على كافة الكلمات المدخلة', exact: false };
  }
  if (queryWords.length > 1 && matched.length * 2 >= queryWords.length) {
    return { score: Math.round((matched.length / queryWords.length) * 60), reason: 'صنف مشابه', exact: false };
  }
  return null;
}

/**
 * Products whose names look like the one being typed, for the duplicate
 * warning of the product form: exact matches (the same name written another
 * way) first, then by score; the product being edited is left out.
 */
export function findSimilarProducts<T extends Row>(products: readonly T[], name: string, excludeId?: string | number | null, limit = 5): SimilarProduct<T>[] {
  const query = normalizeSearchText(name);
  if ([...query].length < 2) return [];
  const skip = excludeId === null || excludeId === undefined ? null : String(excludeId);
  const found: SimilarProduct<T>[] = [];
  for (const product of products) {
    if (skip !== null && String(product['id']) === skip) continue;
    const own = normalizeSearchText(product['product_name']);
    if (own === '') continue;
    const words = own.split(' ');
    const verdict = judge(own, query, words, words.map(articleFree));
    if (verdict && verdict.score >= MIN_SCORE) found.push({ product, ...verdict });
  }
  found.sort((a, b) => Number(b.exact) - Number(a.exact) || b.score - a.score);
  return found.slice(0, limit);
}
