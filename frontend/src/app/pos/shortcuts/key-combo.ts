const MODIFIER_CODES = new Set(['ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'ShiftLeft', 'ShiftRight', 'MetaLeft', 'MetaRight',
  'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'OSLeft', 'OSRight']);
const KEY_CODES: Record<string, string> = {
  '/': 'Slash', '?': 'Slash', '-': 'Minus', '=': 'Equal', '+': 'Equal', ' ': 'Space', '.': 'Period', ',': 'Comma', ';': 'Semicolon', Del: 'Delete', Esc: 'Escape',
};

type KeyFields = Pick<KeyboardEvent, 'code' | 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** The physical key of an event, read off its key when it has no code. */
function codeOf(e: Pick<KeyboardEvent, 'code' | 'key'>): string | null {
  if (e.code) return e.code;
  const k = e.key ?? '';
  if (/^[a-z]$/i.test(k)) return 'Key' + k.toUpperCase();
  if (/^\d$/.test(k)) return 'Digit' + k;
  return KEY_CODES[k] ?? (k || null);
}

/** Whether the event is a modifier alone (the settings page shows "Ctrl+…" while recording). */
export function isModifierOnly(e: Pick<KeyboardEvent, 'code' | 'key'>): boolean {
  const code = codeOf(e);
  return !code || MODIFIER_CODES.has(code);
}

/** "Ctrl", "Alt", "Shift" and the key code joined by "+" (Meta counts as Ctrl); null for a bare modifier. */
export function comboOf(e: KeyFields): string | null {
  const code = codeOf(e);
  if (!code || MODIFIER_CODES.has(code) || e.key === 'Dead' || e.key === 'Process') return null;
  return [e.ctrlKey || e.metaKey ? 'Ctrl' : '', e.altKey ? 'Alt' : '', e.shiftKey ? 'Shift' : '', code].filter(Boolean).join('+');
}

const PRINTING = /^(Key[A-Z]|Digit\d|Numpad\d|NumpadDecimal|Slash|Backslash|Minus|Equal|Period|Comma|Semicolon|Quote|Backquote|BracketLeft|BracketRight|Space|IntlBackslash)$/;

/** A combination that types a character (no Ctrl or Alt): never a shortcut inside a field. */
export function isPrinting(combo: string): boolean {
  const parts = combo.split('+');
  return !parts.includes('Ctrl') && !parts.includes('Alt') && PRINTING.test(parts[parts.length - 1]);
}

const PUNCTUATION: Record<string, string> = {
  Slash: '/', Backslash: '\\', Minus: '-', Equal: '=', Period: '.', Comma: ',', Semicolon: ';', Quote: "'", Backquote: '`',
  BracketLeft: '[', BracketRight: ']', Space: 'Space', IntlBackslash: '\\',
};
const NAMED: Record<string, string> = {
  Escape: 'Esc', Delete: 'Del', Insert: 'Ins', Backspace: '⌫', PageUp: 'PgUp', PageDown: 'PgDn', ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→',
  NumpadAdd: 'Num +', NumpadSubtract: 'Num −', NumpadMultiply: 'Num *', NumpadDivide: 'Num /', NumpadDecimal: 'Num .', NumpadEnter: 'Num Enter',
};

/** One part of a combination as the cashier reads it. */
function shownPart(part: string): string {
  if (NAMED[part]) return NAMED[part];
  if (PUNCTUATION[part]) return PUNCTUATION[part];
  if (part.startsWith('Numpad')) return 'Num ' + part.slice('Numpad'.length);
  if (part.startsWith('Key')) return part.slice(3);
  if (part.startsWith('Digit')) return part.slice(5);
  return part;
}

/** "Ctrl+Shift+KeyD" → "Ctrl+Shift+D". */
export function displayCombo(combo: string): string {
  return combo.split('+').map(shownPart).join('+');
}

export const COMBO_CHECK_TEXTS = {
  reserved: 'هذا الزر محجوز لعمله الثابت في نقطة البيع (إغلاق، تأكيد، تنقّل)',
  printing: 'زرٌّ يطبع حرفاً يتعارض مع البحث وقارئ الباركود — أضف Ctrl أو Alt أو استعمل أزرار F',
  browser: 'المتصفح أو النظام يحجز هذه التركيبة ولا تصل إلى الصفحة',
} as const;

const RESERVED = new Set(['Escape', 'Enter', 'NumpadEnter', 'Tab', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
const BROWSER_OWNED = new Set(['Ctrl+KeyW', 'Ctrl+KeyT', 'Ctrl+KeyN', 'Ctrl+Shift+KeyN', 'Ctrl+Shift+KeyT', 'Ctrl+Shift+KeyW', 'Ctrl+Tab', 'Ctrl+Shift+Tab',
  'Ctrl+PageUp', 'Ctrl+PageDown', 'Alt+F4', 'Alt+Tab', 'Ctrl+Alt+Delete', ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((d) => `Ctrl+Digit${d}`)]);
const BROWSER_MEANING: Record<string, string> = {
  F5: 'يعيد تحميل الصفحة في المتصفح', 'Ctrl+KeyR': 'يعيد تحميل الصفحة في المتصفح', F11: 'يبدّل وضع ملء الشاشة',
  'Alt+ArrowLeft': 'رجوع للصفحة السابقة في المتصفح', 'Alt+ArrowRight': 'تقدّم للصفحة التالية في المتصفح', 'Alt+KeyD': 'ينقل التركيز لشريط العنوان في كروم',
  'Alt+KeyF': 'يفتح قائمة كروم', 'Alt+KeyE': 'يفتح قائمة كروم', 'Ctrl+KeyL': 'ينقل التركيز لشريط العنوان', 'Ctrl+KeyP': 'يفتح نافذة الطباعة',
  'Ctrl+Shift+KeyI': 'يفتح أدوات المطوّر', F12: 'يفتح أدوات المطوّر عند بعض المتصفحات',
};

/** Whether a combination may be bound: refused with its error, or accepted (perhaps with a warning). */
export function checkCombo(combo: string): { error: string } | { warning: string | null } {
  if (RESERVED.has(combo)) return { error: COMBO_CHECK_TEXTS.reserved };
  if (isPrinting(combo)) return { error: COMBO_CHECK_TEXTS.printing };
  if (BROWSER_OWNED.has(combo)) return { error: COMBO_CHECK_TEXTS.browser };
  const meaning = BROWSER_MEANING[combo];
  return { warning: meaning ? `تنبيه: هذه التركيبة ${meaning} — ستُستبدل وظيفتها داخل نقطة البيع` : null };
}
