import { Injectable, inject } from '@angular/core';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClient } from '../../domain/clients/till-clients';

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

/** Changing the sale's client from the panel: the draft's edit guard is asked first. */
@Injectable({ providedIn: 'root' })
export class TillClientChoice {
  private readonly cart = inject(PosCartService);
  private readonly checkout = inject(TillCheckout);

  select(client: TillClient | null): boolean {
    if (!this.cart.guard.canEdit()) return false;
    void this.checkout.selectClient(client);
    return true;
  }

  /** The selected client's record replaced by a fresher one (an edit, a payment). */
  refresh(client: TillClient): void {
    if (String(this.checkout.selectedClient()?.id) === String(client.id)) this.checkout.selectedClient.set(client);
  }
}
