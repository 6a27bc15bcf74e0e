import { migrate } from '../layout';
import { NativeBlobBridge, QueuedFile, QueuedFileRecord, bytesToBase64, toQueuedFile } from '../native/blob-bridge';
import { DbHandle, SqlStatement, createNativeOfflineBridge } from '../native/native-bridge';
import { NativeInvoke } from '../../core/platform/native-invoke';
import { DbExecResult } from '../native/sql-params';
import { WriteChain } from '../store/write-chain';
import { OfflineDatabase } from '../store/offline-database';
import { queueFileStatement } from '../store/queue-files';
import { desktopDbName } from '../native/db-name';
import { MirrorDriver, MirrorQuery, MirrorRow, MirrorWhere, MirrorWriteOperation } from './mirror-driver';
import {
  GET_META_SQL, SET_META_SQL, countSql, deleteSql, getSql, operationStatements, querySql, updateColumnsSql, upsertPlan, upsertStatements,
  wipeStatements,
} from './mirror-sql';

export const DRIVER_NOT_READY_TEXT = 'لم يُفتح مشغّل قاعدة البيانات المحلية بعد: استدعِ init() أولاً.';
export const DRIVER_OPTIONS_TEXT = 'خيارات مشغّل قاعدة البيانات المحلية ناقصة: يلزم loadDatabase أو queryNative وexecNative معاً.';

export interface NativeSqliteDriverOptions {
  dbName: string;
  tenantKey?: string;
  /** A ready handle of the database (its pragmas run here unless skipped). */
  loadDatabase?: (dbName: string) => Promise<DbHandle>;
  openNative?: (dbName: string) => Promise<unknown>;
  queryNative?: (dbName: string, sql: string, params: unknown[]) => Promise<unknown[]>;
  execNative?: (dbName: string, sql: string, params: unknown[]) => Promise<DbExecResult>;
  closeNative?: (dbName: string) => Promise<unknown>;
  /** One native transaction over the statements; answers the rows each changed. */
  executeBatchTx?: (statements: SqlStatement[]) => Promise<unknown>;
  upsertBulk?: (table: string, columns: string[], rows: unknown[][], conflictColumn?: string) => Promise<unknown>;
  blobBridge?: NativeBlobBridge | null;
  /** Parameters per statement (800 unless given, never above 950). */
  maxBindParams?: number;
  skipInitPragmas?: boolean;
  runMigrations?: (handle: DbHandle) => Promise<unknown>;
}

const PRAGMAS = ['PRAGMA journal_mode=WAL;', 'PRAGMA synchronous=NORMAL;', 'PRAGMA busy_timeout=5000;'];

/** The mirror tables on the desktop's SQLite file, through the native database commands. */
export class NativeSqliteDriver implements MirrorDriver {
  readonly dbName: string;
  readonly tenantKey: string;
  readonly maxBindParams: number;
  private handle: DbHandle | null = null;
  private opening: Promise<void> | null = null;
  private readonly chain = new WriteChain();

  constructor(private readonly options: NativeSqliteDriverOptions) {
    if (!options.loadDatabase && !(options.queryNative && options.execNative)) throw new Error(DRIVER_OPTIONS_TEXT);
    this.dbName = options.dbName;
    this.tenantKey = options.tenantKey ?? '';
    this.maxBindParams = Math.min(950, Math.max(1, Math.floor(options.maxBindParams ?? 800)));
  }

  init(): Promise<void> {
    this.opening ??= this.open().catch((error) => {
      this.opening = null;
      throw error;
    });
    return this.opening;
  }

  private async open(): Promise<void> {
    const o = this.options;
    let handle: DbHandle;
    let pragmas: boolean;
    if (o.loadDatabase) {
      handle = await o.loadDatabase(this.dbName);
      pragmas = !o.skipInitPragmas;
    } else {
      await o.openNative?.(this.dbName);
      handle = {
        execute: (sql, params = []) => o.execNative!(this.dbName, sql, params),
        select: <T>(sql: string, params: unknown[] = []) => o.queryNative!(this.dbName, sql, params) as Promise<T[]>,
        close: () => o.closeNative?.(this.dbName) ?? Promise.resolve(),
      };
      pragmas = o.skipInitPragmas === false;
    }
    if (pragmas) for (const p of PRAGMAS) await handle.execute(p);
    await (o.runMigrations ? o.runMigrations(handle) : migrate(handle));
    this.handle = handle;
  }

