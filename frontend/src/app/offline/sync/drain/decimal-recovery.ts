import { MoneyDecimals } from '../../../core/money';
import { OutboxJob } from '../../store/job-row';
import { OfflineDatabase } from '../../store/offline-database';
import { sanitizeOfflineJobPayload } from '../../effects/decimal-sanitiser';

type Doc = Record<string, unknown>;

export const RECOVERY_KEY_PREFIX = 'kesto_decimal_recovery_v1:';
const MAX_MARKS = 500;

export interface RecoveryDeps {
  db: OfflineDatabase;
  store: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null;
  userId(): string | undefined;
  now(): number;
  lockName(): string;
  shopDecimals(): MoneyDecimals;
  currencyDecimals?(): Record<string, number>;
}

/** The mark that keeps a job from being recovered twice. */
export function recoveryMark(job: OutboxJob): string {
  const uuid = job.client_uuid ?? job.payload?.['client_uuid'] ?? job.payload?.['edit_client_uuid'];
  return typeof uuid === 'string' && uuid ? `cu:${uuid}` : `id:${job.id}`;
}

/**
 * A job the server refused over decimal places gets its amounts cut to the
 * allowed decimals and goes again, once per job (marks kept in local storage,
 * the newest 500).
 */
export class DecimalRecovery {
  constructor(private readonly deps: RecoveryDeps) {}

  private key(): string {
    return RECOVERY_KEY_PREFIX + this.deps.lockName().replace(/[^A-Za-z0-9._-]/g, '_');
  }

  private marks(): string[] {
    try {
      const list = JSON.parse(this.deps.store?.getItem(this.key()) ?? '[]');
      return Array.isArray(list) ? list.filter((m) => typeof m === 'string') : [];
    } catch {
      return [];
    }
  }

  private saveMarks(marks: string[]): void {
    try {
      if (marks.length) this.deps.store?.setItem(this.key(), JSON.stringify(marks.slice(-MAX_MARKS)));
      else this.deps.store?.removeItem(this.key());
    } catch { /* storage full: the job may be recovered again, never lost */ }
  }

  clearMark(job: OutboxJob): void {
    const mark = recoveryMark(job);
    const marks = this.marks();
    if (marks.includes(mark)) this.saveMarks(marks.filter((m) => m !== mark));
  }

  /** Recovers every eligible job, in one write; answers how many went back to "pending". */
  async run(): Promise<number> {
    const user = this.deps.userId();
    const marks = this.marks();
    const taken: string[] = [];
    const recovered = await this.deps.db.transaction(async (tx) => {
      const queue = tx.table<OutboxJob & Doc>('offlineQueue');
      const next: OutboxJob[] = [];
      for (const job of (await queue.where('status').equals('failed').toArray()) as OutboxJob[]) {
        if (job.failure_kind === 'conflict' || job.failure_kind === 'blocked') continue;
        if (job.user_id && user && job.user_id !== user) continue;
        if (!mentionsDecimalPlaces(job.error)) continue;
        const mark = recoveryMark(job);
        if (marks.includes(mark) || taken.includes(mark)) continue;
        const payload = sanitizeOfflineJobPayload(job.type, job.payload, this.deps.shopDecimals(), this.deps.currencyDecimals?.() ?? {});
        const { failure_kind: _k, blocked_reason: _b, ...rest } = job;
        const now = this.deps.now();
        next.push({ ...rest, payload, status: 'pending', retry_count: 0, error: '', next_attempt_at: now, updated_at: now });
        taken.push(mark);
      }
      if (next.length) await queue.bulkPut(next as (OutboxJob & Doc)[]);
      return next.length;
    });
    if (recovered) {
      this.saveMarks([...marks, ...taken]);
      this.deps.db.announceChange('offlineQueue');
    }
    return recovered;
  }
}

/** Whether a server's refusal speaks of decimal places. */
export function mentionsDecimalPlaces(error: unknown): boolean {
  const text = typeof error === 'string' ? error : '';
  if (!text) return false;
  return /(أرقام|ارقام|خانات|منازل)\s*عشرية/.test(text) || /كسور(اً|ًا|ا)?\s*عشرية/.test(text) || /decimal\s+places/i.test(text) || /max_decimal_places/i.test(text);
}
