import { MoneyDecimals } from '../../core/money';
import { applyEffect } from '../effects/apply-effect';
import { Effect, computeDocumentEditDeltas, documentEffect, negateEffect, parseStoredDelta } from '../effects/effect';
import { parseJsonOr } from '../store/coerce';
import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { Doc } from '../store/collection';
import { applyEditFieldPatch } from './edit-patch';
import { isCancelJobType, isEditJobType, documentKindOf } from './job-types';
import { localIdForms } from './local-ids';
import { DISCARD_SYNCING_TEXT, OfflineWriteError } from './write-errors';

/** The counts the job list shows. */
export function jobCounts(jobs: readonly OutboxJob[]) {
  return {
    totalCount: jobs.length,
    pendingCount: jobs.filter((j) => j.status !== 'failed').length,
    failedCount: jobs.filter((j) => j.status === 'failed').length,
    conflictCount: jobs.filter((j) => j.status === 'failed' && j.failure_kind === 'conflict').length,
    stuckCount: jobs.filter((j) => j.status === 'failed' || (j.retry_count ?? 0) > 0).length,
  };
}

/** Newest first. */
export function listedJobs(jobs: readonly OutboxJob[]): OutboxJob[] {
  return [...jobs].sort((a, b) => b.created_at - a.created_at || (b.id ?? 0) - (a.id ?? 0));
}

/** A failed job back to "pending", its recovery mark and failure cleared. */
export async function retryJob(db: OfflineDatabase, id: number, now = Date.now()): Promise<boolean> {
  const job = (await db.offlineQueue.get(id)) as OutboxJob | undefined;
  if (!job) return false;
  const payload = { ...job.payload };
  delete payload['_recovered'];
  await db.offlineQueue.put({
    ...job, payload, status: 'pending', retry_count: 0, error: '', failure_kind: undefined, blocked_reason: undefined,
    next_attempt_at: now, updated_at: now,
  } as OutboxJob & Doc);
  return true;
}

/**
 * Removes a job and reverts what it did to the cached balances and stock
 * (its stored delta, else its document's effect). A job being sent is left
 * alone: the server may already have it.
 */
export async function discardJob(db: OfflineDatabase, id: number, decimals: MoneyDecimals): Promise<boolean> {
  const job = (await db.offlineQueue.get(id)) as OutboxJob | undefined;
  if (!job) return false;
  if (job.status === 'syncing') throw new OfflineWriteError(409, 'JOB_SYNCING', DISCARD_SYNCING_TEXT);
  const removed = job.status === 'pending' ? await db.deleteJobIfPending(id) : (await db.offlineQueue.delete(id), true);
  if (!removed) throw new OfflineWriteError(409, 'JOB_SYNCING', DISCARD_SYNCING_TEXT);
  const effect = job.optimistic_delta_json ? parseStoredDelta(job.optimistic_delta_json) : recomputedEffect(job, decimals);
  if (effect) {
    const targets = { clients: db.table('clients'), suppliers: db.table('suppliers'), funds: db.table('funds'), products: db.table('products') };
    await applyEffect(targets, effect, decimals, -1);
  }
  if (job.client_uuid) await db.deleteQueueFiles(job.client_uuid);
  db.announceChange('offlineQueue');
  return true;
}

/** A job's effect without its stored delta: its document's, or for an edit or cancel what it does to the server's version. */
function recomputedEffect(job: OutboxJob, decimals: MoneyDecimals): Effect | null {
  const kind = documentKindOf(job.type);
  if (!isEditJobType(job.type) && !isCancelJobType(job.type)) return documentEffect(kind, job.payload);
  const snapshot = parseJsonOr<Doc | null>(job.server_snapshot_json, null);
  if (!snapshot || typeof snapshot !== 'object') return null;
  if (isCancelJobType(job.type)) return negateEffect(documentEffect(kind, snapshot));
  return computeDocumentEditDeltas(kind, snapshot, applyEditFieldPatch(snapshot, job.type, job.payload, decimals));
}

/** Marks as printed every job the reference names (mutation id, target, local forms, payload id or receipt number). */
export async function markPrintedLocally(db: OfflineDatabase, ref: string): Promise<number> {
  let marked = 0;
  for (const job of (await db.offlineQueue.toArray()) as OutboxJob[]) {
    if (job.printed_locally) continue;
    const names = [job.client_uuid, job.entity_id, ...localIdForms(job), job.payload['client_uuid'], job.payload['local_receipt_number']].map((v) => (v === undefined || v === null ? '' : String(v)));
    if (!names.includes(ref)) continue;
    await db.offlineQueue.put({ ...job, printed_locally: true } as OutboxJob & Doc);
    marked++;
  }
  return marked;
}
