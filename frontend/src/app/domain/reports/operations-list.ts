import { Thousandths, moneyToNumber } from '../../core/money';
import { todayIn } from '../../core/regional/date-format';
import { addDays, flag, idOf, m, minus, normalizeDateOnly, parseInstant, plus, text, timestampOf } from '../../offline/projections/projection-rows';
import { mergePendingDocuments } from '../../offline/effects/pending-documents';
import { OutboxJob } from '../../offline/store/job-row';
import { OperationTable, jobNames, periodDocuments } from './operations-narrow-read';

type Row = Record<string, unknown>;

/** One line of the operations log, as the server, the native feed and the device list give it. */
export interface OperationRow {
  id: string;
  serial: string | null;
  client_uuid: string | null;
  group_id: string | null;
  type: string;
  typeLabel: string;
  direction: 'in' | 'out' | 'internal';
  counterparty: string;
  counterpartyKind: string | null;
  counterpartyId: string | null;
  recipient: string;
  amount: number;
  /** The currency of the amount when it is not the shop's own (a transfer out of a fund kept in another currency). */
  currency_code?: string | null;
  discount: number;
  paymentMethod: string;
  paymentMethodRaw: string | null;
  fundName: string;
  note: string;
  internal_note: string;
  date: string;
  is_cancelled: boolean;
  reversedOperationId: string | null;
  is_pending_sync: boolean;
  sync_status: string | null;
  created_by: string | null;
  created_by_name: string | null;
  is_offline?: boolean;
}

export interface OperationFilters {
  page?: number;
  page_size?: number;
  search?: string;
  type?: string;
  method?: string;
  status?: string;
  user?: string;
  date_range?: string;
  date_from?: string;
  date_to?: string;
}

export interface OperationsPage {
  count: number;
  next: string | null;
  previous: string | null;
  results: OperationRow[];
  is_offline: boolean;
}

export interface OperationsSummary {
  in: number;
  out: number;
  net: number;
  internal: number;
  count: number;
  cancelled: number;
  by_type: { type: string; label: string; direction: string; count: number; cancelled: number; total: number }[];
  users: { id: string; name: string; count: number }[];
  is_offline?: boolean;
}

export const PENDING_SERIAL = 'محلّي أوفلاين';

const METHOD_LABELS: Record<string, string> = {
  cash: 'كاش', card: 'بطاقة', bank: 'تحويل بنكي', bank_transfer: 'تحويل بنكي', credit: 'آجل (ذمم)', clearing: 'مقاصة', mixed: 'متعدد', transfer: 'تحويل',
};

export function methodLabel(code: unknown): string {
  const c = text(code).trim();
  return c ? METHOD_LABELS[c] ?? c : '—';
}

/** The direction a row without one takes from its type. */
export function directionOf(type: string, given?: unknown): 'in' | 'out' | 'internal' {
  if (given === 'in' || given === 'out' || given === 'internal') return given;
  if (type === 'transfer') return 'internal';
  return type === 'sale' || type === 'payment' || type === 'purchase_return' ? 'in' : 'out';
}

/** What the device holds to list operations from. */
export interface OperationSources {
  sales: Row[];
  clientPayments: Row[];
  expenses: Row[];
  saleReturns: Row[];
  purchases: Row[];
  purchaseReturns: Row[];
  supplierPayments: Row[];
  fundTransfers: Row[];
  clients: Row[];
  suppliers: Row[];
  funds: Row[];
  categories: Row[];
  jobs: OutboxJob[];
  /** The signed-in user, whose name goes on the rows they made. */
  user?: { id: string; name: string } | null;
}

function names(rows: readonly Row[], field: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const r of rows) if (idOf(r['id']) && !flag(r['is_deleted'])) out.set(idOf(r['id']), text(r[field] ?? r['name']));
  return out;
}

