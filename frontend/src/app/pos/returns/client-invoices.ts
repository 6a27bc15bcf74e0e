import type { SaleForReturn } from './sale-return.service';

type Doc = Record<string, unknown>;

const fixed = (n: number) => String(Math.round(n * 1000) / 1000);
const fold = (v: unknown) => String(v ?? '').replace(/\s+/g, '').toLowerCase();

/**
 * A sale read on the device as the client-invoices panel lists it: what was
 * returned of each line and what is left (texts, in the sale's unit), and
 * whether it came back in full, in part or not at all. Lines of a sale still
 * in the outbox have no id yet.
 */
export function invoiceOfSale(sale: SaleForReturn): Doc {
  const items = sale.lines.map((l) => ({
    id: l.id, product: l.product, product_name: l.productName, product_unit: l.unit, unit_name: l.unitName, conversion_factor: String(l.factor),
    quantity: fixed(l.quantity), price: String(l.price), refundable_unit_price: String(l.refundable / 1000),
    returned_quantity: fixed(l.returned), remaining_quantity: fixed(Math.max(0, l.quantity - l.returned)),
  }));
  const r = sale.record;
  const status = items.every((i) => Number(i.remaining_quantity) <= 0) ? 'full' : items.some((i) => Number(i.returned_quantity) > 0) ? 'partial' : 'none';
  return {
    id: sale.ref, serial: sale.local ? null : (r['serial'] ?? null), local_receipt_number: r['local_receipt_number'] ?? null, sale_date: sale.date,
    amount: String(r['amount'] ?? r['total_amount'] ?? '0'), discount: String(r['discount'] ?? '0'), rounding: String(r['rounding'] ?? '0'),
    payment_type: r['payment_type'] ?? null, note: String(r['note'] ?? ''), items_count: items.length, return_status: status, items, is_offline: sale.local,
  };
}

/** Whether a listed invoice matches the panel's search: its number or one of its products (spaces and case aside). */
export function invoiceMatches(invoice: Doc, query: string): boolean {
  const q = fold(query);
  if (!q) return true;
  if ([invoice['serial'], invoice['local_receipt_number']].some((v) => fold(v).includes(q))) return true;
  return ((invoice['items'] ?? []) as Doc[]).some((i) => fold(i['product_name']).includes(q));
}
