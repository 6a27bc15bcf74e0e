import { InjectionToken } from '@angular/core';

/** The kinds of saved document the frame can preview. */
export type PreviewKind = 'sale' | 'sale_return' | 'purchase' | 'purchase_return' | 'client_payment' | 'supplier_payment' | 'expense' | 'journal_entry';

/** Opens a saved document in the frame's preview. */
export interface DocumentOpener {
  open(kind: PreviewKind, id: string): void;
}

/**
 * The frame's document preview, once it is provided. Without it the palette
 * opens the document's row in the operations log or the journal instead.
 */
export const DOCUMENT_OPENER = new InjectionToken<DocumentOpener | null>('DOCUMENT_OPENER', { providedIn: 'root', factory: () => null });
