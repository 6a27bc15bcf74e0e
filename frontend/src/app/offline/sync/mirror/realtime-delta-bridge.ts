import { labelForModel } from './sync-labels';

export const REALTIME_DEBOUNCE_MS = 250;
export const REALTIME_BATCH = 100;
const BATCH_CEILING = 200;

export interface FeedChange {
  action: string;
  model: string;
  id: string;
}

/** What a flush asks of the mirror. */
export interface BridgeTarget {
  fetchMissingRows(label: string, ids: readonly string[]): Promise<unknown>;
  pullLabel(label: string): Promise<unknown>;
  deleteRows(label: string, ids: readonly string[]): Promise<string[]>;
  applied(labels: string[], changedIds: Record<string, string[]>, deletedIds: Record<string, string[]>): void;
}

/**
 * Turns the live feed's row changes into mirror writes: per label, the last
 * word on each id wins (created/updated fetch the row, deleted removes it);
 * changes are gathered for 250 ms or until a batch fills, then flushed one
 * flush at a time.
 */
export class RealtimeDeltaBridge {
  private readonly upserts = new Map<string, Set<string>>();
  private readonly deletes = new Map<string, Set<string>>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private flushing: Promise<void> | null = null;
  private disposed = false;
  private readonly batch: number;

  constructor(private readonly target: BridgeTarget, batch = REALTIME_BATCH, private readonly debounceMs = REALTIME_DEBOUNCE_MS) {
    this.batch = Math.min(Math.max(1, batch), BATCH_CEILING);
  }

  /** Takes one feed event; answers whether it was used. */
  push(event: FeedChange): boolean {
    if (this.disposed) return false;
    const label = labelForModel(event.model);
    const id = String(event.id ?? '').trim();
    if (!label || !id || !['created', 'updated', 'deleted'].includes(event.action)) return false;
    const [into, from] = event.action === 'deleted' ? [this.deletes, this.upserts] : [this.upserts, this.deletes];
    from.get(label)?.delete(id);
    if (!into.has(label)) into.set(label, new Set());
    into.get(label)!.add(id);
    if (into.get(label)!.size >= this.batch) {
      if (!this.flushing) void this.flush();
    } else this.schedule();
    return true;
  }

  private schedule(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.flush();
    }, this.debounceMs);
  }

  private take(map: Map<string, Set<string>>, label: string): string[] {
    const set = map.get(label);
    if (!set) return [];
    const ids = [...set].slice(0, this.batch);
    for (const id of ids) set.delete(id);
    if (!set.size) map.delete(label);
    return ids;
  }

  /** Writes what has gathered; runs again while full batches remain. */
  flush(): Promise<void> {
    if (this.flushing) return this.flushing;
    this.flushing = (async () => {
      try {
        do {
          const labels = new Set([...this.upserts.keys(), ...this.deletes.keys()]);
          const changed: Record<string, string[]> = {};
          const deleted: Record<string, string[]> = {};
          for (const label of labels) {
            const gone = this.take(this.deletes, label);
            if (gone.length) {
              const removed = await this.target.deleteRows(label, gone).catch(() => []);
              if (removed.length) deleted[label] = removed;
            }
            const ids = this.take(this.upserts, label);
            if (!ids.length) continue;
            try {
              await this.target.fetchMissingRows(label, ids);
            } catch {
              await this.target.pullLabel(label).catch(() => undefined);
            }
            changed[label] = ids;
          }
          const applied = [...new Set([...Object.keys(changed), ...Object.keys(deleted)])];
          if (applied.length && !this.disposed) this.target.applied(applied, changed, deleted);
        } while (!this.disposed && this.hasFullBatch());
      } finally {
        this.flushing = null;
      }
      if (!this.disposed && (this.upserts.size || this.deletes.size)) this.schedule();
    })();
    return this.flushing;
  }

  private hasFullBatch(): boolean {
    return [...this.upserts.values(), ...this.deletes.values()].some((s) => s.size >= this.batch);
  }

  dispose(): void {
    this.disposed = true;
    if (this.timer) clearTimeout(this.timer);
    this.upserts.clear();
    this.deletes.clear();
  }
}
