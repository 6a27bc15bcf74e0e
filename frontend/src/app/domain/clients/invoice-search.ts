type Row = Record<string, unknown>;

/** Arabic text folded for matching: lower case, no diacritics, one alef, ta marbuta as ha, alef maqsura as ya. */
export function foldArabic(text: unknown): string {
  return String(text ?? '').toLowerCase()
    .replace(/[\u064B-\u065F\u0670\u0640]/g, '')
    .replace(/[أإآ]/g, 'ا').replace(/ة/g, 'ه').replace(/ى/g, 'ي');
}

/** An invoice line matches when its folded name holds the folded text, or its barcode holds the text. */
export function itemMatches(item: Row, text: string): boolean {
  const q = text.trim();
  if (!q) return false;
  return foldArabic(item['product_name']).includes(foldArabic(q)) || String(item['barcode'] ?? '').includes(q);
}

export const ITEMS_SHOWN = 4;

/** The lines an invoice shows: the matching ones first while searching, at most four unless expanded; and how many are hidden. */
export function shownItems(items: readonly Row[], text: string, expanded: boolean): { items: Row[]; hidden: number } {
  const ordered = text.trim() ? [...items.filter((i) => itemMatches(i, text)), ...items.filter((i) => !itemMatches(i, text))] : [...items];
  const shown = expanded ? ordered : ordered.slice(0, ITEMS_SHOWN);
  return { items: shown, hidden: ordered.length - shown.length };
}

/** "فاتورة واحدة", "فاتورتان", "3 فواتير" up to ten, then "11 فاتورة". */
export function invoiceCountText(n: number): string {
  if (n === 1) return 'فاتورة واحدة';
  if (n === 2) return 'فاتورتان';
  if (n >= 3 && n <= 10) return `${n} فواتير`;
  return `${n} فاتورة`;
}
