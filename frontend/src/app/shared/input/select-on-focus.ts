// Number fields select their whole content when they gain focus or are
// clicked, so a cashier can type over an amount at once.

const NEVER = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'color', 'range', 'image', 'hidden']);
const NUMBER_CLASSES = ['select-on-focus', 'tabular-nums', 'font-mono'];
const NUMBER_WORDS = ['amount', 'price', 'qty', 'quantity', 'discount', 'total', 'cash', 'cost', 'subtotal', 'balance',
  'rate', 'weight', 'pay', 'paid', 'num', 'count', 'sum', 'باقي', 'مبلغ', 'سعر', 'كمية', 'خصم', 'دفع', 'وزن', 'رصيد', 'دفعة'];
/** A number (Western or Arabic-Indic digits, grouped or not, with a decimal part) optionally followed by a currency or unit sign. */
const NUMBER_VALUE = /^\s*[+-]?[0-9٠-٩]+(?:[,٬][0-9٠-٩]{3})*(?:[.٫][0-9٠-٩]+)?\s*[^\s0-9٠-٩]{0,4}\s*$/;
const DRAG_LIMIT_PX = 6;
const REPEAT_DELAYS_MS = [0, 25, 60];

export function looksLikeNumber(value: string): boolean {
  return NUMBER_VALUE.test(value);
}

/** Whether an element is a number field whose content is selected on focus. */
export function isNumberField(el: Element | null): el is HTMLInputElement {
  if (!(el instanceof HTMLInputElement)) return false;
  const type = (el.getAttribute('type') ?? 'text').toLowerCase();
  if (NEVER.has(type) || el.readOnly || el.disabled) return false;
  if (type === 'number' || type === 'tel') return true;
  const mode = (el.getAttribute('inputmode') ?? '').toLowerCase();
  if (mode === 'numeric' || mode === 'decimal') return true;
  if (el.hasAttribute('data-autoselect') || NUMBER_CLASSES.some((c) => el.classList.contains(c))) return true;
  if (el.hasAttribute('step') || el.hasAttribute('min') || el.hasAttribute('max')) return true;
  const labels = [...(el.labels ?? [])].map((l) => l.textContent ?? '');
  const names = [el.name, el.id, el.placeholder, el.getAttribute('aria-label') ?? '', ...labels].join(' ').toLowerCase();
  if (NUMBER_WORDS.some((w) => names.includes(w))) return true;
  return el.value !== '' && looksLikeNumber(el.value);
}

function selectAll(el: HTMLInputElement): void {
  try { el.select(); } catch { /* some input types refuse selection */ }
}

/**
 * Selects the field's content now and a few times more, unless another
 * element took the focus or the user typed meanwhile: a late selection would
 * make the next key replace what was just typed (a busy page loses the first
 * digit of an amount).
 */
function selectRepeatedly(el: HTMLInputElement, doc: Document): void {
  let typed = false;
  const onInput = () => { typed = true; };
  el.addEventListener('input', onInput);
  const again = () => { if (!typed && doc.activeElement === el) selectAll(el); };
  again();
  queueMicrotask(again);
  for (const ms of REPEAT_DELAYS_MS) setTimeout(again, ms);
  doc.defaultView?.requestAnimationFrame?.(again);
  setTimeout(() => el.removeEventListener('input', onInput), REPEAT_DELAYS_MS[REPEAT_DELAYS_MS.length - 1] + 100);
}

/** Installs the page-wide behaviour; returns the function that removes it. */
export function installSelectOnFocus(doc: Document = document): () => void {
  let down: { x: number; y: number; target: EventTarget | null } | null = null;
  const onFocus = (e: FocusEvent) => { if (isNumberField(e.target as Element)) selectRepeatedly(e.target as HTMLInputElement, doc); };
  const onDown = (e: MouseEvent) => { down = e.button === 0 ? { x: e.clientX, y: e.clientY, target: e.target } : null; };
  const onUp = (e: MouseEvent) => {
    const start = down;
    down = null;
    const el = e.target as Element;
    if (!start || e.button !== 0 || start.target !== el || !isNumberField(el)) return;
    if (Math.hypot(e.clientX - start.x, e.clientY - start.y) > DRAG_LIMIT_PX) return;
    if (el.selectionStart !== el.selectionEnd) return;
    selectRepeatedly(el, doc);
  };
  doc.addEventListener('focusin', onFocus);
  doc.addEventListener('mousedown', onDown);
  doc.addEventListener('mouseup', onUp);
  return () => {
    doc.removeEventListener('focusin', onFocus);
    doc.removeEventListener('mousedown', onDown);
    doc.removeEventListener('mouseup', onUp);
  };
}
