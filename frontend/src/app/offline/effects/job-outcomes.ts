import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { Doc } from '../store/collection';
import { parseJsonOr } from '../store/coerce';
import { CREATOR_JOB_TYPES, isCancelJobType, isEditJobType } from '../queue/job-types';
import { referencedValues } from '../queue/local-ids';
import { uuidV4 } from '../queue/uuid';
import { applyAliases, saveAlias } from './aliases';
import { createdIdOf, createdIdsOf } from './references';

/**
 * What happens to the outbox after the server answered a job: the ids it
 * gave replace the local ones everywhere they are still named, jobs that
 * failed for want of them are tried again, a conflict is re-based on the
 * server's version.
 */

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** A value with every whole occurrence of `local` replaced (depth 6), the top-level id and client_uuid kept. */
export function rewriteReferences<T>(value: T, local: string, server: string): T {
  return applyAliases(value, { [local]: server });
}

/** The job with every pair's local id replaced in its payload and target; the same object when nothing names one. */
function rebound(job: OutboxJob, map: Record<string, string>): OutboxJob {
  const refs = referencedValues(job.payload);
  const hit = Object.keys(map).some((k) => refs.has(k)) || (!!job.entity_id && map[job.entity_id] !== undefined);
  if (!hit) return job;
  const out: OutboxJob = { ...job, payload: applyAliases(job.payload, map) };
  if (job.entity_id && map[job.entity_id] !== undefined) out.entity_id = map[job.entity_id];
  return out;
}

/**
 * Remembers each local id's server id and rewrites it in every queued job and
 * in the rest of the running drain (changed in place). Answers the jobs rewritten.
 */
export async function rebindReferences(db: OfflineDatabase, pairs: readonly (readonly [string, string])[], rest: OutboxJob[] = []): Promise<number> {
  const map: Record<string, string> = {};
  for (const [local, server] of pairs) {
    if (!local || !server || local === server) continue;
    map[local] = server;
    await saveAlias(db, local, server);
  }
  if (!Object.keys(map).length) return 0;
  // Read and rewritten in one transaction, so that an edit folded into a job meanwhile is not written over.
  const changed = await db.transaction(async (tx) => {
    const queue = tx.table<OutboxJob & Doc>('offlineQueue');
    let n = 0;
    for (const job of (await queue.toArray()) as OutboxJob[]) {
      const next = rebound(job, map);
      if (next === job) continue;
      await queue.put(next as OutboxJob & Doc);
      n++;
    }
    return n;
  });
  for (const job of rest) {
    const next = rebound(job, map);
    if (next !== job) Object.assign(job, next);
  }
  if (changed) db.announceChange('offlineQueue');
  return changed;
}

/** Jobs that failed for good naming one of the ids go back to "pending". Answers how many. */
export async function reviveDependents(db: OfflineDatabase, ids: readonly string[], now = Date.now()): Promise<number> {
  const wanted = new Set(ids.filter(Boolean));
  if (!wanted.size) return 0;
  const revived = await db.transaction(async (tx) => {
    const queue = tx.table<OutboxJob & Doc>('offlineQueue');
    let n = 0;
    for (const job of (await queue.toArray()) as OutboxJob[]) {
      if (job.status !== 'failed' || job.failure_kind !== 'permanent') continue;
      const refs = referencedValues(job.payload);
      if (job.entity_id) refs.add(job.entity_id);
      if (![...wanted].some((id) => refs.has(id))) continue;
      await queue.put({
        ...job, status: 'pending', retry_count: 0, error: '', failure_kind: undefined, next_attempt_at: now, updated_at: now,
      } as OutboxJob & Doc);
      n++;
    }
    return n;
  });
  if (revived) db.announceChange('offlineQueue');
  return revived;
}

/** The local forms a job's document is known by before the server names it. */
function localForms(job: OutboxJob): string[] {
  const forms = job.id === undefined ? [] : [`offline-${job.id}`, `offline-p-${job.id}`, `offline-ret-${job.id}`, `offline-pr-${job.id}`];
  if (job.client_uuid) forms.push(`offline-p-${job.client_uuid}`);
  return forms;
}

