import { OutboxJob } from '../store/job-row';
import { failedForGood, namedIdsOf } from '../queue/local-ids';

/**
 * Which queued jobs name which ids, built from one read of the outbox and
 * kept current by whoever rewrites the jobs. A drain keeps one, so that a
 * sent job's rebinding reads only the jobs that name its local ids instead
 * of the whole outbox.
 */
export class NamedIdsIndex {
  private readonly jobsByName = new Map<string, Set<number>>();
  private readonly namesByJob = new Map<number, Set<string>>();
  /** The same for the jobs that failed for good (the only ones a server id may bring back). */
  private readonly failedByName = new Map<string, Set<number>>();
  private readonly failed = new Set<number>();
  private readonly copies = new Map<number, OutboxJob>();

  constructor(jobs: readonly OutboxJob[] = []) {
    for (const job of jobs) this.put(job);
  }

  /** Takes a job as it is now stored (what it named before is forgotten). */
  put(job: OutboxJob): void {
    if (job.id === undefined) return;
    this.remove(job.id);
    const names = namedIdsOf(job);
    this.namesByJob.set(job.id, names);
    const failed = failedForGood(job);
    if (failed) this.failed.add(job.id);
    for (const name of names) {
      add(this.jobsByName, name, job.id);
      if (failed) add(this.failedByName, name, job.id);
    }
  }

  /** The caller's own copies of queued jobs (a drain's list), rebound beside the stored rows. */
  hold(jobs: readonly OutboxJob[]): void {
    for (const job of jobs) if (job.id !== undefined) this.copies.set(job.id, job);
  }

  held(id: number): OutboxJob | undefined {
    return this.copies.get(id);
  }

  remove(id: number): void {
    const names = this.namesByJob.get(id);
    if (!names) return;
    this.namesByJob.delete(id);
    const failed = this.failed.delete(id);
    for (const name of names) {
      drop(this.jobsByName, name, id);
      if (failed) drop(this.failedByName, name, id);
    }
  }

  /** The ids of the jobs that name one of `names`, in outbox order. */
  jobsNaming(names: Iterable<string>): number[] {
    return idsNaming(this.jobsByName, names);
  }

  /** The ids of the jobs that failed for good naming one of `names`, in outbox order. */
  failedJobsNaming(names: Iterable<string>): number[] {
    return idsNaming(this.failedByName, names);
  }
}

function add(map: Map<string, Set<number>>, name: string, id: number): void {
  let ids = map.get(name);
  if (!ids) map.set(name, (ids = new Set()));
  ids.add(id);
}

function drop(map: Map<string, Set<number>>, name: string, id: number): void {
  const ids = map.get(name);
  ids?.delete(id);
  if (ids && !ids.size) map.delete(name);
}

function idsNaming(map: Map<string, Set<number>>, names: Iterable<string>): number[] {
  const out = new Set<number>();
  for (const name of names) for (const id of map.get(name) ?? []) out.add(id);
  return [...out].sort((a, b) => a - b);
}
