import { OutboxJob } from '../../store/job-row';
import { jobTypeLabel } from '../../queue/job-types';
import { DrainFailure, jobErrorMessage, periodText, refusalCode } from './job-error-message';

export const RETRY_LIMIT = 10;
export const BACKOFF_CAP_MS = 60_000;
export const AUTH_PAUSE_TEXT = 'انتهت الجلسة — سجّل الدخول للمزامنة';
export const UNKNOWN_TYPE_TEXT = 'نوع عملية غير معروف في الطابور: ';

export type FailureKind = 'transient' | 'blocked' | 'permanent' | 'retryable';

/** What the drain does with a job after one failed send. */
export type FailureDecision =
  | { action: 'auth_pause'; job: OutboxJob }
  | { action: 'conflict'; job: OutboxJob; error: string }
  | { action: 'update'; job: OutboxJob; final: boolean; stop: boolean; error: string; kind: FailureKind };

type Doc = Record<string, unknown>;
const isDoc = (v: unknown): v is Doc => !!v && typeof v === 'object' && !Array.isArray(v);

/** A server's Retry-After in ms (whole seconds or an HTTP date), within 1..60 s; null when absent or not ahead. */
export function retryAfterMs(header: string | null | undefined, now: number): number | null {
  const text = (header ?? '').trim();
  if (!text) return null;
  let ms: number;
  if (/^\d+$/.test(text)) ms = Number(text) * 1000;
  else {
    const at = Date.parse(text);
    if (!Number.isFinite(at)) return null;
    ms = at - now;
  }
  if (!(ms > 0)) return null;
  return Math.min(BACKOFF_CAP_MS, Math.max(1000, ms));
}

export const backoffDelay = (exponent: number) => Math.min(2 ** Math.max(0, exponent) * 1000, BACKOFF_CAP_MS);

export function failureKind(job: OutboxJob, f: DrainFailure): FailureKind {
  const known = jobTypeLabel(job.type) !== undefined;
  const status = typeof f.status === 'number' ? f.status : null;
  const code = refusalCode(f.error);
  if (!known) return 'permanent';
  if (status === null || status === 0 || f.network || f.timeout || [429, 502, 503, 504].includes(status)) return 'transient';
  if (status === 409 && code === 'PERIOD_CLOSED') return 'blocked';
  if (status >= 400 && status < 500 && status !== 401 && status !== 408) return 'permanent';
  return 'retryable';
}

const FAILURE_KIND_STORED: Record<FailureKind, string> = { transient: 'network', blocked: 'blocked', permanent: 'permanent', retryable: 'retryable' };

function snapshotOf(body: unknown): string | undefined {
  if (!isDoc(body)) return undefined;
  const record = [body['current'], body['server_snapshot'], body['snapshot']].find(isDoc);
  if (!record) return undefined;
  const stamp = body['current_updated_at'] ?? body['updated_at'];
  return JSON.stringify(record['updated_at'] === undefined && stamp !== undefined ? { ...record, updated_at: stamp } : record);
}

/**
 * How one failed send changes its job: the kind, the retry count and the
 * back-off (the server's Retry-After when longer), or an auth pause, or a
 * conflict the user resolves. `streak` is the job's run of transient failures,
 * this one included (the drain counts them in memory).
 */
export function decideFailure(job: OutboxJob, f: DrainFailure, now: number, streak: number, offline: boolean): FailureDecision {
  const status = typeof f.status === 'number' ? f.status : null;
  const known = jobTypeLabel(job.type) !== undefined;
  const { syncing_since: _s, ...rest } = job;
  if (status === 401) return { action: 'auth_pause', job: { ...rest, status: 'pending', error: AUTH_PAUSE_TEXT } };
  if (status === 409 && known && refusalCode(f.error) === 'STALE_VERSION') {
    const error = jobErrorMessage(f);
    return { action: 'conflict', error, job: { ...rest, status: 'failed', failure_kind: 'conflict', error, server_snapshot_json: snapshotOf(f.error) ?? job.server_snapshot_json } };
  }
  const kind = failureKind(job, f);
  const code = refusalCode(f.error);
  const count = job.retry_count ?? 0;
  const keepsCount = kind === 'transient' || kind === 'blocked' || code === 'SHIFT_REQUIRED';
  const retryCount = keepsCount ? count : count + 1;
  const final = kind === 'blocked' || kind === 'permanent' || (kind !== 'transient' && retryCount >= RETRY_LIMIT);
  const exponent = kind === 'transient' ? Math.max(retryCount, streak - 1) : retryCount;
  const delay = Math.max(backoffDelay(exponent), retryAfterMs(f.retryAfter, now) ?? 0);
  const blockedReason = kind === 'blocked' ? (isDoc(f.error) && isDoc(f.error['period']) && f.error['period']['state'] === 'locked' ? 'period_locked' : 'period_closed') : undefined;
  let error = known ? jobErrorMessage(f) : UNKNOWN_TYPE_TEXT + job.type;
  if (kind === 'blocked') error = `${error} ${periodText(f.error)}`;
  const updated: OutboxJob = {
    ...rest, status: final ? 'failed' : 'pending', error, retry_count: retryCount, failure_kind: FAILURE_KIND_STORED[kind],
    next_attempt_at: now + delay, updated_at: now,
  };
  if (blockedReason) updated.blocked_reason = blockedReason;
  else delete updated.blocked_reason;
  return { action: 'update', job: updated, final, stop: kind === 'transient' || offline, error, kind };
}
