import { NativeBlobBridge, createNativeBlobBridge } from '../native/blob-bridge';
import { currentTenantKey, desktopDbName } from '../native/db-name';
import { DbHandle, NativeOfflineBridge, SqlStatement, createNativeOfflineBridge } from '../native/native-bridge';
import { NativeInvoke, resolveNativeInvoke } from '../../core/platform/native-invoke';
import { LOCAL_LAYOUT, localTable } from '../layout/local-layout';
import { migrate } from '../layout/migrate';
import { documentTableStatements, localTableStatements } from '../layout/statements';
import { ALIAS_MAP_KEY, ALIAS_TABLE, aliasMapOfRows, aliasRowStatements, aliasRows, aliasRowsOfMap } from './alias-rows';
import { Collection, Doc } from './collection';
import { QUEUE_COLLECTION, collectionDef } from './collections';
import { OutboxJob } from './job-row';
import { moveLegacyOutbox, recoverFromJournal, upgradeLegacyDocumentTables } from './legacy-upgrade';
import { QueueFileRecord, blobFromQueueFile, queueFileFromBlob, queueFileFromRow, queueFileStatement } from './queue-files';
import { OUTBOX_NAMES_PROBE, OUTBOX_NAME_STATEMENTS, SqliteOfflineQueueAdapter } from './sqlite-offline-queue-adapter';
import { EngineScope, SqliteTableAdapter } from './sqlite-table-adapter';
import { TransactionBuffer } from './transaction-buffer';
import { WriteChain } from './write-chain';

export const NATIVE_ENGINE_UNAVAILABLE = 'محرك SQLite المحلي غير متاح خارج تطبيق سطح المكتب.';
export const UNKNOWN_TABLE = 'جدول SQLite غير معرّف: ';

export interface StorageEngineOptions {
  tenantKey?: string;
  dbName?: string;
  invokeFn?: NativeInvoke | null;
  executeBatchTx?: ((statements: SqlStatement[]) => Promise<unknown>) | null;
  upsertBulk?: ((table: string, columns: string[], rows: unknown[][], conflictColumn: string) => Promise<unknown>) | null;
  blobBridge?: NativeBlobBridge | null;
  skipMirrorMigration?: boolean;
  now?: () => number;
}

/** The collections of one transaction: its reads see its own writes, nothing reaches the file before it ends. */
export interface StoreTransaction {
  table<T extends Doc = Doc>(name: string): Collection<T>;
  readonly offlineQueue: SqliteOfflineQueueAdapter;
  putQueueFile(record: QueueFileRecord): Promise<void>;
  deleteQueueFilesOfJobs(jobClientUuids: readonly string[]): Promise<void>;
  putIdAliases(pairs: readonly (readonly [string, string])[]): Promise<void>;
  jobsNaming(names: readonly string[], failedNames: readonly string[]): Promise<OutboxJob[]>;
}

const OUTBOX_STATEMENTS = localTableStatements(localTable('offline_queue')!);
const JOURNAL_STATEMENTS = localTableStatements(localTable('offline_queue_journal')!);
const QUEUE_FILE_STATEMENTS = localTableStatements(localTable('queue_files')!);
const ALIAS_STATEMENTS = localTableStatements(localTable(ALIAS_TABLE)!);
const KEYS_PER_STATEMENT = 400;

/** `<head> WHERE <column> IN (...)` over the values, a statement per chunk. */
const byValuesOf = (column: string, head: string, values: readonly string[]): SqlStatement[] => {
  const out: SqlStatement[] = [];
  for (let at = 0; at < values.length; at += KEYS_PER_STATEMENT) {
    const chunk = values.slice(at, at + KEYS_PER_STATEMENT);
    out.push({ sql: `${head} WHERE ${column} IN (${chunk.map((_, i) => `$${i + 1}`).join(', ')})`, params: [...chunk] });
  }
  return out;
};


/**
 * The desktop store of JSON documents, the outbox and its attachments, on the
 * shop's SQLite file through the native database commands.
 */
