import { MoneyDecimals, Thousandths, addMoney, moneyToNumber, moneyToText } from '../../core/money';
import { OutboxJob } from '../store/job-row';
import { documentKindOf, isCancelJobType, isEditJobType } from '../queue/job-types';
import { addTo, documentEffect, mixedLines, money, parseStoredDelta, paymentsOf } from './effect';

type Doc = Record<string, unknown>;

export interface OverlayOptions {
  excludeFailed?: boolean;
  skipJobIds?: ReadonlySet<number>;
  skipClientUuids?: ReadonlySet<string>;
  includeLastTransaction?: boolean;
  includeEditDeltas?: boolean;
  nowIso?: string;
  balanceFormat?: 'api' | 'number';
  /** The shop's decimals (2 unless given). */
  decimals?: MoneyDecimals;
}

export interface PendingBalanceDeltas {
  clients: Map<string, Thousandths>;
  suppliers: Map<string, Thousandths>;
  funds: Map<string, Thousandths>;
  clientLastTransactions: Map<string, Doc>;
}

export const MIXED_SUPPLIER_PAYMENT_JOB = 'supplier_payment_mixed';

export const extractClientUuid = (job: OutboxJob) => job.client_uuid ?? (job.payload?.['client_uuid'] as string | undefined);

export function skipped(job: OutboxJob, o: OverlayOptions): boolean {
  if (o.excludeFailed && job.status === 'failed') return true;
  if (job.id !== undefined && o.skipJobIds?.has(job.id)) return true;
  const uuid = extractClientUuid(job);
  if (uuid && o.skipClientUuids?.has(uuid)) return true;
  return !job.payload || typeof job.payload !== 'object';
}

/** A pending document's move of its client's balance, or nothing. */
export function clientBalanceEffect(type: string, payload: Doc): { client: string; delta: Thousandths } | null {
  if (!['sale', 'sale_return', 'payment', 'payment_mixed'].includes(type)) return null;
  const e = documentEffect(type, type === 'payment_mixed' && !payload['client'] ? { ...payload, client: paymentsOf(payload)[0]?.['client'] } : payload);
  const [entry] = e.clients;
  return entry && entry[1] !== 0 ? { client: entry[0], delta: entry[1] } : null;
}

const PAYMENT_TYPE_LABELS: Record<string, string> = { cash: 'نقدي', bank: 'بنكي', card: 'بطاقة', bank_transfer: 'تحويل', clearing: 'مقاصة', mixed: 'متعدد', credit: 'آجل' };
const label = (t: unknown) => PAYMENT_TYPE_LABELS[String(t)] ?? 'نقدي';

/** The client's last transaction as a pending document shows it. */
export function pendingLastTransaction(type: string, payload: Doc, nowIso: string): Doc | null {
  const items = Array.isArray(payload['items']) ? payload['items'].length : 0;
  switch (type) {
    case 'sale':
      return { type: 'sale', type_label: 'فاتورة ' + label(payload['payment_type']), serial: payload['local_receipt_number'] ?? null,
        amount: moneyToNumber(money(payload['amount'])), payment_type: payload['payment_type'], transaction_type: null, items_count: items,
        date: payload['sale_date'] || nowIso, pending: true };
    case 'sale_return': {
      const method = payload['refund_method'];
      return { type: 'sale_return', type_label: method === 'credit' ? 'مرتجع على الحساب' : 'مرتجع ' + label(method), serial: null,
        amount: moneyToNumber(money(payload['total_amount'] ?? payload['amount'])), payment_type: method, items_count: items,
        date: payload['return_date'] || nowIso, pending: true };
    }
    case 'payment': {
      const receipt = (payload['transaction_type'] ?? 'receipt') !== 'payment';
      const writeOff = receipt && payload['is_write_off'] === true;
      return { type: 'payment', type_label: !receipt ? 'سند صرف (إرجاع)' : writeOff ? 'شطب دين معدوم' : 'سند قبض ' + label(payload['payment_method']),
        amount: moneyToNumber(money(writeOff ? payload['discount'] : payload['amount'])), payment_type: payload['payment_method'],
        transaction_type: receipt ? 'receipt' : 'payment', is_write_off: payload['is_write_off'] === true, items_count: null,
        date: payload['payment_date'] || nowIso, pending: true };
    }
    case 'payment_mixed':
      return mixedLines(payload, ['client', 'transaction_type', 'payment_date', 'notes', 'shift'])
        .map((line) => pendingLastTransaction('payment', line, nowIso))
        .reduce<Doc | null>((a, b) => newerActivity(a, b), null);
    default:
      return null;
  }
}

