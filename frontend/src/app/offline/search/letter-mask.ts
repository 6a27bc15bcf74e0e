/**
 * A 31-bit letter mask of a text: Arabic letters in 24 groups (letters that
 * sound alike share one), anything else in one of 7 bits by its code. A text
 * can hold a query's letters only when the query's mask has no bit outside
 * the text's, so most names are skipped before any comparison.
 */

const GROUPS: string[] = [
  'اءأإآٱ', 'بپ', 'تط', 'ث', 'جگچ', 'ح', 'خ', 'د', 'ذزژ', 'ر', 'سص', 'ش', 'ضظ', 'ع', 'غ', 'فڤ', 'قكک', 'ل', 'م', 'ن', 'هةۀ', 'وؤ', 'يىئی',
];
const OTHER_ARABIC = 23;
const groupOf = new Map<number, number>();
GROUPS.forEach((letters, g) => {
  for (const ch of letters) groupOf.set(ch.codePointAt(0)!, g);
});

export function letterMask(text: string): number {
  let mask = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x20) continue;
    const g = groupOf.get(c);
    if (g !== undefined) mask |= 1 << g;
    else if (c >= 0x0621 && c <= 0x06ff) mask |= 1 << OTHER_ARABIC;
    else mask |= 1 << (24 + (c % 7));
  }
  return mask;
}

/** How many of the query's bits the text lacks. */
export function missingBits(queryMask: number, textMask: number): number {
  let m = (queryMask & ~textMask) >>> 0;
  let n = 0;
  while (m) {
    m &= m - 1;
    n++;
  }
  return n;
}