/** The local ids a sent job's record replaces. */
function replacedIds(job: OutboxJob, recordId: string): string[] {
  if (isCancelJobType(job.type)) return [];
  if (job.type === 'sale_edit') {
    const local = text(job.payload['local_replacement_id']) || text(job.client_uuid ?? job.payload['client_uuid']);
    return local && local !== recordId ? [local] : [];
  }
  if (isEditJobType(job.type) || !recordId) return [];
  if (CREATOR_JOB_TYPES.has(job.type)) return [createdIdOf(job), ...localForms(job)].filter(Boolean);
  return [...createdIdsOf(job), text(job.payload['id']), ...localForms(job)].filter(Boolean);
}

export interface JobSuccess {
  /** The local ids now known by the server's id. */
  rebound: string[];
  revived: number;
}

/**
 * A job the server took: it leaves the outbox (its journal row marked sent)
 * with its attachments, the ids the record gives replace the local ones, and
 * dependents that had failed for want of them are tried again.
 */
export async function handleJobSuccessOp(db: OfflineDatabase, job: OutboxJob, record: unknown, rest: OutboxJob[] = [], now = Date.now()): Promise<JobSuccess> {
  if (job.id !== undefined) await db.offlineQueue.delete(job.id);
  if (job.client_uuid) await db.deleteQueueFiles(job.client_uuid);
  db.announceChange('offlineQueue');
  const recordId = text((record as Doc | null)?.['id']);
  const locals = [...new Set(replacedIds(job, recordId))].filter((id) => id !== recordId);
  if (!locals.length) return { rebound: [], revived: 0 };
  await rebindReferences(db, locals.map((l) => [l, recordId] as const), rest);
  return { rebound: locals, revived: await reviveDependents(db, [...locals, recordId], now) };
}

/**
 * A shift opened offline that the server refused because one is already
 * open: the job counts as sent, and the local shift becomes the open one.
 * Answers false when the refusal is anything else.
 */
export async function handleShiftAlreadyOpenOp(db: OfflineDatabase, job: OutboxJob, status: number, body: unknown, rest: OutboxJob[] = [], now = Date.now()): Promise<boolean> {
  const b = (body ?? {}) as Doc;
  const shift = b['shift'] as Doc | undefined;
  if (job.type !== 'shift_open' || status !== 409 || b['code'] !== 'SHIFT_ALREADY_OPEN' || !text(shift?.['id'])) return false;
  await handleJobSuccessOp(db, job, shift, rest, now);
  return true;
}

/**
 * A job the server refused as stale, sent again over the server's version:
 * the server's stamp, a new mutation id (its attachments follow it), and
 * "pending" with a clean slate.
 */
export async function resolveConflictReapplyOp(db: OfflineDatabase, jobId: number, now = Date.now(), uuid: () => string = uuidV4): Promise<OutboxJob | null> {
  const mutationId = uuid();
  const found = (await db.offlineQueue.get(jobId)) as OutboxJob | undefined;
  const files = found?.client_uuid ? await db.getQueueFiles(found.client_uuid) : [];
  // The attachments are copied to the new mutation id first and the old copies
  // dropped last: whenever the work stops, the job's id finds its files.
  for (const file of files) await db.putQueueFile({ ...file, id: `${mutationId}::${file.field_name}`, job_client_uuid: mutationId });
  const next = await db.transaction(async (tx) => {
    const queue = tx.table<OutboxJob & Doc>('offlineQueue');
    const job = (await queue.get(jobId)) as OutboxJob | undefined;
    if (!job) return null;
    const snapshot = parseJsonOr<Doc | null>(job.server_snapshot_json, null) ?? {};
    const stamp = text(snapshot['updated_at'] ?? snapshot['current_updated_at']).trim();
    const payload: Doc = { ...job.payload, client_uuid: mutationId };
    if (job.type === 'sale_edit') payload['edit_client_uuid'] = mutationId;
    if (stamp && 'expected_updated_at' in payload) payload['expected_updated_at'] = stamp;
    const rebased: OutboxJob = {
      ...job, payload, client_uuid: mutationId, expected_updated_at: stamp || job.expected_updated_at,
      status: 'pending', retry_count: 0, error: '', failure_kind: undefined, blocked_reason: undefined, server_snapshot_json: undefined,
      next_attempt_at: now, updated_at: now,
    };
    await queue.put(rebased as OutboxJob & Doc);
    return rebased;
  });
  if (next && found?.client_uuid && files.length) await db.deleteQueueFiles(found.client_uuid);
  if (next) db.announceChange('offlineQueue');
  return next;
}
