import { Injectable, inject } from '@angular/core';
import { Title } from '@angular/platform-browser';
import { PosCartService } from '../cart/pos-cart.service';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClient, TillClients } from '../till/till-clients';

type Row = Record<string, unknown>;

/** A client record from the server or the device in the till's shape. */
export function tillClientOf(row: Row): TillClient {
  return {
    ...(row as object),
    id: row['id'] as string | number,
    name: String(row['client_name'] ?? row['name'] ?? ''),
    phone: String(row['phone'] ?? ''),
    balance: String(row['balance'] ?? '0'),
    debt_limit: String(row['debt_limit'] ?? '0'),
    notes: String(row['notes'] ?? ''),
    client_number_display: String(row['client_number_display'] ?? ''),
  };
}

/**
 * Changing the sale's client. The draft's edit guard is asked first; lines
 * already in the cart keep their prices (the client's book prices what is
 * added next).
 */
@Injectable({ providedIn: 'root' })
export class TillClientChoice {
  private readonly cart = inject(PosCartService);
  private readonly checkout = inject(TillCheckout);
  private readonly clients = inject(TillClients);
  private readonly title = inject(Title);

  select(client: TillClient | null): boolean {
    if (!this.cart.guard.canEdit()) return false;
    const reprice = this.cart.selectedItems().length === 0;
    this.checkout.selectedClient.set(client);
    this.title.setTitle(client ? `${client.name} — كستو` : 'نقاط البيع — كستو');
    void this.clients.priceBook(client).then((book) => {
      if (book !== 'stale') this.cart.setClientPrices(book, reprice);
    });
    return true;
  }

  /** The selected client's record replaced by a fresher one (an edit, a payment). */
  refresh(client: TillClient): void {
    if (String(this.checkout.selectedClient()?.id) === String(client.id)) this.checkout.selectedClient.set(client);
  }
}
