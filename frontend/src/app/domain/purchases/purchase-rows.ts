import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';

type Row = Record<string, unknown>;

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const money = (v: unknown) => toThousandthsOr(v, 0);

/** The reference a purchase or a return shows: its first known number, else "بانتظار الترقيم". */
export function documentReference(doc: Row): string {
  for (const f of ['serial', 'invoice_serial', 'return_serial', 'local_receipt_number', 'offline_invoice_number']) {
    if (text(doc[f])) return text(doc[f]);
  }
  return 'بانتظار الترقيم';
}

export const isReversal = (p: Row) => text(p['reversed_purchase']) !== '';
export const isPending = (p: Row) => p['is_pending_sync'] === true || p['is_offline'] === true || text(p['id']).startsWith('offline-');

/** What was paid: paid_amount, else for credit the parts paid at once, else the whole amount. */
export function paidOf(p: Row): Thousandths {
  if (text(p['paid_amount'])) return money(p['paid_amount']);
  if (text(p['payment_type']) === 'credit') return money(p['paid_cash']) + money(p['paid_bank']);
  return money(p['amount']);
}

export type RowStatus = 'cancelled' | 'paid' | 'partial' | 'unpaid';

/** A purchase row built from local data, as the server's rows read. */
export function normaliseRow(p: Row, names: { suppliers: Map<string, string>; funds: Map<string, string>; warehouses: Map<string, string> }, d: MoneyDecimals): Row {
  const type = ['bank', 'credit'].includes(text(p['payment_type'])) ? text(p['payment_type']) : 'cash';
  const amount = money(p['amount']);
  const paid = paidOf({ ...p, payment_type: type });
  const remaining = Math.max(0, amount - paid);
  const status: RowStatus = p['is_cancelled'] === true ? 'cancelled' : remaining <= 5 ? 'paid' : paid > 0 ? 'partial' : 'unpaid';
  return {
    ...p, payment_type: type, amount: moneyToText(amount, d), paid_amount: moneyToText(paid, d), remaining_amount: moneyToText(remaining, d), status,
    supplier_name: text(p['supplier_name']) || names.suppliers.get(text(p['supplier'])) || 'مورّد',
    fund_name: text(p['fund_name']) || names.funds.get(text(p['fund'])) || null,
    warehouse_name: text(p['warehouse_name']) || names.warehouses.get(text(p['warehouse'])) || null,
    purchase_date: (text(p['purchase_date']) || text(p['created_at'])).slice(0, 10),
  };
}

export interface ListFilter {
  start_date: string;
  end_date: string;
  supplier: string;
  status: 'all' | 'cash' | 'bank' | 'credit' | 'cancelled';
  search: string;
}

/** The local rows filtered, newest first (pending first among equal times), as a page of 30 in the server's form. */
export function offlinePage(rows: readonly Row[], f: ListFilter, page: number): Row {
  const kept = rows.filter((p) => {
    const day = text(p['purchase_date']);
    if (f.start_date && day < f.start_date) return false;
    if (f.end_date && day > f.end_date) return false;
    if (f.supplier && text(p['supplier']) !== f.supplier) return false;
    const active = p['is_cancelled'] !== true && !isReversal(p);
    if (f.status === 'cancelled' && active) return false;
    if (['cash', 'bank', 'credit'].includes(f.status) && (!active || p['payment_type'] !== f.status)) return false;
    const q = f.search.trim().toLowerCase();
    return !q || ['supplier_name', 'serial', 'invoice_number', 'note'].some((k) => text(p[k]).toLowerCase().includes(q));
  });
  const when = (p: Row) => text(p['created_at']) || text(p['purchase_date']);
  kept.sort((a, b) => when(b).localeCompare(when(a)) || Number(isPending(b)) - Number(isPending(a)) || text(b['purchase_date']).localeCompare(text(a['purchase_date'])));
  const size = 30;
  const pages = Math.max(1, Math.ceil(kept.length / size));
  const n = Math.max(1, page);
  return { count: kept.length, next: n < pages ? `?page=${n + 1}` : null, previous: n > 1 ? `?page=${n - 1}` : null, page: n, page_size: size, total_pages: pages,
    results: kept.slice((n - 1) * size, n * size), is_offline: true };
}

