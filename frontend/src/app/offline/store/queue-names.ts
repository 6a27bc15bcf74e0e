import { failedForGood, namedIdsOf } from '../queue/local-ids';
import { OutboxJob } from './job-row';

/**
 * The browser database keeps, with each queued job, the ids it names (and
 * the same again while it failed for good) in two multi-entry indexes, so
 * that a sent job's rebinding reads only the jobs that name its local ids.
 * The fields are written with every write of the job, by whichever tab
 * writes it, and never handed to a reader.
 */
export const NAMED_IDS = 'named_ids';
export const FAILED_NAMED_IDS = 'failed_named_ids';

/** The job as stored: with the ids it names. */
export function withNamedIds<T extends OutboxJob>(job: T): T {
  const names = [...namedIdsOf(job)];
  return { ...job, [NAMED_IDS]: names, [FAILED_NAMED_IDS]: failedForGood(job) ? names : [] };
}

/** The job as read: without them. */
export function withoutNamedIds<T>(row: T): T {
  if (!row || typeof row !== 'object' || !(NAMED_IDS in row || FAILED_NAMED_IDS in row)) return row;
  const { [NAMED_IDS]: _named, [FAILED_NAMED_IDS]: _failed, ...job } = row as Record<string, unknown>;
  return job as T;
}
