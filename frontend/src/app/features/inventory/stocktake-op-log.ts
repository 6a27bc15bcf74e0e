import { KeyValueStore, readJson } from '../../core/storage/web-storage';
import { OpLogState, StocktakeOp } from '../../domain/inventory/stocktake-ops';

/** What the op log needs of its surroundings (a fake in tests). */
export interface OpLogDeps {
  store: KeyValueStore;
  /** The storage key of the session's log. */
  key: string;
  /** Runs `task` holding the named lock, one holder at a time across this device's tabs. */
  lock<T>(name: string, task: () => Promise<T>): Promise<T>;
  newWriter(): string;
}

/** The Web Locks of the page, or a lock of this tab only where there are none. */
export function webLock<T>(name: string, task: () => Promise<T>): Promise<T> {
  const locks = typeof navigator !== 'undefined' ? (navigator as Navigator & { locks?: LockManager }).locks : undefined;
  if (locks?.request) return locks.request(name, { mode: 'exclusive' }, task) as Promise<T>;
  const previous = tabLocks.get(name) ?? Promise.resolve();
  const run = previous.then(task, task);
  tabLocks.set(name, run.catch(() => undefined));
  return run;
}
const tabLocks = new Map<string, Promise<unknown>>();

/**
 * A stocktake session's op log on this device: a writer id and the ops
 * counted offline, each numbered in turn. Two tabs share the device's
 * writer id, so the next number is taken under a lock and read afresh
 * from storage inside it: a number used twice would make the fold and the
 * server keep one of the two counts only.
 */
export class StocktakeOpLog {
  constructor(private readonly deps: OpLogDeps) {}

  read(): OpLogState {
    const stored = readJson<OpLogState | null>(this.deps.store, this.deps.key, null);
    if (stored && typeof stored.writer === 'string' && Array.isArray(stored.ops)) return stored;
    return { writer: this.deps.newWriter(), nextSeq: 1, lastSyncedSeq: 0, ops: [] };
  }

  private write(state: OpLogState): void {
    this.deps.store.set(this.deps.key, JSON.stringify(state));
  }

  /** Appends an op with the next sequence number; answers it as stored. */
  append(op: Omit<StocktakeOp, 'seq' | 'status'>): Promise<StocktakeOp> {
    return this.deps.lock(`${this.deps.key}::seq`, async () => {
      const state = this.read();
      const stored: StocktakeOp = { ...op, seq: state.nextSeq, status: 'pending' };
      this.write({ ...state, nextSeq: state.nextSeq + 1, ops: [...state.ops, stored] });
      return stored;
    });
  }

  pending(): StocktakeOp[] {
    const state = this.read();
    return state.ops.filter((o) => o.status === 'pending' && (o.seq ?? 0) > state.lastSyncedSeq).sort((a, b) => (a.seq ?? 0) - (b.seq ?? 0));
  }

  /** The server has applied every op up to `seq`: they leave the log. */
  synced(seq: number): Promise<void> {
    return this.deps.lock(`${this.deps.key}::seq`, async () => {
      const state = this.read();
      const last = Math.max(state.lastSyncedSeq, seq);
      this.write({ ...state, lastSyncedSeq: last, ops: state.ops.filter((o) => (o.seq ?? 0) > last) });
    });
  }
}
