import { OutboxJob } from '../store/job-row';
import { OfflineDatabase, TransactionScope } from '../store/offline-database';
import { Collection, Doc } from '../store/collection';
import { parseJsonOr } from '../store/coerce';
import { CREATOR_JOB_TYPES, isCancelJobType, isEditJobType } from '../queue/job-types';
import { failedForGood, someReferencedValue } from '../queue/local-ids';
import { uuidV4 } from '../queue/uuid';
import { applyAliases, saveAliases, storableAliases } from './aliases';
import { createdIdOf, createdIdsOf } from './references';
import { NamedIdsIndex } from './named-ids-index';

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

/** Whether a job names one of the ids, in its payload or as its target. */
function namesOneOf(job: OutboxJob, ids: ReadonlySet<string>): boolean {
  if (!ids.size) return false;
  return (!!job.entity_id && ids.has(job.entity_id)) || someReferencedValue(job.payload, (v) => ids.has(v));
}

/** The job with every pair's local id replaced in its payload and target; the same object when nothing names one. */
function rebound(job: OutboxJob, map: Record<string, string>, locals: ReadonlySet<string> = new Set(Object.keys(map))): OutboxJob {
  if (!namesOneOf(job, locals)) return job;
  const out: OutboxJob = { ...job, payload: applyAliases(job.payload, map) };
  if (job.entity_id && map[job.entity_id] !== undefined) out.entity_id = map[job.entity_id];
  return out;
}

/** The scope of a transaction that reads and writes only the outbox's jobs. */
const QUEUE_ONLY: TransactionScope = { tables: ['offlineQueue'] };

const revived = (job: OutboxJob, now: number): OutboxJob => ({
  ...job, status: 'pending', retry_count: 0, error: '', failure_kind: undefined, next_attempt_at: now, updated_at: now,
});

interface QueuePass {
  rebound: number;
  revived: number;
  /** The jobs it looked at: those the drain's index or the outbox's own named. */
  looked: number[];
}

/** The jobs the index says name one of the ids, read afresh. */
async function candidates(queue: Collection<OutboxJob & Doc>, ids: number[]): Promise<OutboxJob[]> {
  const out: OutboxJob[] = [];
  for (const id of ids) {
    const job = (await queue.get(id)) as OutboxJob | undefined;
    if (job) out.push(job);
  }
  return out;
}

/**
 * One read of the jobs that name the ids (as the drain's index or the
 * outbox's own says) and their rewrites, inside one transaction so that an edit folded into a job
 * meanwhile is not written over: local ids replaced by the map, then jobs
 * that failed for good naming one of `wanted` back to "pending". Each job is
 * written at most once, and the index takes what was written.
 */
async function passOverQueue(db: OfflineDatabase, map: Record<string, string>, wanted: ReadonlySet<string>, now: number, index?: NamedIdsIndex): Promise<QueuePass> {
  const locals = new Set(Object.keys(map));
  // A server id may equal any number in the outbox ("1"): only jobs that failed for good are looked at for it.
  const looked = index ? [...new Set([...index.jobsNaming(locals), ...index.failedJobsNaming(wanted)])].sort((a, b) => a - b) : null;
  if (looked && !looked.length) return { rebound: 0, revived: 0, looked };
  const pass = await db.transaction(async (tx) => {
    const queue = tx.table<OutboxJob & Doc>('offlineQueue');
    const jobs = looked ? await candidates(queue, looked) : await tx.jobsNaming([...locals], [...wanted]);
    const out: QueuePass = { rebound: 0, revived: 0, looked: looked ?? jobs.map((job) => job.id!) };
    const seen = new Set<number>();
    for (const job of jobs) {
      if (job.id !== undefined) seen.add(job.id);
      let next = rebound(job, map, locals);
      if (next !== job) out.rebound++;
      if (failedForGood(job) && namesOneOf(next, wanted)) {
        next = revived(next, now);
        out.revived++;
      }
      if (next !== job) {
        await queue.put(next as OutboxJob & Doc);
        index?.put(next);
      }
    }
    for (const id of looked ?? []) if (!seen.has(id)) index?.remove(id);
    return out;
  }, QUEUE_ONLY);
  if (pass.rebound || pass.revived) db.announceChange('offlineQueue');
  return pass;
}

/** The pairs worth rebinding, as a map (empty ids and unchanged ids left out). */
function pairMap(pairs: readonly (readonly [string, string])[]): Record<string, string> {
  // Keyed by ids never seen before: a dictionary from the start.
  const map: Record<string, string> = Object.create(null);
  for (const [local, server] of pairs) if (local && server && local !== server) map[local] = server;
  return map;
}

/** The caller's copies of the jobs a pass looked at (the others name none of its ids). */
function copiesAmong(rest: readonly OutboxJob[], ids: readonly number[]): OutboxJob[] {
  if (!ids.length) return [];
  const looked = new Set(ids);
  return rest.filter((job) => job.id !== undefined && looked.has(job.id));
}

/** The drain's own copies of the jobs, rewritten in place. */
function rebindRest(rest: Iterable<OutboxJob>, map: Record<string, string>): void {
  for (const job of rest) {
    const next = rebound(job, map);
    if (next !== job) Object.assign(job, next);
  }
}