export class SqliteStorageEngine {
  private handle: DbHandle | null = null;
  private opening: Promise<DbHandle> | null = null;
  private readonly chain = new WriteChain();
  private mirrorSchema = false;
  private bridge: NativeOfflineBridge | null = null;
  private ownBlobBridge = false;
  private blobs: NativeBlobBridge | null;
  private readonly now: () => number;
  private refused: { dbName: string; reason: string } | null = null;
  tenantKey: string;
  dbName: string;

  constructor(private readonly customOpener: (() => Promise<DbHandle>) | null = null, private readonly options: StorageEngineOptions = {}) {
    this.tenantKey = options.tenantKey ?? currentTenantKey();
    this.dbName = options.dbName ?? desktopDbName(this.tenantKey);
    this.blobs = options.blobBridge ?? null;
    this.now = options.now ?? (() => Date.now());
  }

  isMirrorSchemaActive(): boolean {
    return this.mirrorSchema;
  }

  private invoke(): NativeInvoke | null {
    return resolveNativeInvoke(this.options.invokeFn ?? null);
  }

  /** Every later use of this shop's database fails with `reason`: it may not be read or written. */
  refuse(reason: string): void {
    this.refused = { dbName: this.dbName, reason };
    this.opening = null;
    const handle = this.handle;
    this.handle = null;
    void handle?.close().catch(() => undefined);
  }

  ready(): Promise<DbHandle> {
    if (this.refused?.dbName === this.dbName) return Promise.reject(new Error(this.refused.reason));
    this.opening ??= this.openAndMigrate().then(
      (handle) => (this.handle = handle),
      (error) => {
        this.opening = null;
        throw error;
      },
    );
    return this.opening;
  }

  private async openAndMigrate(): Promise<DbHandle> {
    let handle: DbHandle;
    if (this.customOpener) handle = await this.customOpener();
    else {
      const invoke = this.invoke();
      if (!invoke) throw new Error(NATIVE_ENGINE_UNAVAILABLE);
      this.bridge = createNativeOfflineBridge(invoke);
      await this.bridge.dbOpen(this.dbName);
      handle = this.bridge.createHandle(this.dbName);
      if (!this.blobs && this.options.blobBridge !== null) {
        this.blobs = createNativeBlobBridge(this.dbName, this.tenantKey, invoke);
        this.ownBlobBridge = true;
      }
    }
    for (const pragma of ['PRAGMA journal_mode=WAL;', 'PRAGMA synchronous=NORMAL;', 'PRAGMA busy_timeout=5000;']) await handle.execute(pragma);

    await upgradeLegacyDocumentTables(handle, (name) => this.bridge ? this.bridge.dbBackup(this.dbName, name) : Promise.resolve(), this.now());
    if (!this.options.skipMirrorMigration) {
      try {
        await migrate(handle);
        this.mirrorSchema = true;
      } catch {
        this.mirrorSchema = false;
      }
    }
    await this.ensureTable(handle, OUTBOX_STATEMENTS, 'offline_queue');
    if (!(await handle.select(OUTBOX_NAMES_PROBE)).length) await this.runBatch(handle, OUTBOX_NAME_STATEMENTS.map((sql) => ({ sql })));
    await this.ensureTable(handle, JOURNAL_STATEMENTS, 'offline_queue_journal');
    await this.ensureTable(handle, QUEUE_FILE_STATEMENTS, 'queue_files');
    await this.ensureTable(handle, ALIAS_STATEMENTS, ALIAS_TABLE);
    await this.moveAliasMapToRows(handle);
    for (const table of LOCAL_LAYOUT.document_tables) {
      const [create, ...indexes] = documentTableStatements(table);
      await handle.execute(create);
      const have = await this.columnsOf(handle, table.table);
      for (const c of table.indexed_columns) if (!have.has(c)) await handle.execute(`ALTER TABLE "${table.table}" ADD COLUMN "${c}" TEXT`);
      for (const s of indexes) await handle.execute(s);
    }
    await moveLegacyOutbox(handle, this.blobs ? (r) => this.blobs!.putBlob(blobFromQueueFile(r)) : null);
    await recoverFromJournal(handle);
    return handle;
  }

