import { Injector, Signal } from '@angular/core';
import { DraftService } from '../drafts/draft.service';
import { HeldInvoiceService } from './held-invoice.service';

/**
 * The number of held invoices from every device: this device's own and the
 * shop's open drafts. Loaded by the frame on first use, so that the frame
 * does not carry the till's code; the drafts' change notices keep it fresh.
 */
export function heldInvoiceCount(injector: Injector): Signal<number> {
  const held = injector.get(HeldInvoiceService);
  void injector.get(DraftService).refresh();
  return held.count;
}