/** The copies an index holds of the jobs a pass looked at. */
function heldCopies(index: NamedIdsIndex, ids: readonly number[]): OutboxJob[] {
  return ids.map((id) => index.held(id)).filter((job): job is OutboxJob => !!job);
}

/**
 * Remembers each local id's server id and rewrites it in every queued job and
 * in the rest of the running drain (changed in place). Answers the jobs rewritten.
 */
export async function rebindReferences(db: OfflineDatabase, pairs: readonly (readonly [string, string])[], rest: OutboxJob[] = []): Promise<number> {
  const map = pairMap(pairs);
  if (!Object.keys(map).length) return 0;
  await saveAliases(db, Object.entries(map));
  const { rebound: changed, looked } = await passOverQueue(db, map, new Set(), Date.now());
  rebindRest(copiesAmong(rest, looked), map);
  return changed;
}

/** Jobs that failed for good naming one of the ids go back to "pending". Answers how many. */
export async function reviveDependents(db: OfflineDatabase, ids: readonly string[], now = Date.now()): Promise<number> {
  const wanted = new Set(ids.filter(Boolean));
  if (!wanted.size) return 0;
  return (await passOverQueue(db, {}, wanted, now)).revived;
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

/** A job the server took, with the record it answered. */
export interface SentRecord {
  job: OutboxJob;
  record: unknown;
}

/**
 * A job the server took: it leaves the outbox (its journal row marked sent)
 * with its attachments, the ids the record gives replace the local ones, and
 * dependents that had failed for want of them are tried again. With an
 * index of the ids the queued jobs name (a drain keeps one), only the jobs
 * that name them are read, and the copies it holds stand for `rest`.
 */
export async function handleJobSuccessOp(
  db: OfflineDatabase, job: OutboxJob, record: unknown, rest: OutboxJob[] = [], now = Date.now(), index?: NamedIdsIndex,
  withFiles?: ReadonlySet<string> | null,
): Promise<JobSuccess> {
  return (await handleJobsSuccessOp(db, [{ job, record }], rest, now, index, withFiles))[0];
}

/**
 * The same for jobs the server took together (a batch answer): their
 * removals, attachments and aliases in one write, then each one's rebinding
 * in their order. Answers what each job rebound and revived. `withFiles`,
 * when the caller read them (a drain does, before it sends), holds the
 * mutation ids that have stored attachments: only those are looked for.
 */
export async function handleJobsSuccessOp(
  db: OfflineDatabase, sent: readonly SentRecord[], rest: OutboxJob[] = [], now = Date.now(), index?: NamedIdsIndex,
  withFiles?: ReadonlySet<string> | null,
): Promise<JobSuccess[]> {
  const plans = sent.map(({ job, record }) => {
    const recordId = text((record as Doc | null)?.['id']);
    const locals = [...new Set(replacedIds(job, recordId))].filter((id) => id !== recordId);
    return { recordId, locals, map: pairMap(locals.map((l) => [l, recordId] as const)) };
  });
  const ids = sent.map(({ job }) => job.id).filter((id): id is number => id !== undefined);
  const mutations = sent.map(({ job }) => job.client_uuid).filter((u): u is string => !!u && (!withFiles || withFiles.has(u)));
  const aliases = storableAliases(plans.flatMap((p) => Object.entries(p.map)));
  // Every removal with its attachments and its aliases in one write, however many forms each had.
  if (ids.length || mutations.length || aliases.length) {
    await db.transaction(async (tx) => {
      if (ids.length) await tx.table<OutboxJob & Doc>('offlineQueue').bulkDelete(ids);
      if (mutations.length) await tx.deleteQueueFilesOfJobs(mutations);
      if (aliases.length) await tx.putIdAliases(aliases);
    }, { tables: ['offlineQueue'], files: mutations.length > 0, aliases: aliases.length > 0 });
  }
  for (const id of ids) index?.remove(id);
  db.announceChange('offlineQueue');
  const out: JobSuccess[] = [];
  for (const { recordId, locals, map } of plans) {
    if (!locals.length) {
      out.push({ rebound: [], revived: 0 });
      continue;
    }
    // One pass over the queue.
    const pass = await passOverQueue(db, map, new Set([...locals, recordId]), now, index);
    rebindRest(index ? heldCopies(index, pass.looked) : copiesAmong(rest, pass.looked), map);
    out.push({ rebound: locals, revived: pass.revived });
  }
  return out;
}

/**
 * A shift opened offline that the server refused because one is already
 * open: the job counts as sent, and the local shift becomes the open one.
 * Answers false when the refusal is anything else.
 */
export async function handleShiftAlreadyOpenOp(
  db: OfflineDatabase, job: OutboxJob, status: number, body: unknown, rest: OutboxJob[] = [], now = Date.now(), index?: NamedIdsIndex,
): Promise<boolean> {
  const b = (body ?? {}) as Doc;
  const shift = b['shift'] as Doc | undefined;
  if (job.type !== 'shift_open' || status !== 409 || b['code'] !== 'SHIFT_ALREADY_OPEN' || !text(shift?.['id'])) return false;
  await handleJobSuccessOp(db, job, shift, rest, now, index);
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
  }, QUEUE_ONLY);
  if (next && found?.client_uuid && files.length) await db.deleteQueueFiles(found.client_uuid);
  if (next) db.announceChange('offlineQueue');
  return next;
}
