import { DEPENDENT_JOB_TYPES, MASTER_CREATOR_TYPES } from '../../queue/job-types';
import { localIdForms, referencedValues } from '../../queue/local-ids';
import { createdIdsOf, creatorsIndex, dependenciesOf, topologicalSortPending } from '../../effects/references';
import { OutboxJob } from '../../store/job-row';
import { BACKOFF_CAP_MS } from './job-failure';

export interface SelectOptions {
  jobId?: number;
  ignoreBackoff?: boolean;
  userId?: string;
  now: number;
  /** Mutation ids of the jobs that carry stored attachments. */
  withFiles?: ReadonlySet<string>;
}

/** A job's turn: now, or its next attempt (else its creation plus the back-off of its count). */
export function isDue(job: OutboxJob, now: number, ignoreBackoff = false): boolean {
  if (ignoreBackoff) return true;
  const next = job.next_attempt_at ?? job.created_at + Math.min(2 ** (job.retry_count ?? 0) * 1000, BACKOFF_CAP_MS);
  return now >= next;
}

const isOwn = (job: OutboxJob, userId?: string) => !job.user_id || !userId || job.user_id === userId;

export const hasFiles = (job: OutboxJob, withFiles?: ReadonlySet<string>): boolean =>
  (!!job.client_uuid && !!withFiles?.has(job.client_uuid)) ||
  Object.values(job.payload ?? {}).some((v) => (typeof Blob !== 'undefined' && v instanceof Blob) || v instanceof Uint8Array);

/**
 * The jobs one drain sends, in the order they must go. With a job id: that
 * job (pending and due) after its pending dependencies and, for a dependent
 * type, after every earlier pending creator of master data. Otherwise every
 * pending, due job of this user (or of none), the ones with files last.
 */
export function selectOrderedJobs(all: readonly OutboxJob[], o: SelectOptions): OutboxJob[] {
  const pending = all.filter((j) => j.status === 'pending');
  if (o.jobId !== undefined) {
    const job = pending.find((j) => j.id === o.jobId);
    if (!job || !isDue(job, o.now, o.ignoreBackoff)) return [];
    const chosen = new Set<OutboxJob>([job]);
    const index = creatorsIndex(pending);
    const addWithDeps = (j: OutboxJob) => {
      const stack = [j];
      while (stack.length) for (const d of dependenciesOf(stack.pop()!, pending, index)) if (!chosen.has(d)) { chosen.add(d); stack.push(d); }
    };
    addWithDeps(job);
    if (DEPENDENT_JOB_TYPES.has(job.type)) {
      for (const m of pending) if (MASTER_CREATOR_TYPES.has(m.type) && m.created_at <= job.created_at && !chosen.has(m)) { chosen.add(m); addWithDeps(m); }
    }
    return topologicalSortPending([...chosen]);
  }
  const due = pending.filter((j) => isOwn(j, o.userId) && isDue(j, o.now, o.ignoreBackoff));
  const ordered = topologicalSortPending(due);
  const filed = ordered.filter((j) => hasFiles(j, o.withFiles));
  if (!filed.length) return ordered;
  // Jobs with files go after all others, and so do what they are needed by.
  const late = new Set(filed);
  for (const j of ordered) if (!late.has(j) && dependenciesOf(j, ordered).some((d) => late.has(d))) late.add(j);
  return [...ordered.filter((j) => !late.has(j)), ...ordered.filter((j) => late.has(j))];
}

export const BATCH_PATHS = ['sales/', 'payments/', 'expenses/', 'clients/', 'suppliers/', 'products/', 'funds/', 'purchases/', 'inventory/', 'shifts/',
  'cheques/', 'accounting/entries/', 'notes/', 'hr/attendance/'];

export interface BatchContext {
  /** Every job of the outbox, for the references between them. */
  all: readonly OutboxJob[];
  apiBase: string;
  userId?: string;
  withFiles?: ReadonlySet<string>;
  /** The job's URL after the aliases, or null. */
  urlOf(job: OutboxJob): string | null;
}

/** The ids another queued job names (payload values and targets), with sale edits' replacements. */
function referencedByOthers(job: OutboxJob, all: readonly OutboxJob[]): boolean {
  const forms = new Set([...createdIdsOf(job), ...localIdForms(job)]);
  if (job.type === 'sale_edit' && typeof job.payload?.['local_replacement_id'] === 'string') forms.add(job.payload['local_replacement_id']);
  if (!forms.size) return false;
  for (const other of all) {
    if (other === job || other.id === job.id) continue;
    if (other.entity_id && forms.has(other.entity_id)) return true;
    for (const v of referencedValues(other.payload)) if (forms.has(v)) return true;
  }
  return false;
}

function batchable(job: OutboxJob, c: BatchContext): boolean {
  if (!isOwn(job, c.userId) || job.type === 'shift_open' || job.type === 'shift_close') return false;
  if (hasFiles(job, c.withFiles)) return false;
  const pendingOthers = c.all.filter((j) => j.status === 'pending' && j.id !== job.id);
  if (dependenciesOf(job, [job, ...pendingOthers]).length) return false;
  if (referencedByOthers(job, c.all)) return false;
  const url = c.urlOf(job);
  const base = c.apiBase.replace(/\/+$/, '') + '/';
  if (!url || !url.startsWith(base)) return false;
  const rest = url.slice(base.length);
  return BATCH_PATHS.some((p) => rest.startsWith(p));
}

/** Up to `size` consecutive jobs from `start` that may travel in one batch request. */
export function preparePushBatch(jobs: readonly OutboxJob[], start: number, size: number, c: BatchContext): OutboxJob[] {
  const out: OutboxJob[] = [];
  for (let i = start; i < jobs.length && out.length < size; i++) {
    if (!batchable(jobs[i], c)) break;
    out.push(jobs[i]);
  }
  return out;
}
