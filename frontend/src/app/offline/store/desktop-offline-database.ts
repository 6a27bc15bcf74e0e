import { CACHE_COLLECTIONS, QUEUE_COLLECTION } from './collections';
import { Collection, Doc } from './collection';
import { OutboxJob } from './job-row';
import { CROSS_TAB_CHANNEL_PREFIX, CrossTabChange, OfflineDatabase, OfflineTransaction, openChannel } from './offline-database';
import { QueueFileRecord } from './queue-files';
import { SqliteOfflineQueueAdapter } from './sqlite-offline-queue-adapter';
import { SqliteStorageEngine } from './sqlite-storage-engine';

/** The local store on the desktop: every collection on the storage engine, opened on first use. */
export class DesktopOfflineDatabase implements OfflineDatabase {
  readonly mode = 'desktop' as const;
  private channel: BroadcastChannel | null;
  private readonly listeners = new Set<(c: CrossTabChange) => void>();

  constructor(readonly engine: SqliteStorageEngine) {
    this.channel = this.openChannel();
  }

  get tenantKey(): string {
    return this.engine.tenantKey;
  }

  private openChannel(): BroadcastChannel | null {
    const channel = openChannel(CROSS_TAB_CHANNEL_PREFIX + this.engine.tenantKey);
    if (channel) channel.onmessage = (event) => this.listeners.forEach((l) => l(event.data as CrossTabChange));
    return channel;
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

  async mirrorRows(sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
    const handle = await this.engine.ready();
    if (!this.engine.isMirrorSchemaActive()) return [];
    return handle.select(sql, params);
  }

  onCrossTabChange(listener: (c: CrossTabChange) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  announceChange(table: string): void {
    this.channel?.postMessage({ type: 'queue_changed', table, tenantKey: this.tenantKey, timestamp: Date.now() } satisfies CrossTabChange);
  }

  async clearAllCache(): Promise<void> {
    for (const name of CACHE_COLLECTIONS) await this.engine.table(name).clear();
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
    this.channel?.close();
    this.channel = this.openChannel();
  }

  async close(): Promise<void> {
    this.channel?.close();
    await this.engine.closeCleanly();
  }
}

export { QUEUE_COLLECTION };
