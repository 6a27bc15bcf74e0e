import { isLocalIdForm, saveAlias } from '../../offline/effects/aliases';
import { createdIdOf } from '../../offline/effects/references';
import { OutboxJob } from '../../offline/store/job-row';
import { OfflineDatabase } from '../../offline/store/offline-database';

type Doc = Record<string, unknown>;

export interface RepairableRef {
  field: string;
  table: 'suppliers' | 'funds';
  noun: string;
}

export const DEFAULT_REPAIRABLE_REFS: readonly RepairableRef[] = [
  { field: 'supplier', table: 'suppliers', noun: 'المورد' },
  { field: 'fund', table: 'funds', noun: 'الصندوق' },
];

export interface MissingReference extends RepairableRef {
  id: string;
}

export type MirrorCheck = (table: 'suppliers' | 'funds', id: string) => Promise<'exists' | 'missing' | 'unknown'>;

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Whether `id` stands in `error` as a whole token (not inside a longer number or word). */
export function namesWholeToken(error: string, id: string): boolean {
  return !!id && new RegExp(`(^|[^\\p{L}\\p{N}_-])${escape(id)}($|[^\\p{L}\\p{N}_-])`, 'u').test(error);
}

/**
 * The references of a failed job to a supplier or fund that exists nowhere:
 * not created by a queued job, not aliased, named by the server's refusal or
 * (with the mirror loaded) absent from it.
 */
export async function missingReferences(job: OutboxJob, jobs: readonly OutboxJob[], aliases: Record<string, string>, check: MirrorCheck): Promise<MissingReference[]> {
  if (job.status !== 'failed' || job.failure_kind === 'conflict' || !job.payload || typeof job.payload !== 'object') return [];
  const created = new Set(jobs.map(createdIdOf).filter(Boolean));
  const out: MissingReference[] = [];
  for (const ref of DEFAULT_REPAIRABLE_REFS) {
    const id = text(job.payload[ref.field]);
    if (!id || created.has(id) || aliases[id] !== undefined) continue;
    if (namesWholeToken(job.error ?? '', id)) {
      out.push({ ...ref, id });
      continue;
    }
    try {
      if ((await check(ref.table, id)) === 'missing') out.push({ ...ref, id });
    } catch { /* a failed check reports nothing */ }
  }
  return out;
}

/**
 * Points one failed job's field at another record: only that job and only
 * that field change (equal values elsewhere stay), the job goes back to
 * "pending", and an alias is kept only when the missing id is a local one.
 * Answers whether the job changed.
 */
export async function repairReference(db: OfflineDatabase, job: OutboxJob, field: string, missingId: string, targetId: string, now = Date.now()): Promise<boolean> {
  const from = text(missingId);
  const to = text(targetId);
  if (!from || !to || from === to || job.id === undefined) return false;
  if (text(job.payload?.[field]) !== from) return false;
  if (isLocalIdForm(from)) await saveAlias(db, from, to);
  const payload: Doc = { ...job.payload, [field]: to };
  const { failure_kind: _k, blocked_reason: _b, ...rest } = job;
  await db.offlineQueue.put({ ...rest, payload, status: 'pending', retry_count: 0, error: '', next_attempt_at: now, updated_at: now } as OutboxJob & Doc);
  db.announceChange('offlineQueue');
  return true;
}

