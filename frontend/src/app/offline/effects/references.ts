import { OutboxJob } from '../store/job-row';
import { CREATOR_JOB_TYPES, isCancelJobType, isEditJobType } from '../queue/job-types';
import { referencedValues } from '../queue/local-ids';

type Doc = Record<string, unknown>;

const text = (v: unknown) => (v === null || v === undefined || v === '' ? '' : String(v));

/** The id a creator job's document gets locally (its payload id). */
export function createdIdOf(job: OutboxJob): string {
  return CREATOR_JOB_TYPES.has(job.type) ? text(job.payload?.['id']) : '';
}

/** That id and the ids of the job's items and lines. */
export function createdIdsOf(job: OutboxJob): string[] {
  const own = createdIdOf(job);
  if (!own) return [];
  const children = ['items', 'lines'].flatMap((f) => (Array.isArray(job.payload[f]) ? (job.payload[f] as Doc[]) : []).map((x) => text(x?.['id'])));
  return [own, ...children.filter(Boolean)];
}

/** Which job created each local id. */
export function creatorsIndex(jobs: readonly OutboxJob[]): Map<string, OutboxJob> {
  const index = new Map<string, OutboxJob>();
  for (const job of jobs) for (const id of createdIdsOf(job)) if (!index.has(id)) index.set(id, job);
  return index;
}

const rank = (job: OutboxJob) => (isCancelJobType(job.type) ? 2 : isEditJobType(job.type) ? 1 : 0);
const entityOf = (job: OutboxJob) => text(job.entity_id) || createdIdOf(job);

function earlier(a: OutboxJob, b: OutboxJob, position: Map<OutboxJob, number>): boolean {
  if (a.created_at !== b.created_at) return a.created_at < b.created_at;
  if ((a.id ?? 0) !== (b.id ?? 0)) return (a.id ?? 0) < (b.id ?? 0);
  if (position.get(a) !== position.get(b)) return (position.get(a) ?? 0) < (position.get(b) ?? 0);
  return rank(a) < rank(b);
}

/**
 * Who waits for whom among a list of jobs, indexed once: the creators of the
 * ids a job names, the creator of its target, and the earlier jobs on the
 * same document.
 */
export class DependencyGraph {
  private readonly position: Map<OutboxJob, number>;
  private readonly onEntity = new Map<string, OutboxJob[]>();

  constructor(private readonly jobs: readonly OutboxJob[], private readonly index = creatorsIndex(jobs)) {
    this.position = new Map(jobs.map((j, i) => [j, i]));
    for (const job of jobs) {
      const entity = entityOf(job);
      if (!entity) continue;
      const list = this.onEntity.get(entity);
      if (list) list.push(job);
      else this.onEntity.set(entity, [job]);
    }
  }

  /** The jobs one job must wait for, in list order. */
  of(job: OutboxJob): OutboxJob[] {
    const out = new Set<OutboxJob>();
    const refs = referencedValues(job.payload);
    if (job.entity_id) refs.add(job.entity_id);
    for (const value of refs) {
      const creator = this.index.get(value);
      if (creator && creator !== job && this.position.has(creator)) out.add(creator);
    }
    const entity = entityOf(job);
    for (const other of entity ? this.onEntity.get(entity) ?? [] : []) if (other !== job && earlier(other, job, this.position)) out.add(other);
    return [...out].sort((a, b) => this.position.get(a)! - this.position.get(b)!);
  }
}

/** The jobs one job must wait for (see DependencyGraph). */
export function dependenciesOf(job: OutboxJob, jobs: readonly OutboxJob[], index = creatorsIndex(jobs)): OutboxJob[] {
  return new DependencyGraph(jobs, index).of(job);
}

/** Whether a job waits for another that is still in the list. */
export function waitsForPending(job: OutboxJob, jobs: readonly OutboxJob[]): boolean {
  return dependenciesOf(job, jobs).length > 0;
}

/** Jobs in sending order: by time, then id, each after what it depends on. */
export function topologicalSortPending(jobs: readonly OutboxJob[]): OutboxJob[] {
  const sorted = [...jobs].sort((a, b) => a.created_at - b.created_at || (a.id ?? 0) - (b.id ?? 0));
  const graph = new DependencyGraph(sorted);
  const out: OutboxJob[] = [];
  const state = new Map<OutboxJob, 'visiting' | 'done'>();
  const visit = (job: OutboxJob) => {
    if (state.has(job)) return;  // done, or a cycle: keep the time order
    state.set(job, 'visiting');
    for (const dep of graph.of(job)) visit(dep);
    state.set(job, 'done');
    out.push(job);
  };
  sorted.forEach(visit);
  return out;
}