/** The offline summary: active, non-reversal rows; credit rows owe their remaining (else their amount). */
export function offlineSummary(rows: readonly Row[], d: MoneyDecimals): Row {
  const live = rows.filter((p) => p['is_cancelled'] !== true && !isReversal(p));
  const owed = live.filter((p) => p['payment_type'] === 'credit').reduce((s, p) => s + (text(p['remaining_amount']) ? money(p['remaining_amount']) : money(p['amount'])), 0);
  return { count: live.length, total: moneyToText(live.reduce((s, p) => s + money(p['amount']), 0), d), credit_outstanding: moneyToText(owed, d),
    returns: { count: 0, total: '0.00' }, is_offline: true };
}

/** The list's payment badge. */
export function paymentBadge(p: Row): string {
  if (p['payment_type'] === 'cash') return 'نقدي';
  if (p['payment_type'] === 'bank') return 'بنكي';
  return money(p['paid_cash']) > 0 || money(p['paid_bank']) > 0 ? 'مركّب' : 'آجل';
}

/** The list's status text. */
export function statusText(p: Row): string {
  if (isPending(p)) return 'مزامنة';
  if (p['is_cancelled'] === true) return 'ملغية';
  if (p['payment_type'] === 'credit' && money(p['remaining_amount']) > 0) return money(p['paid_amount']) > 0 ? 'جزئي' : 'آجل';
  return 'مكتملة';
}

/** The details page's payment status. */
export function paymentStatus(p: Row): string {
  if (p['is_cancelled'] === true) return 'ملغية';
  if (p['payment_type'] === 'cash') return 'نقدي — مدفوعة';
  if (p['payment_type'] === 'bank') return 'بنكي — مدفوعة';
  if (money(p['remaining_amount']) <= 0) return 'آجل — مسددة بالكامل';
  return money(p['paid_amount']) > 0 ? 'آجل — مسددة جزئياً' : 'آجل — غير مسددة';
}

/** Paid percentage: 100 for cash and bank, else min(100, round(paid / amount × 100)), 0 for a zero amount. */
export function paidPercent(p: Row): number {
  if (p['payment_type'] === 'cash' || p['payment_type'] === 'bank') return 100;
  const amount = money(p['amount']);
  return amount <= 0 ? 0 : Math.min(100, Math.round((money(p['paid_amount']) / amount) * 100));
}

export type ExpiryState = 'expired' | 'near' | 'ok';

const dayWords = (n: number) => (n === 1 ? 'يوم واحد' : n === 2 ? 'يومين' : n >= 3 && n <= 10 ? `${n} أيام` : `${n} يوماً`);

/** A line's expiry: the days from today (both shop days), its state and its phrase. */
export function expiryOf(expiry: string, today: string, alertDays: number): { days: number; state: ExpiryState; phrase: string } {
  const days = Math.round((Date.parse(`${expiry}T00:00:00Z`) - Date.parse(`${today}T00:00:00Z`)) / 86_400_000);
  const state: ExpiryState = days < 0 ? 'expired' : days <= alertDays ? 'near' : 'ok';
  const phrase = days === 0 ? 'تنتهي اليوم' : days > 0 ? `تنتهي بعد ${dayWords(days)}` : `انتهت منذ ${dayWords(-days)}`;
  return { days, state, phrase };
}

/** The card of a purchase shared to the internal chat; none for one still on the device. */
export function purchaseShareCard(p: Row, format: (amount: unknown) => string): { entityType: 'purchase'; entityId: string; title: string; subtitle: string; reference: string } | null {
  if (isPending(p) || !text(p['id'])) return null;
  const ref = documentReference(p);
  return { entityType: 'purchase', entityId: text(p['id']), title: `فاتورة شراء ${ref}`, reference: ref, subtitle: [text(p['supplier_name']), format(p['amount'] ?? 0)].filter(Boolean).join(' — ') };
}