  /**
   * The aliases a file keeps as one JSON value in `kv_cache` become rows, in
   * one transaction with the removal of that value (rows already there win).
   */
  private async moveAliasMapToRows(handle: DbHandle): Promise<void> {
    const [stored] = await handle.select<{ value: unknown }>('SELECT value FROM "kv_cache" WHERE key = $1', [ALIAS_MAP_KEY]).catch(() => []);
    if (!stored) return;
    await this.runBatch(handle, [
      ...aliasRowStatements(aliasRowsOfMap(stored.value, this.now()), true),
      { sql: 'DELETE FROM "kv_cache" WHERE key = $1', params: [ALIAS_MAP_KEY] },
    ]);
  }

  async idAliases(locals?: readonly string[]): Promise<Record<string, string>> {
    const handle = await this.ready();
    const select = `SELECT local_id, server_id FROM "${ALIAS_TABLE}"`;
    if (!locals) return aliasMapOfRows(await handle.select(select));
    const rows: { local_id: unknown; server_id: unknown }[] = [];
    for (const s of byValuesOf('local_id', select, locals)) rows.push(...await handle.select<{ local_id: unknown; server_id: unknown }>(s.sql, s.params));
    return aliasMapOfRows(rows);
  }

  putIdAliases(pairs: readonly (readonly [string, string])[]): Promise<void> {
    if (!pairs.length) return Promise.resolve();
    return this.enqueueWrite(async (handle) => void await this.runBatch(handle, aliasRowStatements(aliasRows(pairs, this.now()))));
  }

  deleteIdAliases(locals: readonly string[]): Promise<void> {
    const statements = byValuesOf('local_id', `DELETE FROM "${ALIAS_TABLE}"`, locals);
    if (!statements.length) return Promise.resolve();
    return this.enqueueWrite(async (handle) => void await this.runBatch(handle, statements));
  }

  private async columnsOf(handle: DbHandle, table: string): Promise<Set<string>> {
    try {
      return new Set((await handle.select<{ name: string }>(`PRAGMA table_info("${table}")`)).map((r) => r.name));
    } catch {
      return new Set();
    }
  }

  private async ensureTable(handle: DbHandle, statements: string[], table: string): Promise<void> {
    const [create, ...indexes] = statements;
    await handle.execute(create);
    const have = await this.columnsOf(handle, table);
    for (const c of localTable(table)!.columns) {
      if (have.size && !have.has(c.name) && !/PRIMARY KEY/i.test(c.type)) {
        try {
          await handle.execute(`ALTER TABLE "${table}" ADD COLUMN ${c.name} TEXT`);
        } catch {
          // A column another writer added meanwhile.
        }
      }
    }
    for (const s of indexes) await handle.execute(s);
  }

  /** Runs a write after the writes before it, once the store is open. */
  enqueueWrite<T>(fn: (handle: DbHandle) => Promise<T>): Promise<T> {
    return this.chain.run(async () => fn(await this.ready()));
  }

  private async runBatch(handle: DbHandle, statements: SqlStatement[]): Promise<number[]> {
    if (!statements.length) return [];
    if (statements.length === 1) return [(await handle.execute(statements[0].sql, statements[0].params)).rowsAffected];
    const batch = this.options.executeBatchTx ?? (this.bridge ? (s: SqlStatement[]) => this.bridge!.executeBatchTx(this.dbName, s) : null);
    if (batch) {
      const counts = await batch(statements);
      return Array.isArray(counts) ? counts.map(Number) : [];
    }
    const counts: number[] = [];
    for (const s of statements) counts.push((await handle.execute(s.sql, s.params)).rowsAffected);
    return counts;
  }

  private upsertBulkFn() {
    if (this.options.upsertBulk) return this.options.upsertBulk;
    if (this.options.upsertBulk === null || !this.bridge) return undefined;
    return (table: string, columns: string[], rows: unknown[][], conflict: string) => this.bridge!.dbUpsertBulk(this.dbName, table, columns, rows, conflict);
  }

