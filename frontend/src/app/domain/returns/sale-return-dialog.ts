import { ComponentType } from '@angular/cdk/portal';
import { InjectionToken } from '@angular/core';

/** What screens outside the till hand the till's return dialog: the sale to return from. */
export interface SaleReturnDialogData {
  sale: Record<string, unknown>;
}

/**
 * Loads the till's return dialog for screens outside the till (a client's
 * invoices): the application provides it, so that those screens do not
 * depend on the till.
 */
export const SALE_RETURN_DIALOG = new InjectionToken<() => Promise<ComponentType<unknown>>>('SALE_RETURN_DIALOG');
