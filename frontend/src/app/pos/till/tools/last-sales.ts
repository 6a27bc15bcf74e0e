import { ShareCard } from '../../../domain/chat/chat-types';
import { InjectionToken, inject } from '@angular/core';
import { saleDisplayNumber } from '../../sales/display-number';
import { SaleRecord } from '../../../domain/sales/sale.service';
import { TillReturns as TillReturnTools } from '../../returns/till-returns';

/** One sale of the last-sales list as the cashier reads it. */
export interface LastSaleRow {
  id: string;
  number: string;
  client: string;
  recipient: string;
  credit: boolean;
  cancelled: boolean;
  record: SaleRecord;
}

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

export function lastSaleRow(record: SaleRecord): LastSaleRow {
  const payments = Array.isArray(record['payments']) ? (record['payments'] as Record<string, unknown>[]) : [];
  return {
    id: text(record['id']),
    number: saleDisplayNumber(record),
    client: text(record['client_name']) || 'زبون نقدي',
    recipient: text(record['purchaser']),
    credit: record['payment_type'] === 'credit' || payments.some((p) => p['method'] === 'credit' && Number(p['amount']) > 0),
    cancelled: record['is_cancelled'] === true,
    record,
  };
}

/** The chat card of a sale the server has (a sale saved only on this device has none). */
export function saleShareCard(r: LastSaleRow, format: (amount: unknown) => string): ShareCard | null {
  if (!/^\d+$/.test(r.id)) return null;
  const total = r.record['final_total'] ?? r.record['total_amount'] ?? r.record['amount'];
  return {
    entityType: 'sale', entityId: r.id, title: `فاتورة بيع ${r.number}`, reference: r.number,
    subtitle: [r.client, total !== undefined && total !== null && total !== '' ? format(total) : ''].filter(Boolean).join(' — '),
  };
}

/**
 * The ten newest sales: the shop's newest first, with this till's own
 * latest sale on top when the shop's list does not hold it yet (saved on
 * the device, or the list could not be read).
 */
export function lastSaleRows(server: readonly SaleRecord[], own: SaleRecord | null): LastSaleRow[] {
  const list = [...server];
  const ownId = own ? text(own['id']) : '';
  const ownUuid = own ? text(own['client_uuid']) : '';
  if (own && !list.some((r) => text(r['id']) === ownId || (ownUuid && text(r['client_uuid']) === ownUuid))) list.unshift(own);
  return list.slice(0, 10).map(lastSaleRow);
}

/** Returns from the till, when the returns screens provide them. */
export interface TillReturns {
  /** The return of this sale. */
  returnSale(sale: SaleRecord): void;
  /** A return without its invoice. */
  freeReturn(): void;
}

export const TILL_RETURNS = new InjectionToken<TillReturns | null>('TILL_RETURNS', { providedIn: 'root', factory: () => inject(TillReturnTools) });