  /** The engine as its adapters see it, outside a transaction or inside `tx`. */
  private scope(tx: TransactionBuffer | null): EngineScope {
    return {
      tx,
      select: async (sql, params) => (await this.ready()).select(sql, params) as never,
      write: async (statements) => {
        if (tx) {
          tx.statements.push(...statements);
          return statements.map(() => 1);
        }
        return this.runBatch(await this.ready(), statements);
      },
      serial: (fn) => (tx ? fn() : this.chain.run(async () => (await this.ready(), fn()))),
      upsertBulk: this.upsertBulkFn(),
      mirrorActive: () => this.mirrorSchema,
      nextKey: async (collection, table, maxKeySql) => {
        if (tx?.autoInc.has(collection)) {
          const next = tx.autoInc.get(collection)! + 1;
          tx.autoInc.set(collection, next);
          return next;
        }
        const handle = await this.ready();
        const [max] = await handle.select<{ m: unknown }>(maxKeySql);
        const [seq] = await handle.select<{ seq: unknown }>('SELECT seq FROM sqlite_sequence WHERE name = $1', [table]).catch(() => []);
        const next = Math.max(Number(max?.m ?? 0) || 0, Number(seq?.seq ?? 0) || 0) + 1;
        tx?.autoInc.set(collection, next);
        return next;
      },
    };
  }

  private adapter<T extends Doc>(name: string, tx: TransactionBuffer | null): Collection<T> {
    if (name === QUEUE_COLLECTION) return new SqliteOfflineQueueAdapter(this.scope(tx)) as unknown as Collection<T>;
    const def = collectionDef(name);
    if (!def) throw new Error(UNKNOWN_TABLE + name);
    return new SqliteTableAdapter<T>(def, this.scope(tx));
  }

  table<T extends Doc = Doc>(name: string): Collection<T> {
    return this.adapter<T>(name, null);
  }

  get offlineQueue(): SqliteOfflineQueueAdapter {
    return this.adapter(QUEUE_COLLECTION, null) as unknown as SqliteOfflineQueueAdapter;
  }

  /**
   * Runs `fn` with a transaction handle: the writes made through it are
   * buffered and sent as one batch when `fn` returns (nothing when it throws).
   * Writes made elsewhere meanwhile wait on the chain behind it.
   */
  runTransaction<T>(fn: (tx: StoreTransaction) => Promise<T>): Promise<T> {
    return this.chain.run(async () => {
      const handle = await this.ready();
      const buffer = new TransactionBuffer();
      const txHandle: StoreTransaction = {
        table: <D extends Doc>(name: string) => this.adapter<D>(name, buffer),
        get offlineQueue() {
          return txHandle.table(QUEUE_COLLECTION) as unknown as SqliteOfflineQueueAdapter;
        },
        putQueueFile: async (record) => void buffer.push(queueFileStatement(record).sql, queueFileStatement(record).params),
        deleteQueueFilesOfJobs: async (jobClientUuids) => {
          if (!this.blobs) {
            for (const s of byValuesOf('job_client_uuid', 'DELETE FROM "queue_files"', jobClientUuids)) buffer.push(s.sql, s.params);
            return;
          }
          // Attachments kept by the blob commands go once the batch has committed. Most
          // sent jobs have none: a look at their records, and a command only for the jobs found.
          const found = new Set<string>();
          for (const s of byValuesOf('job_client_uuid', 'SELECT DISTINCT job_client_uuid FROM "queue_files"', jobClientUuids)) {
            for (const row of await handle.select<{ job_client_uuid: unknown }>(s.sql, s.params)) found.add(String(row.job_client_uuid));
          }
          for (const u of jobClientUuids) if (found.has(u)) buffer.afterCommit.push(() => this.blobs!.deleteBlobsForJob(u));
        },
        putIdAliases: async (pairs) => {
          for (const s of aliasRowStatements(aliasRows(pairs, this.now()))) buffer.push(s.sql, s.params);
        },
        jobsNaming: (names, failedNames) => txHandle.offlineQueue.jobsNaming(names, failedNames),
      };
      const result = await fn(txHandle);
      await this.runBatch(handle, buffer.statements);
      for (const work of buffer.afterCommit) await work();
      return result;
    });
  }

  // Queued attachments: through the blob commands when a bridge is active, else the queue_files table.

