/** Finding the money figures on a page, for the privacy mask. */

const SIGNS = ['₪', 'ش.ج', '\u20C1', '$', '€', '£', '₺', 'ر.س', 'ر.ي', 'ر.ق', 'ر.ع', 'د.أ', 'د.إ', 'د.ك', 'د.ب', 'د.ع', 'د.م', 'د.ج',
  'د.ت', 'د.ل', 'ج.م', 'ج.س', 'ل.ل', 'ل.س', 'أ.م', 'ش.ص', 'ف.ج', 'ف.ق'];
const D = '[0-9\u0660-\u0669]';
// A number with exactly two decimals, or with thousands grouping, not preceded by a digit, "/", ":" or ".".
const MONEY_NUMBER = new RegExp(`(?<![0-9\u0660-\u0669/:.٫])(?:${D}+[.٫]${D}{2}(?!${D})|${D}{1,3}(?:[,٬]${D}{3})+)`);
const SKIPPED_TAGS = new Set(['SCRIPT', 'STYLE', 'TEXTAREA', 'OPTION']);
const MAX_TEXT = 160;

/** Whether a text looks like an amount of money. */
export function looksLikeMoney(text: string): boolean {
  return SIGNS.some((s) => text.includes(s)) || MONEY_NUMBER.test(text);
}

function ownText(el: Element): string {
  let text = '';
  for (let n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3) text += n.nodeValue ?? '';
  return text;
}

/**
 * Marks every element whose own text looks like money under a root; returns
 * how many were marked. The whole text of an element is read only for one
 * whose own text already looks like money.
 */
export function markMoney(root: Element): number {
  let marked = 0;
  const visit = (el: Element) => {
    if (SKIPPED_TAGS.has(el.tagName) || el.hasAttribute('data-privacy-skip')) return;
    const own = el.firstChild ? ownText(el) : '';
    if (own.trim() && looksLikeMoney(own) && (el.textContent ?? '').length <= MAX_TEXT) {
      el.classList.add('pm-money');
      marked++;
    }
    for (let child = el.firstElementChild; child; child = child.nextElementSibling) visit(child);
  };
  if (!root.closest('[data-privacy-skip]')) visit(root);
  return marked;
}