  private ready(): DbHandle {
    if (!this.handle) throw new Error(DRIVER_NOT_READY_TEXT);
    return this.handle;
  }

  private async select<T = MirrorRow>(s: SqlStatement): Promise<T[]> {
    return this.ready().select<T>(s.sql, s.params);
  }

  /** A write after the writes before it. */
  private async write<T>(fn: (handle: DbHandle) => Promise<T>): Promise<T> {
    const handle = this.ready();
    return this.chain.run(() => fn(handle));
  }

  async close(): Promise<void> {
    const handle = this.handle;
    if (!handle) return;
    await this.chain.idle();
    this.handle = null;
    this.opening = null;
    await handle.close();
  }

  private async batch(handle: DbHandle, statements: readonly SqlStatement[]): Promise<number[]> {
    if (!statements.length) return [];
    if (this.options.executeBatchTx) {
      const counts = await this.options.executeBatchTx([...statements]);
      return Array.isArray(counts) ? counts.map(Number) : statements.map(() => 0);
    }
    const counts: number[] = [];
    for (const s of statements) counts.push((await handle.execute(s.sql, s.params)).rowsAffected);
    return counts;
  }

  async upsertMany(table: string, rows: readonly MirrorRow[]): Promise<void> {
    const plan = rows.length ? upsertPlan(table, rows) : null;
    if (!plan) return;
    await this.write(async (handle) => {
      if (this.options.upsertBulk) await this.options.upsertBulk(plan.table, plan.columns, plan.rows, plan.conflict);
      else await this.batch(handle, upsertStatements(plan, this.maxBindParams));
    });
  }

  async query(table: string, q: MirrorQuery = {}): Promise<MirrorRow[]> {
    return this.select(querySql(table, q));
  }

  async get(table: string, id: unknown): Promise<MirrorRow | null> {
    return (await this.select(getSql(table, id)))[0] ?? null;
  }

  async count(table: string, where?: MirrorWhere): Promise<number> {
    const [row] = await this.select<{ c: unknown }>(countSql(table, where));
    return Number(row?.c ?? 0) || 0;
  }

  async deleteWhere(table: string, where: MirrorWhere): Promise<number> {
    const s = deleteSql(table, where);
    return this.write(async (handle) => (await handle.execute(s.sql, s.params)).rowsAffected);
  }

  async updateColumns(table: string, id: unknown, patch: MirrorRow): Promise<void> {
    const s = updateColumnsSql(table, id, patch);
    if (s) await this.write((handle) => handle.execute(s.sql, s.params));
  }

  async getMeta(key: string): Promise<string | null> {
    const [row] = await this.select<{ value: unknown }>({ sql: GET_META_SQL, params: [key] });
    return row?.value === null || row?.value === undefined ? null : String(row.value);
  }

  async setMeta(key: string, value: string): Promise<void> {
    await this.write((handle) => handle.execute(SET_META_SQL, [key, value]));
  }

  private get blobs(): NativeBlobBridge | null {
    return this.options.blobBridge ?? null;
  }

  async putBlob(record: QueuedFileRecord): Promise<void> {
    this.ready();
    if (this.blobs) {
      await this.blobs.putBlob(record);
      return;
    }
    const s = queueFileStatement({
      id: record.id, job_client_uuid: record.job_client_uuid, field_name: record.field, filename: record.filename, mime_type: record.mime_type,
      data_base64: record.data_base64 || bytesToBase64(record.data ?? new Uint8Array()), created_at: record.created_at,
    });
    await this.write((handle) => handle.execute(s.sql, s.params));
  }

