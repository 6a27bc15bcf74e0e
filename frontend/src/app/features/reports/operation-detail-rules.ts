import { Thousandths, addMoney, multiplyByQuantity, subtractMoney, toThousandthsOr } from '../../core/money';
import { ShareCard } from '../../domain/chat/chat-types';
import { OperationRow } from '../../domain/reports/operations-list';

type Row = Record<string, unknown>;

export const DETAIL_TEXTS = {
  loadFailed: 'تعذّر تحميل تفاصيل العملية',
  printReturnFailed: 'تعذّرت طباعة المرتجع',
  saleShared: 'نُزِّل ملف الفاتورة وفُتح واتساب لمشاركتها',
  saleShareFailed: 'تعذّرت مشاركة الفاتورة',
  returnShared: 'نُزِّل ملف المرتجع وفُتح واتساب لمشاركته',
  returnShareFailed: 'تعذّرت مشاركة المرتجع',
  copied: 'نُسخ رقم المستند',
  copyFailed: 'تعذّر النسخ',
  noCost: 'لا سعر شراء مسجّل لأصناف الفاتورة',
} as const;

/** Which document the detail panel reads for a row: the full sale, the return with its balance, a purchase return's lines. */
export function detailSource(row: OperationRow): 'sale' | 'sale_return' | 'purchase_return' | null {
  return row.type === 'sale' || row.type === 'sale_return' || row.type === 'purchase_return' ? row.type : null;
}

/** Whether the device's copy is read first: offline, a row still pending, or an id the server never gave. */
export function readsDeviceFirst(row: OperationRow, online: boolean): boolean {
  return !online || row.is_pending_sync || String(row.id).startsWith('offline-');
}

export interface DetailLine {
  name: string;
  quantity: string;
  unit: string;
  total: unknown;
}

const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

export function detailLines(doc: Row | null): DetailLine[] {
  const items = Array.isArray(doc?.['items']) ? (doc!['items'] as Row[]) : [];
  return items.map((i) => ({
    name: text(i['product_name']) || text(i['name']) || 'صنف',
    quantity: text(i['quantity']) || '0',
    unit: text(i['unit_name']),
    total: i['total_price'] ?? i['total'] ?? 0,
  }));
}

/**
 * The sale's profit: its lines' totals less what they cost, from the cost
 * the server recorded on each line. Null when no line carries a cost.
 */
export function saleProfit(doc: Row | null): { profit: Thousandths; uncosted: number } | null {
  const items = Array.isArray(doc?.['items']) ? (doc!['items'] as Row[]) : [];
  let revenue: Thousandths = 0;
  let cost: Thousandths = 0;
  let costed = 0;
  for (const i of items) {
    const unitCost = i['cost_price'] ?? i['unit_cost'];
    if (unitCost === undefined || unitCost === null || unitCost === '') continue;
    costed++;
    revenue = addMoney(revenue, toThousandthsOr(i['total_price']));
    cost = addMoney(cost, multiplyByQuantity(toThousandthsOr(unitCost), text(i['quantity']) || '0'));
  }
  if (!costed) return null;
  const discount = costed === items.length ? toThousandthsOr(doc?.['discount']) : 0;
  return { profit: subtractMoney(subtractMoney(revenue, cost), discount), uncosted: items.length - costed };
}

/** The chat share of a row: its button text and card; none for reversals or what the server does not hold yet. */
export function shareOf(row: OperationRow): { label: string; card: ShareCard } | null {
  const id = String(row.id);
  if (row.reversedOperationId || row.is_pending_sync || id.startsWith('offline-')) return null;
  const reference = row.serial ?? undefined;
  if (row.type === 'sale') return { label: 'مشاركة الفاتورة في المحادثة', card: { entityType: 'sale', entityId: id, title: row.counterparty || 'زبون نقدي', reference } };
  if (row.type === 'purchase') return { label: 'مشاركة فاتورة الشراء في المحادثة', card: { entityType: 'purchase', entityId: id, title: row.counterparty || 'مورّد', reference } };
  if (row.type === 'expense') {
    const subtitle = row.fundName && row.fundName !== '-' ? row.fundName : row.paymentMethod;
    return { label: 'مشاركة المصروف في المحادثة', card: { entityType: 'expense', entityId: id, title: row.counterparty || 'مصروف', subtitle, reference } };
  }
  if (!row.counterpartyId) return null;
  if (row.counterpartyKind === 'client') return { label: 'مشاركة الزبون في المحادثة', card: { entityType: 'client', entityId: String(row.counterpartyId), title: row.counterparty } };
  if (row.counterpartyKind === 'supplier') return { label: 'مشاركة المورد في المحادثة', card: { entityType: 'supplier', entityId: String(row.counterpartyId), title: row.counterparty } };
  return null;
}

/** The document whose timeline a row opens: its own, or for a reversal the one it reverses. */
export function timelineOf(row: OperationRow): { type: 'sale' | 'purchase'; id: string } | null {
  if (row.type !== 'sale' && row.type !== 'purchase') return null;
  return { type: row.type, id: String(row.reversedOperationId ?? row.id) };
}

/** The sale a return was made from, by its number and id. */
export function originalSaleOf(ret: Row | null): { serial: string; id: string } | null {
  const serial = text(ret?.['sale_serial']) || text(ret?.['invoice_serial']) || text(ret?.['sale_number']);
  const id = text(ret?.['sale']) || text(ret?.['sale_id']);
  return serial || id ? { serial: serial || id, id } : null;
}