/** The id of the document a reversal row reverses, else null (each field read by its name, which keeps the read cheap over many rows). */
function reversedOf(r: Row): string | null {
  return idOf(r['reversed_sale']) || idOf(r['reversed_payment']) || idOf(r['reversed_expense']) || idOf(r['reversed_return']) || idOf(r['reversed_purchase']) || null;
}

/** Every operation the device knows, newest first (pending rows first among equal times). */
export function buildOperationRows(src: OperationSources): OperationRow[] {
  const clients = names(src.clients, 'client_name');
  const suppliers = names(src.suppliers, 'supplier_name');
  const funds = names(src.funds, 'fund_name');
  const fundCurrencies = names(src.funds, 'currency_code');
  const categories = names(src.categories, 'name');
  const merge = (rows: Row[], type: string, dateField: string) => mergePendingDocuments(rows.filter((r) => !flag(r['is_deleted'])), src.jobs, type, { dateField, excludeFailed: false });
  const out: OperationRow[] = [];
  // Each field once per row: what the kind gives, else the document's own (no defaults built to be replaced),
  // in one literal so that every row shares one shape.
  const push = (r: Row, o: Partial<OperationRow> & Pick<OperationRow, 'type' | 'typeLabel' | 'counterparty' | 'date'>) => {
    const pending = !!r['is_pending_sync'];
    const creator = idOf(r['created_by']) || null;
    const row: OperationRow = {
      id: idOf(r['id']), serial: o.serial || (pending ? PENDING_SERIAL : null), client_uuid: idOf(r['client_uuid']) || null, group_id: idOf(r['group_id']) || null,
      type: o.type, typeLabel: o.typeLabel, direction: directionOf(o.type, o.direction), counterparty: o.counterparty,
      counterpartyKind: o.counterpartyKind ?? null, counterpartyId: o.counterpartyId ?? null, recipient: o.recipient ?? '',
      amount: o.amount ?? moneyToNumber(m(r['amount'])), discount: o.discount ?? moneyToNumber(m(r['discount'])),
      paymentMethod: o.paymentMethod ?? methodLabel(o.paymentMethodRaw), paymentMethodRaw: o.paymentMethodRaw ?? null, fundName: o.fundName ?? funds.get(idOf(r['fund'])) ?? '',
      note: o.note ?? text(r['notes'] ?? r['note']), internal_note: text(r['internal_note']), date: o.date,
      is_cancelled: flag(r['is_cancelled']), reversedOperationId: reversedOf(r), is_pending_sync: pending, sync_status: (r['sync_status'] as string | undefined) ?? null,
      created_by: creator, created_by_name: text(r['created_by_name']) || (creator && src.user && creator === src.user.id ? src.user.name : null), is_offline: true,
    };
    if (o.currency_code) row.currency_code = o.currency_code;
    out.push(row);
  };

  for (const s of merge(src.sales, 'sale', 'sale_date')) {
    push(s, { type: 'sale', typeLabel: 'بيعة', serial: text(s['serial'] ?? s['local_receipt_number']) || null, counterparty: clients.get(idOf(s['client'])) ?? (text(s['client_name']) || 'زبون نقدي'),
      counterpartyKind: 'client', counterpartyId: idOf(s['client']) || null, recipient: text(s['purchaser']), date: text(s['sale_date'] ?? s['created_at']), paymentMethodRaw: text(s['payment_type']) || 'cash' });
  }
  for (const v of merge(src.clientPayments, 'payment', 'payment_date')) {
    const receipt = !v['transaction_type'] || v['transaction_type'] === 'receipt';
    push(v, { type: 'payment', typeLabel: receipt ? 'سند قبض' : 'سند صرف', direction: receipt ? 'in' : 'out', serial: text(v['reference_number']) || null,
      counterparty: clients.get(idOf(v['client'])) ?? (text(v['client_name']) || 'زبون'), counterpartyKind: 'client', counterpartyId: idOf(v['client']) || null,
      date: text(v['payment_date'] ?? v['created_at']), paymentMethodRaw: text(v['payment_method']) || null });
  }
  for (const e of merge(src.expenses, 'expense', 'expense_date')) {
    const fund = funds.get(idOf(e['fund']));
    push(e, { type: 'expense', typeLabel: 'مصروف', counterparty: categories.get(idOf(e['category'])) ?? (text(e['category_name']) || 'مصروف عام'), counterpartyKind: 'category',
      counterpartyId: idOf(e['category']) || null, paymentMethodRaw: 'cash', paymentMethod: fund ? 'صندوق / كاش' : 'كاش', note: text(e['description']), discount: 0,
      date: text(e['expense_date'] ?? e['created_at']) });
  }
  for (const r of merge(src.saleReturns, 'sale_return', 'return_date')) {
    push(r, { type: 'sale_return', typeLabel: 'مرتجع مبيعات', serial: text(r['return_number']) || null, counterparty: clients.get(idOf(r['client'])) ?? 'زبون نقدي',
      counterpartyKind: 'client', counterpartyId: idOf(r['client']) || null, amount: moneyToNumber(m(r['total_amount'] ?? r['amount'])), discount: 0,
      note: text(r['note'] ?? r['reason']), date: text(r['return_date'] ?? r['created_at']), paymentMethodRaw: text(r['refund_method']) || null });
  }
  for (const p of merge(src.purchases, 'purchase', 'purchase_date')) {
    push(p, { type: 'purchase', typeLabel: 'فاتورة شراء', serial: text(p['purchase_number'] ?? p['invoice_number']) || null, counterparty: suppliers.get(idOf(p['supplier'])) ?? 'مورّد',
      counterpartyKind: 'supplier', counterpartyId: idOf(p['supplier']) || null, discount: moneyToNumber(m(p['discount_amount'])), recipient: text(p['invoice_number']),
      date: text(p['purchase_date'] ?? p['created_at']), paymentMethodRaw: text(p['payment_type']) || null });
  }
  for (const r of merge(src.purchaseReturns, 'purchase_return', 'return_date')) {
    push(r, { type: 'purchase_return', typeLabel: 'مرتجع شراء', direction: 'in', serial: text(r['serial']) || null,
      counterparty: suppliers.get(idOf(r['supplier'])) ?? (text(r['supplier_name']) || 'مورد'), counterpartyKind: 'supplier', counterpartyId: idOf(r['supplier']) || null,
      amount: moneyToNumber(m(r['total_amount'] ?? r['amount'])), discount: 0, paymentMethodRaw: 'credit', paymentMethod: 'على الحساب', fundName: '',
      note: text(r['reason'] ?? r['note']), date: text(r['return_date'] ?? r['created_at']) });
  }
  for (const v of merge(src.supplierPayments, 'supplier_payment', 'payment_date')) {
    push(v, { type: 'supplier_payment', typeLabel: 'سند صرف مورد', serial: text(v['reference_number']) || null, counterparty: suppliers.get(idOf(v['supplier'])) ?? 'مورّد',
      counterpartyKind: 'supplier', counterpartyId: idOf(v['supplier']) || null, date: text(v['payment_date'] ?? v['created_at']), paymentMethodRaw: text(v['payment_method']) || null });
  }
  for (const t of merge(src.fundTransfers, 'fund_transfer', 'created_at')) {
    push(t, { type: 'transfer', typeLabel: 'تحويل', direction: 'internal', serial: text(t['serial']) || null, counterparty: funds.get(idOf(t['source_fund'])) ?? 'صندوق',
      counterpartyKind: 'fund', counterpartyId: idOf(t['source_fund']) || null, recipient: funds.get(idOf(t['dest_fund'])) ?? 'صندوق', discount: 0,
      paymentMethodRaw: 'transfer', fundName: funds.get(idOf(t['source_fund'])) ?? '', note: text(t['note']), date: text(t['created_at']),
      currency_code: text(t['source_currency']) || fundCurrencies.get(idOf(t['source_fund'])) || null });
  }
  // Sorted by keys worked out once a row: its instant, then pending first, then as listed.
  const times = new Float64Array(out.length);
  const order: number[] = [];
  for (let i = 0; i < out.length; i++) {
    times[i] = timestampOf(out[i].date);
    order.push(i);
  }
  order.sort((a, b) => times[b] - times[a] || Number(out[b].is_pending_sync) - Number(out[a].is_pending_sync) || a - b);
  return order.map((i) => out[i]);
}

