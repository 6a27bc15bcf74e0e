import { OutboxJob } from '../store/job-row';
import { cancelJobTypeFor } from '../queue/job-types';
import { paymentsOf, money } from './effect';
import { MIXED_SUPPLIER_PAYMENT_JOB, OverlayOptions, extractClientUuid, skipped } from './pending-overlays';

type Doc = Record<string, unknown>;

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const present = (v: unknown) => text(v) !== '';

/** The id made up for a queued document that names none: its job's, never a server id or another job's. */
const queuedId = (job: OutboxJob) => (job.id !== undefined ? `q${job.id}` : '');

/** The lines of a mixed client payment, each a payment of its own (`anonymous`: the job's id, for a payment naming none). */
export function expandMixedClientPayment(payload: Doc, anonymous = 'mixed-pay'): Doc[] {
  const lines = paymentsOf(payload);
  const groupId = payload['client_uuid'] ?? payload['id'] ?? null;
  const prefix = text(payload['id']) || text(payload['client_uuid']) || anonymous;
  return lines.map((line, i) => {
    const out: Doc = {
      client: payload['client'], client_name: payload['client_name'], sale: payload['sale'] ?? null, payment_date: payload['payment_date'],
      transaction_type: payload['transaction_type'] ?? 'receipt', notes: payload['notes'], shift: payload['shift'], created_at: payload['created_at'],
      group_id: groupId, ...line,
    };
    out['id'] = present(line['id']) ? line['id'] : `${prefix}-${i}`;
    out['client_uuid'] = out['id'];
    if (i === lines.length - 1 && money(payload['discount']) > 0 && !present(line['discount'])) out['discount'] = payload['discount'];
    return out;
  });
}

/** The lines of a mixed supplier payment, each a supplier payment of its own (`anonymous` as for client payments). */
export function expandMixedSupplierPayment(payload: Doc, anonymous = ''): Doc[] {
  const lines = Array.isArray(payload['lines']) ? (payload['lines'] as Doc[]) : [];
  const groupId = payload['client_uuid'] ?? payload['id'] ?? null;
  return lines.map((line, i) => {
    const out: Doc = {
      supplier: payload['supplier'], purchase: payload['purchase'] ?? null, payment_date: payload['payment_date'], notes: payload['notes'],
      shift: payload['shift'], created_at: payload['created_at'], group_id: groupId, ...line,
    };
    out['id'] = present(line['id']) ? line['id'] : `${text(payload['id']) || anonymous}-${i}`;
    out['client_uuid'] = out['id'];
    if (i === lines.length - 1 && money(payload['discount']) > 0) out['discount'] = payload['discount'];
    return out;
  });
}

const DATE_FIELDS: Record<string, string> = {
  sale: 'sale_date', sale_return: 'return_date', purchase_return: 'return_date', purchase: 'purchase_date',
  payment: 'payment_date', supplier_payment: 'payment_date', [MIXED_SUPPLIER_PAYMENT_JOB]: 'payment_date',
};

export interface DocumentOverlayOptions extends OverlayOptions {
  dateField?: string;
  sortDesc?: boolean;
  /**
   * Listed documents that are not pending go out as the same objects instead
   * of copies, their `is_pending_sync` as written (falsy): for a
   * reader that changes and keeps none of them.
   */
  asListed?: boolean;
}

interface Entry {
  job: OutboxJob;
  payload: Doc;
}

function pendingEntries(jobs: readonly OutboxJob[], type: string, o: OverlayOptions): Entry[] {
  const out: Entry[] = [];
  for (const job of jobs) {
    if (skipped(job, o)) continue;
    if (job.type === type) out.push({ job, payload: job.payload });
    else if (type === 'payment' && job.type === 'payment_mixed') {
      out.push(...expandMixedClientPayment(job.payload, queuedId(job) || undefined).map((payload) => ({ job, payload })));
    } else if (type === 'supplier_payment' && job.type === MIXED_SUPPLIER_PAYMENT_JOB) {
      out.push(...expandMixedSupplierPayment(job.payload, queuedId(job)).map((payload) => ({ job, payload })));
    }
  }
  return out;
}