  putQueueFile(record: QueueFileRecord): Promise<void> {
    return this.enqueueWrite(async (handle) => {
      if (this.blobs) await this.blobs.putBlob(blobFromQueueFile(record));
      else {
        const s = queueFileStatement(record);
        await handle.execute(s.sql, s.params);
      }
    });
  }

  async getQueueFile(id: string): Promise<QueueFileRecord | undefined> {
    const handle = await this.ready();
    if (this.blobs) {
      const blob = await this.blobs.getBlob(id);
      return blob ? queueFileFromBlob(blob) : undefined;
    }
    const [row] = await handle.select<Record<string, unknown>>('SELECT * FROM "queue_files" WHERE id = $1 LIMIT 1', [id]);
    return row ? queueFileFromRow(row) : undefined;
  }

  async getQueueFiles(jobClientUuid: string): Promise<QueueFileRecord[]> {
    const handle = await this.ready();
    if (this.blobs) return (await this.blobs.getBlobsForJob(jobClientUuid)).map(queueFileFromBlob);
    const rows = await handle.select<Record<string, unknown>>('SELECT * FROM "queue_files" WHERE job_client_uuid = $1 ORDER BY created_at ASC', [jobClientUuid]);
    return rows.map(queueFileFromRow);
  }

  async getAllQueueFiles(): Promise<QueueFileRecord[]> {
    const handle = await this.ready();
    const rows = await handle.select<Record<string, unknown>>(this.blobs ? 'SELECT id FROM "queue_files"' : 'SELECT * FROM "queue_files"');
    if (!this.blobs) return rows.map(queueFileFromRow);
    const out: QueueFileRecord[] = [];
    for (const row of rows) {
      const blob = await this.blobs.getBlob(String(row['id']));
      if (blob) out.push(queueFileFromBlob(blob));
    }
    return out;
  }

  deleteQueueFile(id: string): Promise<void> {
    return this.enqueueWrite(async (handle) => {
      if (this.blobs) await this.blobs.deleteBlob(id);
      else await handle.execute('DELETE FROM "queue_files" WHERE id = $1', [id]);
    });
  }

  deleteQueueFiles(jobClientUuid: string): Promise<number> {
    return this.enqueueWrite(async (handle) => {
      if (this.blobs) return this.blobs.deleteBlobsForJob(jobClientUuid);
      return (await handle.execute('DELETE FROM "queue_files" WHERE job_client_uuid = $1', [jobClientUuid])).rowsAffected;
    });
  }

  clearQueueFiles(): Promise<void> {
    return this.enqueueWrite(async (handle) => {
      if (this.blobs) {
        for (const row of await handle.select<{ id: string }>('SELECT id FROM "queue_files"')) await this.blobs.deleteBlob(row.id);
      } else await handle.execute('DELETE FROM "queue_files"');
    });
  }

  async checkHealth(): Promise<unknown> {
    return this.bridge ? this.bridge.dbHealthCheck(this.dbName) : null;
  }

  async walCheckpoint(truncate = false): Promise<unknown> {
    await this.ready();
    return this.bridge ? this.bridge.dbWalCheckpoint(this.dbName, truncate) : null;
  }

  async createLocalBackup(destFilename?: string): Promise<unknown> {
    await this.ready();
    return this.bridge ? this.bridge.dbBackup(this.dbName, destFilename) : null;
  }

  async closeCleanly(): Promise<void> {
    await this.chain.idle();
    await this.opening?.catch(() => undefined);
    if (this.bridge) await this.bridge.dbWalCheckpoint(this.dbName, true).catch(() => undefined);
    await this.handle?.close().catch(() => undefined);
    this.handle = null;
    this.opening = null;
  }

  async switchTenant(tenantKey = currentTenantKey()): Promise<void> {
    await this.closeCleanly();
    this.tenantKey = tenantKey;
    this.dbName = desktopDbName(tenantKey);
    const invoke = this.invoke();
    if (this.ownBlobBridge && invoke) this.blobs = createNativeBlobBridge(this.dbName, this.tenantKey, invoke);
    await this.ready();
  }
}