/** The newer of two activities; b wins a tie. */
export function newerActivity(a: Doc | null | undefined, b: Doc | null | undefined): Doc | null {
  if (!a) return b ?? null;
  if (!b) return a;
  const ta = Date.parse(String(a['date'] ?? ''));
  const tb = Date.parse(String(b['date'] ?? ''));
  if (!Number.isNaN(tb) && (Number.isNaN(ta) || tb >= ta)) return b;
  return a;
}

/**
 * What the outbox still owes the balances. Edit and cancel jobs add their
 * stored delta; other jobs their document's effect, the same rules the
 * optimistic effect used (a transfer's `dest_amount`, foreign payment amounts).
 */
export function computePendingBalanceDeltas(jobs: readonly OutboxJob[], o: OverlayOptions = {}): PendingBalanceDeltas {
  const out: PendingBalanceDeltas = { clients: new Map(), suppliers: new Map(), funds: new Map(), clientLastTransactions: new Map() };
  const nowIso = o.nowIso ?? new Date().toISOString();
  for (const job of jobs) {
    if (skipped(job, o)) continue;
    if (isEditJobType(job.type) || isCancelJobType(job.type)) {
      if (o.includeEditDeltas === false) continue;
      const d = parseStoredDelta(job.optimistic_delta_json);
      for (const part of ['clients', 'suppliers', 'funds'] as const) for (const [k, v] of d[part]) addTo(out[part], k, v);
      continue;
    }
    const kind = documentKindOf(job.type);
    const e = documentEffect(kind, job.payload);
    for (const part of ['clients', 'suppliers', 'funds'] as const) for (const [k, v] of e[part]) addTo(out[part], k, v);
    if (o.includeLastTransaction === false) continue;
    const client = String(job.payload['client'] ?? paymentsOf(job.payload)[0]?.['client'] ?? '');
    const last = client ? pendingLastTransaction(kind, job.payload, nowIso) : null;
    if (last) out.clientLastTransactions.set(client, newerActivity(out.clientLastTransactions.get(client), last)!);
  }
  return out;
}

/** Rows with the outbox's pending balances laid over them. */
export function withPendingBalances<T extends Doc>(rows: readonly T[], jobs: readonly OutboxJob[], kind: 'client' | 'supplier' | 'fund' = 'client', o: OverlayOptions = {}): T[] {
  if (!rows.length) return [...rows];
  const deltas = computePendingBalanceDeltas(jobs, o);
  const map = kind === 'client' ? deltas.clients : kind === 'supplier' ? deltas.suppliers : deltas.funds;
  const decimals = o.decimals ?? 2;
  return rows.map((row) => {
    const id = row['id'];
    if (id === undefined || id === null) return row;
    const sum = map.get(String(id));
    const last = kind === 'client' ? deltas.clientLastTransactions.get(String(id)) : undefined;
    if (sum === undefined && !last) return row;
    const out: Doc = { ...row };
    if (sum !== undefined) {
      const balance = addMoney(money(row['balance']), sum);
      out['balance'] = o.balanceFormat === 'api' ? moneyToText(balance, decimals) : Number(moneyToText(balance, decimals));
    }
    if (last) out['last_transaction'] = newerActivity(row['last_transaction'] as Doc | undefined, last);
    return out as T;
  });
}