  async getBlob(id: string): Promise<QueuedFile | null> {
    this.ready();
    if (this.blobs) return (await this.blobs.getBlob(id)) ?? null;
    const [row] = await this.select({ sql: 'SELECT id, job_client_uuid, field, filename, mime_type, data_base64, created_at FROM "queue_files" WHERE id = $1 LIMIT 1', params: [id] });
    return row ? toQueuedFile(row) : null;
  }

  async getBlobsForJob(jobClientUuid: string): Promise<QueuedFile[]> {
    this.ready();
    if (this.blobs) return this.blobs.getBlobsForJob(jobClientUuid);
    return (await this.select({
      sql: 'SELECT id, job_client_uuid, field, filename, mime_type, data_base64, created_at FROM "queue_files" WHERE job_client_uuid = $1 ORDER BY created_at ASC',
      params: [jobClientUuid],
    })).map(toQueuedFile);
  }

  async deleteBlob(id: string): Promise<void> {
    this.ready();
    if (this.blobs) await this.blobs.deleteBlob(id);
    else await this.write((handle) => handle.execute('DELETE FROM "queue_files" WHERE id = $1', [id]));
  }

  async deleteBlobsForJob(jobClientUuid: string): Promise<number> {
    this.ready();
    if (this.blobs) return this.blobs.deleteBlobsForJob(jobClientUuid);
    return this.write(async (handle) => (await handle.execute('DELETE FROM "queue_files" WHERE job_client_uuid = $1', [jobClientUuid])).rowsAffected);
  }

  runAtomicBatch(statements: readonly SqlStatement[]): Promise<number[]> {
    return this.write((handle) => this.batch(handle, statements));
  }

  async runWriteBatch(operations: readonly MirrorWriteOperation[]): Promise<void> {
    if (!operations.length) return;
    const [first] = operations;
    if (this.options.upsertBulk && operations.every((op) => op.type === 'upsertMany' && op.table === first.table)) {
      await this.upsertMany(first.table, operations.flatMap((op) => (op.type === 'upsertMany' ? op.rows : [])));
      return;
    }
    const statements = operations.flatMap((op) => operationStatements(op, this.maxBindParams));
    await this.runAtomicBatch(statements);
  }

  async raw<T = MirrorRow>(sql: string, params: readonly unknown[] = []): Promise<T[]> {
    return this.ready().select<T>(sql, [...params]);
  }

  async wipeAll(): Promise<void> {
    await this.runAtomicBatch(wipeStatements());
  }
}

/** The driver of a shop's database over the shell's commands. */
export function createDriver(dbName: string, tenantKey: string, invoke: NativeInvoke, options: Partial<NativeSqliteDriverOptions> & { useBlobBridge?: boolean } = {}): NativeSqliteDriver {
  const bridge = createNativeOfflineBridge(invoke);
  const { useBlobBridge = true, ...rest } = options;
  return new NativeSqliteDriver({
    dbName, tenantKey,
    openNative: (name) => bridge.dbOpen(name),
    queryNative: (name, sql, params) => bridge.dbQuery(name, sql, params),
    execNative: (name, sql, params) => bridge.dbExec(name, sql, params),
    closeNative: (name) => bridge.dbClose(name),
    executeBatchTx: (statements) => bridge.executeBatchTx(dbName, statements),
    upsertBulk: (table, columns, rows, conflict) => bridge.dbUpsertBulk(dbName, table, columns, rows, conflict),
    blobBridge: useBlobBridge ? bridge.createBlobBridge(dbName, tenantKey) : null,
    ...rest,
  });
}

/**
 * The mirror driver of a shop on the desktop, opened once the local store has
 * opened and migrated the same file.
 */
export async function createNativeMirrorDriverOp(tenantKey: string, invoke: NativeInvoke, db: Pick<OfflineDatabase, 'ensureDesktopDbReady'>) {
  await db.ensureDesktopDbReady();
  const dbName = desktopDbName(tenantKey);
  const bridge = createNativeOfflineBridge(invoke);
  const driver = createDriver(dbName, tenantKey, invoke);
  await driver.init();
  return { dbName, bridge, driver };
}
