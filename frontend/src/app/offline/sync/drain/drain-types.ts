import { OutboxJob } from '../../store/job-row';

/** What one drain did with one job. */
export type DrainOutcome =
  | { outcome: 'sent'; record: unknown }
  | { outcome: 'rejected'; error: string }
  | { outcome: 'deferred'; error?: string };

export type DrainResult = Map<number, DrainOutcome>;

export interface DrainOptions {
  ignoreBackoff?: boolean;
  /** Send this job (with what it needs) and nothing else. */
  jobId?: number;
  /** No failure notice for the user (the caller shows its own). */
  quiet?: boolean;
}

/** A job the server accepted, with its answer. */
export interface SentJob {
  job: OutboxJob;
  record: unknown;
}

/** A job that failed for good, with the text the user sees. */
export interface FailedJob {
  job: OutboxJob;
  error: string;
}