const time = (v: unknown) => {
  const t = Date.parse(text(v));
  return Number.isNaN(t) ? 0 : t;
};

/**
 * A list of documents of one type with the outbox's documents of that type
 * laid over it: the documents the server does not have yet come first (newest
 * job first), listed ones a queued job stands for read pending, and the ones a
 * queued cancel names read cancelled.
 */
export function mergePendingDocuments<T extends Doc>(rows: readonly T[], jobs: readonly OutboxJob[], type: string, o: DocumentOverlayOptions = {}): Doc[] {
  const dateField = o.dateField ?? DATE_FIELDS[type] ?? 'created_at';
  const seen = new Set<string>();
  const entries = pendingEntries(jobs, type, o);
  const statusOf = (row: Doc): string | undefined => {
    const names = [text(row['id']), text(row['client_uuid'])].filter(Boolean);
    const hit = entries.find((e) => names.includes(text(e.payload['id'])) || names.includes(text(e.payload['client_uuid'] ?? extractClientUuid(e.job))));
    return hit?.job.status;
  };
  const listed: Doc[] = rows.map((row) => {
    const pending = !!(row['local_pending'] || row['is_pending_sync']);
    // The names a queued document is matched against, only when there are queued documents.
    if (entries.length) {
      if (present(row['id'])) seen.add(text(row['id']));
      if (present(row['client_uuid'])) seen.add(text(row['client_uuid']));
    }
    if (!pending && o.asListed) return row;
    // Copied by assignment: over many rows the copies build and read several times faster than spread ones.
    const out: Doc = Object.assign({}, row, { is_pending_sync: pending });
    if (pending) out['sync_status'] = statusOf(row) ?? row['sync_status'] ?? 'pending';
    return out;
  });

  const added: Doc[] = [];
  entries.forEach(({ job, payload }, index) => {
    const mutationId = text(payload['client_uuid']) || text(extractClientUuid(job));
    const id = text(payload['id']) || queuedId(job) || mutationId || `pending-${index}`;
    if ((mutationId && seen.has(mutationId)) || seen.has(id)) return;
    seen.add(id);
    if (mutationId) seen.add(mutationId);
    const createdAt = typeof payload['created_at'] === 'string' ? payload['created_at'] : new Date(job.created_at).toISOString();
    added.unshift({
      ...payload, id: present(payload['id']) ? payload['id'] : id, client_uuid: mutationId || payload['client_uuid'],
      [dateField]: payload[dateField] ?? createdAt, created_at: createdAt, is_pending_sync: true, sync_status: job.status,
    });
  });

  // Joined without spreading: over many rows a spread into a new array costs several times a `concat`.
  const merged = added.length ? added.concat(listed) : listed;
  const cancelType = cancelJobTypeFor(type);
  const cancels = cancelType ? jobs.filter((job) => job.type === cancelType && !skipped(job, o)) : [];
  if (cancels.length) {
    // The documents by each name they answer to, so that each queued cancel finds its own without a pass over the list.
    const byName = new Map<string, number[]>();
    merged.forEach((doc, i) => {
      for (const name of new Set([text(doc['id']), text(doc['client_uuid'])])) if (name) byName.set(name, [...(byName.get(name) ?? []), i]);
    });
    for (const job of cancels) {
      const target = text(job.entity_id) || text(job.payload['entity_id']) || text(job.payload['id']);
      for (const i of (target && byName.get(target)) || []) merged[i] = { ...merged[i], is_cancelled: true, is_pending_sync: true, sync_status: job.status };
    }
  }
  if (o.sortDesc) merged.sort((a, b) => time(b[dateField] ?? b['created_at']) - time(a[dateField] ?? a['created_at']));
  return merged;
}
