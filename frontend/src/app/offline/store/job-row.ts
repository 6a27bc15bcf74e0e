import { asBool, finiteNumber, parseJsonOr } from './coerce';

/** One outbox job as the page works with it. */
export interface OutboxJob {
  id?: number;
  type: string;
  payload: Record<string, unknown>;
  created_at: number;
  status: 'pending' | 'syncing' | 'failed' | string;
  user_id?: string;
  client_uuid?: string;
  entity_id?: string;
  http_method?: string;
  expected_updated_at?: string;
  server_snapshot_json?: string;
  optimistic_delta_json?: string;
  error?: string;
  failure_kind?: string;
  blocked_reason?: string;
  retry_count?: number;
  next_attempt_at?: number;
  syncing_since?: number;
  updated_at?: number;
  printed_locally?: boolean;
  [extra: string]: unknown;
}

/** The columns of `offline_queue`, in the order of every insert and upsert. */
export const OUTBOX_COLUMNS = [
  'id', 'client_uuid', 'type', 'status', 'user_id', 'payload_json', 'entity_id', 'http_method', 'expected_updated_at',
  'server_snapshot_json', 'optimistic_delta_json', 'printed_locally', 'error', 'retry_count', 'next_attempt_at',
  'failure_kind', 'blocked_reason', 'syncing_since', 'created_at', 'updated_at',
] as const;

const TEXT_FIELDS = ['user_id', 'client_uuid', 'entity_id', 'http_method', 'expected_updated_at', 'server_snapshot_json',
  'optimistic_delta_json', 'error', 'failure_kind', 'blocked_reason'] as const;
const NUMBER_FIELDS = ['retry_count', 'next_attempt_at', 'syncing_since', 'updated_at'] as const;

export function rowToJob(row: Record<string, unknown>): OutboxJob {
  const payload = typeof row['payload_json'] === 'string'
    ? parseJsonOr<Record<string, unknown>>(row['payload_json'], {})
    : (row['payload_json'] as Record<string, unknown>) ?? {};
  const job: OutboxJob = {
    id: Number(row['id']),
    type: row['type'] === null || row['type'] === undefined ? '' : String(row['type']),
    payload: payload && typeof payload === 'object' ? payload : {},
    created_at: finiteNumber(row['created_at']) ?? 0,
    status: row['status'] === null || row['status'] === undefined ? 'pending' : String(row['status']),
  };
  for (const f of TEXT_FIELDS) if (row[f] !== null && row[f] !== undefined) job[f] = String(row[f]);
  for (const f of NUMBER_FIELDS) {
    const n = finiteNumber(row[f]);
    if (n !== undefined) job[f] = n;
  }
  if (row['printed_locally'] !== null && row['printed_locally'] !== undefined) job.printed_locally = asBool(row['printed_locally'], false);
  return job;
}

const finiteOrNull = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const textOrNull = (v: unknown) => (v === null || v === undefined ? null : String(v));

export function jobToRow(job: Partial<OutboxJob>, now = Date.now()): unknown[] {
  const payload = typeof job.payload === 'string' ? job.payload : job.payload === undefined ? '{}' : JSON.stringify(job.payload);
  return [
    finiteOrNull(job.id), textOrNull(job.client_uuid), textOrNull(job.type), job.status ?? 'pending', textOrNull(job.user_id),
    payload, textOrNull(job.entity_id), textOrNull(job.http_method), textOrNull(job.expected_updated_at),
    textOrNull(job.server_snapshot_json), textOrNull(job.optimistic_delta_json),
    job.printed_locally === undefined || job.printed_locally === null ? null : job.printed_locally ? 1 : 0,
    textOrNull(job.error), finiteOrNull(job.retry_count), finiteOrNull(job.next_attempt_at), textOrNull(job.failure_kind),
    textOrNull(job.blocked_reason), finiteOrNull(job.syncing_since), finiteOrNull(job.created_at) ?? now, finiteOrNull(job.updated_at),
  ];
}
