/**
 * The desktop window's engine (WebKitGTK) moves a whole Arabic word by the
 * vertical offset of its leftmost glyph: a word that ends with a mark
 * (tanween, sukun, shadda, ...) has that mark as its leftmost glyph, and the
 * word is drawn raised by the mark's height above its letters (20 px at 44 px
 * with IBM Plex Sans Arabic). A zero-width non-joiner after a word-final mark
 * becomes the leftmost glyph instead: it has no offset, joins nothing and
 * draws nothing, so the word sits on its line with its mark in place.
 */

/** Arabic marks: the harakat, tanween, shadda, sukun, the small high signs and the superscript alef. */
const MARK = '\u0610-\u061A\u064B-\u065F\u0670\u06D6-\u06DC\u06DF-\u06E4\u06E7\u06E8\u06EA-\u06ED';
/** A mark that ends a word: no other mark, letter or non-joiner follows it. */
const WORD_FINAL_MARK = new RegExp(`([${MARK}])(?![${MARK}\\u0600-\\u06FF\\u0750-\\u077F\\u08A0-\\u08FF\\uFB50-\\uFDFF\\uFE70-\\uFEFF\\u200C])`, 'g');
const ANY_MARK = new RegExp(`[${MARK}]`);
const NON_JOINER = '\u200C';

/** The text with a zero-width non-joiner after each word-final Arabic mark (the same text when there is none). */
export function withWordFinalMarksKept(text: string): string {
  return ANY_MARK.test(text) ? text.replace(WORD_FINAL_MARK, `$1${NON_JOINER}`) : text;
}

/** The engine that draws such words raised: WebKit (the desktop window's), not Blink or Gecko. */
export function raisesWordFinalMarks(userAgent: string): boolean {
  return /AppleWebKit\//.test(userAgent) && !/(Chrome|Chromium|CriOS|Edg)\//.test(userAgent);
}

const TEXT_ATTRIBUTES = ['placeholder'] as const;

function mendText(node: Text): void {
  const value = node.data;
  const mended = withWordFinalMarksKept(value);
  if (mended !== value) node.data = mended;
}

function mendElement(el: Element): void {
  for (const name of TEXT_ATTRIBUTES) {
    const value = el.getAttribute(name);
    if (value === null) continue;
    const mended = withWordFinalMarksKept(value);
    if (mended !== value) el.setAttribute(name, mended);
  }
}

function mendTree(root: Node): void {
  if (root.nodeType === Node.TEXT_NODE) return mendText(root as Text);
  if (root.nodeType !== Node.ELEMENT_NODE && root.nodeType !== Node.DOCUMENT_FRAGMENT_NODE) return;
  if (root.nodeType === Node.ELEMENT_NODE) mendElement(root as Element);
  const walker = root.ownerDocument!.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) mendText(n as Text);
    else mendElement(n as Element);
  }
}

/**
 * Keeps the page's words with a final mark on their line in the desktop
 * window: the text and placeholders there now and every one the page writes
 * later. Answers the function that stops it.
 */
export function keepWordFinalMarksOnTheLine(doc: Document): () => void {
  const view = doc.defaultView;
  if (!view || !doc.body || typeof view.MutationObserver !== 'function') return () => undefined;
  mendTree(doc.body);
  const observer = new view.MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'characterData') mendText(r.target as Text);
      else if (r.type === 'attributes') mendElement(r.target as Element);
      else r.addedNodes.forEach((n) => mendTree(n));
    }
  });
  observer.observe(doc.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: [...TEXT_ATTRIBUTES] });
  return () => observer.disconnect();
}
