import { Injectable, inject } from '@angular/core';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { DocRecord } from '../../printing/pdf/documents/document-context';
import { KitchenTicket, TableOrder } from './restaurant-types';

/** The kitchen ticket and the pre-bill of the dining room, as the shop's documents print them. */
@Injectable({ providedIn: 'root' })
export class RestaurantPrinting {
  private readonly printer = inject(DocumentPrinter);

  ticket(ticket: KitchenTicket): Promise<boolean> {
    return this.printer.kitchenTicket(ticket as unknown as DocRecord).catch(() => false);
  }

  /** The pre-bill with the server's figures (never summed again here) and the settings' footer. */
  preBill(order: TableOrder, footer: string): Promise<boolean> {
    const record: DocRecord = {
      ...(order as unknown as DocRecord), guests: String(order.guests_count), service_percent: order.service_charge_percent,
      service_amount: order.service_charge_amount, discount: order.discount_amount, amount: order.total_amount, footer,
    };
    return this.printer.preBill(record).catch(() => false);
  }
}
