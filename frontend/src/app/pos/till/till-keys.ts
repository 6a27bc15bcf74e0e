/** When a till key works: never over a dialog ("no-modal"), also over one ("always"), or only with an empty field ("empty-field"). */
export type KeyWhen = 'no-modal' | 'always' | 'empty-field';

export interface TillKey {
  action: string;
  combos: readonly string[];
  when: KeyWhen;
}

/** The till's actions and their default keys, in matching order. */
export const TILL_KEYS: readonly TillKey[] = [
  { action: 'pay.cash', combos: ['F10'], when: 'no-modal' },
  { action: 'pay.cash_print', combos: ['F11'], when: 'no-modal' },
  { action: 'pay.card', combos: ['F9'], when: 'no-modal' },
  { action: 'pay.mixed', combos: ['F6'], when: 'no-modal' },
  { action: 'pay.credit', combos: ['F7'], when: 'no-modal' },
  { action: 'pay.bank_transfer', combos: ['Shift+F8'], when: 'no-modal' },
  { action: 'pay.cash_bank_return', combos: ['F4'], when: 'no-modal' },
  { action: 'invoice.clear_cart', combos: ['Ctrl+Delete'], when: 'no-modal' },
  { action: 'invoice.discount', combos: ['Ctrl+KeyD'], when: 'no-modal' },
  { action: 'cart.line_next', combos: ['Alt+ArrowDown'], when: 'no-modal' },
  { action: 'cart.line_prev', combos: ['Alt+ArrowUp'], when: 'no-modal' },
  { action: 'cart.qty_inc', combos: ['NumpadAdd'], when: 'empty-field' },
  { action: 'cart.qty_dec', combos: ['NumpadSubtract'], when: 'empty-field' },
  { action: 'cart.remove_line', combos: ['Delete'], when: 'empty-field' },
  { action: 'cart.edit_qty', combos: ['Alt+KeyQ'], when: 'no-modal' },
  { action: 'client.search', combos: ['Alt+KeyC'], when: 'no-modal' },
  { action: 'catalog.focus_search', combos: ['Ctrl+KeyF'], when: 'no-modal' },
  { action: 'tools.return', combos: ['Shift+F3'], when: 'no-modal' },
  { action: 'tools.print_last', combos: ['F12'], when: 'no-modal' },
  { action: 'tools.cancel_last_sale', combos: ['Ctrl+Shift+F12'], when: 'no-modal' },
  { action: 'tools.mute', combos: ['Ctrl+KeyM'], when: 'no-modal' },
];

const MODIFIER_CODES = new Set(['ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'ShiftLeft', 'ShiftRight', 'MetaLeft', 'MetaRight',
  'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'OSLeft', 'OSRight']);
const KEY_CODES: Record<string, string> = {
  '/': 'Slash', '?': 'Slash', '-': 'Minus', '=': 'Equal', '+': 'Equal', ' ': 'Space', '.': 'Period', ',': 'Comma', ';': 'Semicolon', Del: 'Delete', Esc: 'Escape',
};

/** The physical key of an event, read off its key when it has no code. */
function codeOf(e: Pick<KeyboardEvent, 'code' | 'key'>): string | null {
  if (e.code) return e.code;
  const k = e.key ?? '';
  if (/^[a-z]$/i.test(k)) return 'Key' + k.toUpperCase();
  if (/^\d$/.test(k)) return 'Digit' + k;
  return KEY_CODES[k] ?? (k || null);
}

/** "Ctrl", "Alt", "Shift" and the key code joined by "+" (Meta counts as Ctrl); null for a bare modifier. */
export function comboOf(e: Pick<KeyboardEvent, 'code' | 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): string | null {
  const code = codeOf(e);
  if (!code || MODIFIER_CODES.has(code) || e.key === 'Dead' || e.key === 'Process') return null;
  return [e.ctrlKey || e.metaKey ? 'Ctrl' : '', e.altKey ? 'Alt' : '', e.shiftKey ? 'Shift' : '', code].filter(Boolean).join('+');
}

const PRINTING = /^(Key[A-Z]|Digit\d|Numpad\d|NumpadDecimal|Slash|Backslash|Minus|Equal|Period|Comma|Semicolon|Quote|Backquote|BracketLeft|BracketRight|Space|IntlBackslash)$/;

export interface KeyFacts {
  dialogOpen: boolean;
  inTextField: boolean;
  fieldEmpty: boolean;
}

/** The till action a key combination runs, given where the focus is; null when it runs none. */
export function matchTillKey(combo: string | null, f: KeyFacts, keys: readonly TillKey[] = TILL_KEYS): string | null {
  if (!combo) return null;
  const hit = keys.find((k) => k.combos.includes(combo));
  if (!hit) return null;
  const parts = combo.split('+');
  const code = parts[parts.length - 1];
  // Typing a character into a field is never an action.
  if (f.inTextField && !parts.includes('Ctrl') && !parts.includes('Alt') && PRINTING.test(code)) return null;
  if (f.dialogOpen && hit.when !== 'always') return null;
  if (hit.when === 'empty-field' && f.inTextField && !f.fieldEmpty) return null;
  return hit.action;
}
