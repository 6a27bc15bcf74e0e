import { TillLastSale } from '../till-last-sale';
import { TillMenuItem } from './till-menu-item';

/**
 * Every entry of the till's tools menu. A new tool adds its entry here
 * (one line, its own file for the rest).
 */
export const TILL_MENU_ITEMS: readonly TillMenuItem[] = [
  { id: 'reprint-last', label: 'طباعة آخر فاتورة', order: 110, tool: 'reprintLast', run: (i) => i.get(TillLastSale).reprint() },
  { id: 'cancel-last', label: 'إلغاء آخر فاتورة', order: 120, tool: 'cancelLast', run: (i) => i.get(TillLastSale).cancelLast() },
];
