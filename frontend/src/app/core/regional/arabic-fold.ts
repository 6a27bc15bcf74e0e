/**
 * Text folded for matching what people type: lower case; أ إ آ as ا; ى as ي;
 * ة as ه; Arabic diacritics and the tatweel removed; trimmed.
 */
export function foldArabic(text: string | null | undefined): string {
  return (text ?? '')
    .toLowerCase()
    .replace(/[أإآ]/g, 'ا')
    .replace(/ى/g, 'ي')
    .replace(/ة/g, 'ه')
    .replace(/[\u064B-\u065F\u0670\u0640]/g, '')
    .trim();
}
