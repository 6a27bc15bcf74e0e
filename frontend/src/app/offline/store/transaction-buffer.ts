import { SqlStatement } from '../native/native-bridge';

/** The writes of one open storage-engine transaction, visible to its own reads only. */
export class TransactionBuffer {
  readonly statements: SqlStatement[] = [];
  /** Per collection: key -> document JSON text, or null for a deleted key. */
  readonly overlay = new Map<string, Map<string, string | null>>();
  readonly cleared = new Set<string>();
  readonly autoInc = new Map<string, number>();
  /** Work to run once the batch has committed (attachments, notices). */
  readonly afterCommit: (() => Promise<unknown>)[] = [];

  push(sql: string, params: unknown[] = []): void {
    this.statements.push({ sql, params });
  }

  touched(collection: string): boolean {
    return this.overlay.has(collection) || this.cleared.has(collection);
  }

  record(collection: string, key: unknown, doc: unknown | null): void {
    let map = this.overlay.get(collection);
    if (!map) this.overlay.set(collection, (map = new Map()));
    map.set(String(key), doc === null ? null : JSON.stringify(doc));
  }

  clear(collection: string): void {
    this.cleared.add(collection);
    this.overlay.set(collection, new Map());
    this.autoInc.set(collection, 0);
  }
}
