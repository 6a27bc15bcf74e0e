import { SalePayload } from './sale-payload';

/**
 * Remembers the mutation id of a sale that failed to save, so that trying
 * the same cart again sends the same id (a server that recorded the sale
 * before the failure answers with it), while a changed cart is a new sale.
 */
export class SaleAttempts {
  private last: { key: string; clientUuid: string; receipt: string | null } | null = null;

  private static key(payload: SalePayload): string {
    const { client_uuid: _u, local_receipt_number: _r, sale_date: _d, id: _i, ...rest } = payload;
    return JSON.stringify(rest);
  }

  /** The id and local number to reuse for this payload, when its last try failed. */
  reuse(payload: SalePayload): { clientUuid: string; receipt: string | null } | null {
    return this.last && this.last.key === SaleAttempts.key(payload) ? { clientUuid: this.last.clientUuid, receipt: this.last.receipt } : null;
  }

  failed(payload: SalePayload, clientUuid: string, receipt: string | null): void {
    this.last = { key: SaleAttempts.key(payload), clientUuid, receipt };
  }

  succeeded(): void {
    this.last = null;
  }
}