const isOff = (r: OperationRow) => r.is_cancelled || r.reversedOperationId !== null;

const QUARTER_HOUR = 900_000;

/**
 * The calendar day of a row's date in the zone (an instant's day there, a
 * bare date as written), each quarter hour's worked out once: offsets and
 * their changes fall on quarter hours (in every zone since 1972), so all the
 * instants of one quarter hour share a day.
 */
function rowDays(zone: string | undefined): (date: string) => string {
  const days = new Map<number, string>();
  return (date) => {
    const t = date.trim();
    const ms = zone && /[T ]/.test(t) ? parseInstant(t) : null;
    if (ms === null) return normalizeDateOnly(t) ?? date.slice(0, 10);
    const quarter = Math.floor(ms / QUARTER_HOUR);
    let day = days.get(quarter);
    if (day === undefined) days.set(quarter, (day = todayIn(zone!, ms)));
    return day;
  };
}
const chosen = (v: string | undefined) => { const t = (v ?? '').trim(); return t && t !== 'all' ? t : null; };

/** The first and last days the filters keep, or nulls for no bound ("week" and "month" run from today − 7 and today − 30, as the desktop's feed does). */
export function filterDays(f: OperationFilters, today: string): { from: string | null; to: string | null } {
  let from = normalizeDateOnly(f.date_from);
  let to = normalizeDateOnly(f.date_to);
  if (!from && !to) {
    if (f.date_range === 'today') from = to = today;
    else if (f.date_range === 'week') from = addDays(today, -7);
    else if (f.date_range === 'month') from = addDays(today, -30);
  }
  return { from, to };
}

