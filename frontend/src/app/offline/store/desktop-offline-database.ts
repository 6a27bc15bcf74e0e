import { Collection, Doc } from './collection';
import { OutboxJob } from './job-row';
import { CrossTabChannel, LocalStoreBase, OfflineDatabase, OfflineTransaction } from './offline-database';
import { QueueFileRecord } from './queue-files';
import { SqliteOfflineQueueAdapter } from './sqlite-offline-queue-adapter';
import { SqliteStorageEngine } from './sqlite-storage-engine';
import { MIRRORED_TABLES } from './local-copy';

/** The local store on the desktop: every collection on the storage engine, opened on first use. */
export class DesktopOfflineDatabase extends LocalStoreBase implements OfflineDatabase {
  readonly mode = 'desktop' as const;
  protected readonly changes: CrossTabChannel;

  constructor(readonly engine: SqliteStorageEngine) {
    super();
    this.changes = new CrossTabChannel(engine.tenantKey);
  }

  get tenantKey(): string {
    return this.engine.tenantKey;
  }

  table<T extends Doc = Doc>(name: string): Collection<T> {
    return this.engine.table<T>(name);
  }

  get offlineQueue(): SqliteOfflineQueueAdapter {
    return this.engine.offlineQueue;
  }

  transaction<T>(fn: (tx: OfflineTransaction) => Promise<T>): Promise<T> {
    return this.engine.runTransaction((tx) => fn(tx));
  }

  updateJobIfPending(job: OutboxJob): Promise<boolean> {
    return this.engine.offlineQueue.updateIfPending(job);
  }

  claimPendingJobs(ids: readonly number[], since: number): Promise<OutboxJob[]> {
    return this.engine.offlineQueue.claimIfPending(ids, since);
  }

  deleteJobIfPending(id: number): Promise<boolean> {
    return this.engine.offlineQueue.deleteIfPending(id);
  }

  putQueueFile(record: QueueFileRecord): Promise<void> {
    return this.engine.putQueueFile(record);
  }

  getQueueFiles(jobClientUuid: string): Promise<QueueFileRecord[]> {
    return this.engine.getQueueFiles(jobClientUuid);
  }

  getAllQueueFiles(): Promise<QueueFileRecord[]> {
    return this.engine.getAllQueueFiles();
  }

  deleteQueueFiles(jobClientUuid: string): Promise<number> {
    return this.engine.deleteQueueFiles(jobClientUuid);
  }

  async kvGet(key: string): Promise<string | null> {
    const handle = await this.engine.ready();
    const [row] = await handle.select<{ value: unknown }>('SELECT value FROM "kv_cache" WHERE key = $1 LIMIT 1', [key]);
    return row?.value === null || row?.value === undefined ? null : String(row.value);
  }

  kvSet(key: string, value: string | null): Promise<void> {
    return this.engine.enqueueWrite(async (handle) => {
      if (value === null) await handle.execute('DELETE FROM "kv_cache" WHERE key = $1', [key]);
      else await handle.execute('INSERT INTO "kv_cache" (key, value, updated_at) VALUES ($1, $2, $3) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at', [key, value, Date.now()]);
    });
  }

  getIdAliases(locals?: readonly string[]): Promise<Record<string, string>> {
    return this.engine.idAliases(locals);
  }

  putIdAliases(pairs: readonly (readonly [string, string])[]): Promise<void> {
    return this.engine.putIdAliases(pairs);
  }

  deleteIdAliases(locals: readonly string[]): Promise<void> {
    return this.engine.deleteIdAliases(locals);
  }

  async mirrorRows(sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
    const handle = await this.engine.ready();
    if (!this.engine.isMirrorSchemaActive()) return [];
    return handle.select(sql, params);
  }

  keepsLocalCopy(table: string): boolean {
    return MIRRORED_TABLES.has(table);
  }

  isAvailable(): boolean {
    return true;
  }

  isDesktopSqliteActive(): boolean {
    return true;
  }

  getDesktopDbName(): string {
    return this.engine.dbName;
  }

  ensureDesktopDbReady(): Promise<unknown> {
    return this.engine.ready();
  }

  refuseDamagedDesktopDb(reason: string): void {
    this.engine.refuse(reason);
  }

  checkDesktopDbHealth(): Promise<unknown> {
    return this.engine.checkHealth();
  }

  checkpointDesktopWal(truncate = false): Promise<unknown> {
    return this.engine.walCheckpoint(truncate);
  }

  closeDesktopDbCleanly(): Promise<void> {
    return this.engine.closeCleanly();
  }

  createLocalBackup(name?: string): Promise<unknown> {
    return this.engine.createLocalBackup(name);
  }

  async switchDesktopTenant(tenantKey?: string): Promise<void> {
    await this.engine.switchTenant(tenantKey);
    this.changes.open(this.engine.tenantKey);
  }

  async close(): Promise<void> {
    this.changes.close();
    await this.engine.closeCleanly();
  }
}

