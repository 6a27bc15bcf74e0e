import { OutboxJob } from '../../offline/store/job-row';

type Row = Record<string, unknown>;

export const MOVEMENT_LABELS: Readonly<Record<string, string>> = {
  opening: 'رصيد افتتاحي / جرد', purchase: 'فاتورة شراء', purchase_reversal: 'إلغاء شراء', purchase_return: 'مرتجع شراء', purchase_return_reversal: 'إلغاء مرتجع شراء',
  sale: 'فاتورة بيع', sale_reversal: 'إلغاء بيع', sale_return: 'مرتجع بيع', sale_return_reversal: 'إلغاء مرتجع بيع', mfg_consumption: 'استهلاك خامات للتصنيع',
  mfg_production: 'توريد إنتاج', transfer_out: 'مناقلة صادرة', transfer_in: 'مناقلة واردة', variant_out: 'تصحيح متغيّر صادر', variant_in: 'تصحيح متغيّر وارد',
  reservation: 'حجز لطلب', reservation_release: 'فك حجز', damage: 'تالف / هالك', return: 'مرتجع تالف', adjustment: 'تعديل يدوي',
};

export const movementLabel = (type: unknown) => MOVEMENT_LABELS[String(type)] ?? String(type ?? '');

/** The movements the device's pending jobs make: a movement job one row, a transfer one row out and one in per item. */
export function pendingMovementRows(jobs: readonly OutboxJob[], filters: Record<string, string> = {}): Row[] {
  const rows: Row[] = [];
  const at = (j: OutboxJob) => new Date(Number(j.created_at) || Date.now()).toISOString();
  for (const j of jobs) {
    if (j.status === 'synced' || !j.payload) continue;
    const p = j.payload;
    const base = { is_offline: true, is_pending_sync: true, created_at: at(j), note: p['note'] ?? '' };
    if (j.type === 'stock_movement') {
      rows.push({ ...base, id: `offline-${j.id}`, product: p['product'], warehouse: p['warehouse'], quantity_delta: String(p['quantity_delta']), movement_type: p['movement_type'], movement_type_label: movementLabel(p['movement_type']) });
    } else if (j.type === 'stock_transfer') {
      for (const [i, item] of ((p['items'] as Row[]) ?? []).entries()) {
        const q = Number(item['quantity']) || 0;
        rows.push({ ...base, id: `offline-${j.id}-${i}-out`, product: item['product'], warehouse: p['from_warehouse'], quantity_delta: String(-q), movement_type: 'transfer_out', movement_type_label: movementLabel('transfer_out') });
        rows.push({ ...base, id: `offline-${j.id}-${i}-in`, product: item['product'], warehouse: p['to_warehouse'], quantity_delta: String(q), movement_type: 'transfer_in', movement_type_label: movementLabel('transfer_in') });
      }
    }
  }
  return rows.filter((r) => (!filters['product'] || String(r['product']) === filters['product']) && (!filters['warehouse'] || String(r['warehouse']) === filters['warehouse']))
    .sort((a, b) => String(b['created_at']).localeCompare(String(a['created_at'])));
}

/**
 * Each product's quantity in one warehouse on the device: the mirror's stock
 * rows of that warehouse, moved by the pending movements and transfers into
 * or out of it (jobs the server refused aside).
 */
export function warehouseQuantities(stockRows: readonly Row[], jobs: readonly OutboxJob[], warehouse: string): Map<string, number> {
  const out = new Map<string, number>();
  const add = (product: unknown, q: number) => {
    const key = String(product ?? '');
    if (key && Number.isFinite(q)) out.set(key, Math.round(((out.get(key) ?? 0) + q) * 1000) / 1000);
  };
  for (const r of stockRows) if (String(r['warehouse']) === warehouse && !r['is_deleted']) add(r['product'], Number(r['quantity']));
  for (const r of pendingMovementRows(jobs.filter((j) => j.status !== 'failed'), { warehouse })) add(r['product'], Number(r['quantity_delta']));
  return out;
}