/** The rows the filters keep. */
export function filterOperationRows(rows: readonly OperationRow[], f: OperationFilters, today: string, zone?: string): OperationRow[] {
  const type = chosen(f.type);
  const method = chosen(f.method);
  const status = chosen(f.status);
  const user = chosen(f.user);
  const { from, to } = filterDays(f, today);
  const search = (f.search ?? '').trim().toLowerCase();
  const dayOf = rowDays(zone);
  const has = (v: string | null) => !!v && v.toLowerCase().includes(search);
  return rows.filter((r) => {
    if (type && r.type !== type) return false;
    if (method && !(method === 'bank' ? ['bank', 'bank_transfer', 'card'].includes(r.paymentMethodRaw ?? '') : r.paymentMethodRaw === method)) return false;
    if (status === 'active' && isOff(r)) return false;
    if (status === 'cancelled' && !isOff(r)) return false;
    if (user && r.created_by !== user) return false;
    if (from || to) {
      const d = dayOf(r.date);
      if ((from && d < from) || (to && d > to)) return false;
    }
    return !search || has(r.counterparty) || has(r.serial) || has(r.note) || has(r.recipient) || has(r.fundName) || has(r.id);
  });
}

/** The sources' documents by the mirror table they come from. */
const DOCUMENT_TABLES: [keyof Pick<OperationSources, 'sales' | 'clientPayments' | 'expenses' | 'saleReturns' | 'purchases' | 'purchaseReturns' | 'supplierPayments' | 'fundTransfers'>, OperationTable][] = [
  ['sales', 'sales'], ['clientPayments', 'client_payments'], ['expenses', 'expenses'], ['saleReturns', 'sale_returns'], ['purchases', 'purchases'],
  ['purchaseReturns', 'purchase_returns'], ['supplierPayments', 'supplier_payments'], ['fundTransfers', 'fund_transfers'],
];

/**
 * The log's rows that the filters keep, built only from the documents the
 * period may keep (`periodDocuments`): a month's log of a large shop builds
 * a month's rows.
 */
