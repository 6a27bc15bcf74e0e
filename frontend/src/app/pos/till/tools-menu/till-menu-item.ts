import { Injector } from '@angular/core';
import { TillToolId } from '../till-tools';

/**
 * One entry of the till's tools menu. `tool` names the permission row that
 * opens it (a cashier without it is told why); `shownWhen` hides an entry
 * that makes no sense for this cashier at all. `run` gets the till's
 * injector and does the work (usually opening a dialog).
 */
export interface TillMenuItem {
  id: string;
  label: string;
  /** Lower first; the groups are spaced by hundreds (sales 100, drawer 200, stock 300, other 400). */
  order: number;
  tool: TillToolId | null;
  shownWhen?: (can: (permission: string) => boolean) => boolean;
  run(injector: Injector): unknown;
}

/** The entries in menu order, without the hidden ones. */
export function menuEntries(items: readonly TillMenuItem[], can: (permission: string) => boolean): TillMenuItem[] {
  return items.filter((i) => !i.shownWhen || i.shownWhen(can)).sort((a, b) => a.order - b.order || a.id.localeCompare(b.id));
}
