import { DEPENDENT_JOB_TYPES, MASTER_CREATOR_TYPES } from '../../queue/job-types';
import { localIdForms, referencedValues } from '../../queue/local-ids';
import { DependencyGraph, createdIdsOf, topologicalSortPending } from '../../effects/references';
import { prepareJobRequest } from '../../effects/job-request';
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
    const graph = new DependencyGraph(pending);
    const addWithDeps = (j: OutboxJob) => {
      const stack = [j];
      while (stack.length) for (const d of graph.of(stack.pop()!)) if (!chosen.has(d)) { chosen.add(d); stack.push(d); }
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
  const graph = new DependencyGraph(ordered);
  for (const j of ordered) if (!late.has(j) && graph.of(j).some((d) => late.has(d))) late.add(j);
  return [...ordered.filter((j) => !late.has(j)), ...ordered.filter((j) => late.has(j))];
}

export const BATCH_PATHS = ['sales/', 'payments/', 'expenses/', 'clients/', 'suppliers/', 'products/', 'funds/', 'purchases/', 'inventory/', 'shifts/',
  'cheques/', 'accounting/entries/', 'notes/', 'hr/attendance/'];

export interface BatchContext {
  /** Every job of the outbox, for the references between them. */
  all: readonly OutboxJob[];
  /** Those references already built (a replay keeps them across its batches). */
  references?: OutboxReferences;
  apiBase: string;
  userId?: string;
  withFiles?: ReadonlySet<string>;
  /** The job's URL after the aliases, or null. */
  urlOf(job: OutboxJob): string | null;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const earlierThan = (a: OutboxJob, b: OutboxJob) => a.created_at < b.created_at || (a.created_at === b.created_at && (a.id ?? 0) < (b.id ?? 0));

/**
 * Who names what in the outbox, so that each check is a few look-ups: built
 * once per replay and told of every job sent since, which then no longer
 * counts.
 */
export class OutboxReferences {
  /** value -> ids of the jobs whose payload or target names it. */
  private readonly namedBy = new Map<string, Set<number | undefined>>();
  /** local id -> the pending jobs that create it, in outbox order (the first one not sent counts). */
  private readonly creators = new Map<string, OutboxJob[]>();
  /** document -> its pending jobs, earliest first (the first one not sent counts). */
  private readonly onDocument = new Map<string, OutboxJob[]>();
  /** What each job named and which document it was on, as read. */
  private readonly namesOf = new Map<number | undefined, Set<string>>();
  private readonly documentOfJob = new Map<number | undefined, string>();
  private readonly sent = new Set<number | undefined>();

  constructor(all: readonly OutboxJob[]) {
    const pending = all.filter((j) => j.status === 'pending');
    for (const job of pending) for (const id of createdIdsOf(job)) push(this.creators, id, job);
    for (const job of all) {
      const names = namedBy(job);
      this.namesOf.set(job.id, names);
      for (const v of names) {
        if (!this.namedBy.has(v)) this.namedBy.set(v, new Set());
        this.namedBy.get(v)!.add(job.id);
      }
    }
    for (const job of pending) {
      const doc = documentOf(job);
      this.documentOfJob.set(job.id, doc);
      if (doc) push(this.onDocument, doc, job);
    }
    for (const list of this.onDocument.values()) list.sort((a, b) => (earlierThan(a, b) ? -1 : earlierThan(b, a) ? 1 : 0));
  }

  /** A job sent since: it names nothing, creates nothing and goes first on no document any more. */
  remove(id: number): void {
    this.sent.add(id);
    for (const v of this.namesOf.get(id) ?? []) this.namedBy.get(v)?.delete(id);
    this.namesOf.delete(id);
  }

  private first(list: OutboxJob[] | undefined): OutboxJob | undefined {
    if (!list) return undefined;
    while (list.length && this.sent.has(list[0].id)) list.shift();
    return list[0];
  }

  /** Whether the job needs another pending job to go first. */
  waits(job: OutboxJob): boolean {
    for (const v of namedBy(job)) {
      const creator = this.first(this.creators.get(v));
      if (creator && creator.id !== job.id) return true;
    }
    const doc = this.documentOfJob.get(job.id) ?? documentOf(job);
    const first = doc ? this.first(this.onDocument.get(doc)) : undefined;
    return !!first && first.id !== job.id;
  }

  /** Whether another queued job names what this one creates (its ids or local forms; a sale edit's replacement). */
  referencedByOthers(job: OutboxJob): boolean {
    const forms = new Set([...createdIdsOf(job), ...localIdForms(job)]);
    if (job.type === 'sale_edit' && typeof job.payload?.['local_replacement_id'] === 'string') forms.add(job.payload['local_replacement_id']);
    for (const f of forms) for (const id of this.namedBy.get(f) ?? []) if (id !== job.id) return true;
    return false;
  }
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

const namedBy = (job: OutboxJob): Set<string> => {
  const named = referencedValues(job.payload);
  if (job.entity_id) named.add(job.entity_id);
  return named;
};

const documentOf = (job: OutboxJob): string => text(job.entity_id) || createdIdsOf(job)[0] || '';

function batchable(job: OutboxJob, c: BatchContext, refs: OutboxReferences): boolean {
  if (!isOwn(job, c.userId) || job.type === 'shift_open' || job.type === 'shift_close') return false;
  if (hasFiles(job, c.withFiles)) return false;
  if (refs.waits(job) || refs.referencedByOthers(job)) return false;
  const url = c.urlOf(job);
  const base = c.apiBase.replace(/\/+$/, '') + '/';
  if (!url || !url.startsWith(base)) return false;
  const rest = url.slice(base.length);
  return BATCH_PATHS.some((p) => rest.startsWith(p));
}

/** Up to `size` consecutive jobs from `start` that may travel in one batch request. */
export function preparePushBatch(jobs: readonly OutboxJob[], start: number, size: number, c: BatchContext): OutboxJob[] {
  const out: OutboxJob[] = [];
  if (jobs.length - start < 2) return out;
  const refs = c.references ?? new OutboxReferences(c.all);
  for (let i = start; i < jobs.length && out.length < size; i++) {
    if (!batchable(jobs[i], c, refs)) break;
    out.push(jobs[i]);
  }
  return out;
}

/** The batch endpoint's request for jobs sent together: one operation each, in their order. */
export interface PushBatchRequest {
  url: string;
  body: { operations: Record<string, unknown>[]; device_id?: string };
}

export function pushBatchRequest(jobs: readonly OutboxJob[], apiBase: string, aliases: Readonly<Record<string, string>>, deviceId?: string): PushBatchRequest {
  const origin = /^[a-z][a-z0-9+.-]*:\/\/[^/]+/i.exec(apiBase)?.[0] ?? '';
  const operations = jobs.map((job) => {
    const r = prepareJobRequest(job, apiBase, aliases);
    const op: Record<string, unknown> = {
      client_uuid: job.client_uuid ?? r.headers['X-Offline-Mutation-Id'] ?? null,
      mutation_id: r.headers['X-Offline-Mutation-Id'] || job.client_uuid || String(job.id),
      type: job.type, method: r.method, path: (r.url ?? '').slice(origin.length), payload: r.body ?? {},
    };
    if (r.headers['X-Expected-Updated-At']) op['expected_updated_at'] = r.headers['X-Expected-Updated-At'];
    return op;
  });
  const body: PushBatchRequest['body'] = { operations };
  if (deviceId) body.device_id = deviceId;
  return { url: `${apiBase.replace(/\/+$/, '')}/v2/mobile-sync/push-batch/`, body };
}