export function listOperations(src: OperationSources, f: OperationFilters, today: string, zone?: string): OperationRow[] {
  const days = filterDays(f, today);
  const names = new Set(days.from || days.to ? jobNames(src.jobs) : []);
  const narrowed = { ...src };
  for (const [key, table] of DOCUMENT_TABLES) narrowed[key] = periodDocuments(table, src[key], days, names);
  return filterOperationRows(buildOperationRows(narrowed), f, today, zone);
}

/** A page of the filtered rows with the device's next and previous marks. */
export function pageOf(rows: readonly OperationRow[], f: OperationFilters): OperationsPage {
  const page = Math.max(1, Math.floor(Number(f.page) || 1));
  const size = Math.max(1, Math.floor(Number(f.page_size) || 30));
  const pages = Math.max(1, Math.ceil(rows.length / size));
  return { count: rows.length, next: page < pages ? 'offline-next' : null, previous: page > 1 ? 'offline-prev' : null, results: rows.slice((page - 1) * size, page * size), is_offline: true };
}

/** The summary of the filtered rows, summed exactly in thousandths. */
export function summarise(rows: readonly OperationRow[]): OperationsSummary {
  const sums: Record<string, Thousandths> = { in: 0, out: 0, internal: 0 };
  const byType = new Map<string, { type: string; label: string; direction: string; count: number; cancelled: number; total: Thousandths }>();
  const users = new Map<string, { id: string; name: string; count: number }>();
  let cancelled = 0;
  for (const r of rows) {
    const t = byType.get(r.type) ?? { type: r.type, label: r.typeLabel || r.type, direction: r.direction, count: 0, cancelled: 0, total: 0 };
    byType.set(r.type, t);
    t.count += 1;
    if (isOff(r)) {
      cancelled += 1;
      t.cancelled += 1;
    } else {
      const a = m(r.amount);
      sums[r.direction] = plus(sums[r.direction], a);
      t.total = plus(t.total, a);
    }
    if (r.created_by) {
      const u = users.get(r.created_by) ?? { id: r.created_by, name: r.created_by_name || r.created_by, count: 0 };
      users.set(r.created_by, u);
      u.count += 1;
    }
  }
  return {
    in: moneyToNumber(sums['in']), out: moneyToNumber(sums['out']), net: moneyToNumber(minus(sums['in'], sums['out'])), internal: moneyToNumber(sums['internal']),
    count: rows.length, cancelled, by_type: [...byType.values()].map((t) => ({ ...t, total: moneyToNumber(t.total) })), users: [...users.values()], is_offline: true,
  };
}

/** A native feed row as an operation row (amounts as numbers). */
export function fromNativeRow(r: Row): OperationRow {
  const type = text(r['type']);
  return {
    id: idOf(r['id']), serial: text(r['serial']) || null, client_uuid: idOf(r['client_uuid']) || null, group_id: idOf(r['group_id']) || null, type,
    typeLabel: text(r['typeLabel']), direction: directionOf(type, r['direction']), counterparty: text(r['counterparty']), counterpartyKind: text(r['counterpartyKind']) || null,
    counterpartyId: idOf(r['counterpartyId']) || null, recipient: text(r['recipient']), amount: moneyToNumber(m(r['amount'])),
    ...(text(r['currency_code']) ? { currency_code: text(r['currency_code']) } : {}), discount: moneyToNumber(m(r['discount'])),
    paymentMethod: text(r['paymentMethod']) || '—', paymentMethodRaw: text(r['paymentMethodRaw']) || null, fundName: text(r['fundName']), note: text(r['note']),
    internal_note: text(r['internal_note']), date: text(r['date']), is_cancelled: flag(r['is_cancelled']), reversedOperationId: idOf(r['reversedOperationId']) || null,
    is_pending_sync: flag(r['is_pending_sync']), sync_status: text(r['sync_status']) || null, created_by: idOf(r['created_by']) || null,
    created_by_name: text(r['created_by_name']) || null, is_offline: true,
  };
}
