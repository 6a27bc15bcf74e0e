import { Router } from '@angular/router';
import { TillMenuItem } from '../tools-menu/till-menu-item';
import { TILL_MENU_ITEMS } from '../tools-menu/till-menu-items';

/** Entries of the header's "المزيد" that lead off the till, beside the tools it shares with the tools menu. */
const LEAVING_ITEMS: readonly TillMenuItem[] = [
  { id: 'shortcuts', label: 'تخصيص الاختصارات', order: 440, tool: 'customizeShortcuts', run: (i) => i.get(Router).navigate(['/pos-shortcuts']) },
  { id: 'bank-alerts', label: 'الإشعارات البنكية', order: 450, tool: null, run: (i) => i.get(Router).navigate(['/bank-alerts']) },
];

export const MORE_MENU_ITEMS: readonly TillMenuItem[] = [...TILL_MENU_ITEMS, ...LEAVING_ITEMS];
