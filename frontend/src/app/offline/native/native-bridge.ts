import { NativeBlobBridge, QueuedFileRecord, createNativeBlobBridge } from './blob-bridge';
import { NATIVE_OFFLINE_COMMANDS as C } from '../../core/platform/native-commands';
import { NativeInvoke } from '../../core/platform/native-invoke';
import { Pbkdf2Fn, createNativePbkdf2Adapter } from './pbkdf2-adapter';
import { DbExecResult, encodeSqlParams, normalizeDbExecResult } from './sql-params';

export interface SqlStatement {
  sql: string;
  params?: unknown[];
}

export interface SearchOptions {
  limit?: number;
  offset?: number;
  includeInactive?: boolean;
}

export interface StatementOptions {
  startDate?: string;
  endDate?: string;
  baseIncludesPendingCreates?: boolean;
}

export interface FundStatementOptions extends StatementOptions {
  page?: number;
  pageSize?: number;
}

export interface DashboardOptions extends StatementOptions {
  todayIso?: string;
}

export interface DbHandle {
  execute(sql: string, params?: unknown[]): Promise<DbExecResult>;
  select<T = unknown>(sql: string, params?: unknown[]): Promise<T[]>;
  close(): Promise<unknown>;
}

/** Copies only the keys whose value is not undefined. */
function defined(values: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(values).filter(([, v]) => v !== undefined));
}

/** The page's access to every native data, sync, search, statement and telemetry command. */
export function createNativeOfflineBridge(invoke: NativeInvoke) {
  const bridge = {
    dbOpen: (dbName: string) => invoke(C.dbOpen, { dbName }),
    dbClose: (dbName: string) => invoke(C.dbClose, { dbName }),
    dbHealthCheck: <T = unknown>(dbName: string) => invoke<T>(C.dbHealthCheck, { dbName }),
    dbQuery: <T = unknown>(dbName: string, sql: string, params: unknown[] = []) =>
      invoke<T[]>(C.dbQuery, { dbName, sql, params: encodeSqlParams(params) }),
    dbExec: async (dbName: string, sql: string, params: unknown[] = []) =>
      normalizeDbExecResult(await invoke(C.dbExec, { dbName, sql, params: encodeSqlParams(params) })),
    executeBatchTx: (dbName: string, statements: SqlStatement[]) =>
      invoke(C.executeBatchTx, { dbName, statements: statements.map((s) => ({ sql: s.sql, params: encodeSqlParams(s.params) })) }),
    dbUpsertBulk: (dbName: string, table: string, columns: string[], rows: unknown[][], conflictColumn?: string) =>
      invoke(C.dbUpsertBulk, {
        dbName, table, columns,
        rows: rows.map((row) => encodeSqlParams(row)),
        ...(conflictColumn ? { conflictColumn } : {}),
      }),
    dbWalCheckpoint: (dbName: string, truncate?: boolean) => invoke(C.dbWalCheckpoint, defined({ dbName, truncate })),
    dbBackup: (dbName: string, destFilename?: string) => invoke(C.dbBackup, defined({ dbName, destFilename })),
    blobPut: (dbName: string, tenantKey: string, blob: unknown) => invoke(C.blobPut, { dbName, tenantKey, blob }),
    blobGet: (dbName: string, id: string) => invoke(C.blobGet, { dbName, id }),
    blobListForJob: (dbName: string, jobClientUuid: string) => invoke(C.blobListForJob, { dbName, jobClientUuid }),
    blobDelete: (dbName: string, id: string) => invoke(C.blobDelete, { dbName, id }),
    blobDeleteForJob: (dbName: string, jobClientUuid: string) => invoke(C.blobDeleteForJob, { dbName, jobClientUuid }),
    pbkdf2Sha256: (password: string, salt: string, iterations: number, dkLen = 32) =>
      invoke(C.nativePbkdf2Sha256, { password, salt, iterations, dkLen }),
    syncBootstrap: (config: unknown) => invoke(C.syncBootstrap, { config }),
    syncPull: (config: unknown) => invoke(C.syncPull, { config }),
    syncPushOutbox: (config: unknown) => invoke(C.syncPushOutbox, { config }),
    syncCancel: (dbName: string) => invoke(C.syncCancel, { dbName }),
    searchProducts: (dbName: string, params: unknown) => invoke(C.searchProducts, { dbName, params }),
    searchClients: (dbName: string, query: string, options: SearchOptions = {}) =>
      invoke(C.searchClients, defined({ dbName, query, limit: options.limit, offset: options.offset, includeInactive: options.includeInactive })),
    searchSuppliers: (dbName: string, query: string, options: SearchOptions = {}) =>
      invoke(C.searchSuppliers, defined({ dbName, query, limit: options.limit, offset: options.offset, includeInactive: options.includeInactive })),
    searchLookupBarcode: (dbName: string, barcode: string) => invoke(C.searchLookupBarcode, { dbName, barcode }),
    searchInvalidate: (dbName: string, table?: string) => invoke(C.searchInvalidate, defined({ dbName, table })),
    localClientStatement: (dbName: string, clientId: unknown, options: StatementOptions = {}) =>
      invoke(C.localClientStatement, defined({ dbName, clientId, ...statementKeys(options) })),
    localSupplierStatement: (dbName: string, supplierId: unknown, options: StatementOptions = {}) =>
      invoke(C.localSupplierStatement, defined({ dbName, supplierId, ...statementKeys(options) })),
    localFundStatement: (dbName: string, fundId: unknown, options: FundStatementOptions = {}) =>
      invoke(C.localFundStatement, defined({ dbName, fundId, page: options.page, pageSize: options.pageSize, ...statementKeys(options) })),
    localDashboardSummary: (dbName: string, options: DashboardOptions = {}) =>
      invoke(C.localDashboardSummary, defined({
        dbName, startDate: options.startDate, endDate: options.endDate, todayIso: options.todayIso,
        baseIncludesPendingCreates: options.baseIncludesPendingCreates,
      })),
    localOperations: (dbName: string, params: unknown = {}) => invoke(C.localOperations, { dbName, params }),
    fifoQuoteAndPop: (layersJson: string, baseQty: unknown, fallbackUnitCost?: unknown) =>
      invoke(C.nativeFifoQuoteAndPop, defined({ layersJson, baseQty, fallbackUnitCost })),
    tafqeet: (amount: unknown, currency?: string, decimalPlaces?: number) =>
      invoke(C.nativeTafqeet, defined({ amount, currency, decimalPlaces })),
    shapeArabicBidi: (text: string) => invoke(C.nativeShapeArabicBidi, { text }),
    recordNavBreadcrumb: (route: string) => invoke(C.recordNavBreadcrumb, { route }),
    markSessionState: (inBackground: boolean) => invoke(C.markSessionState, { inBackground }),
    takePendingCrashReports: () => invoke(C.takePendingCrashReports, {}),

    createHandle: (dbName: string): DbHandle => ({
      execute: (sql, params) => bridge.dbExec(dbName, sql, params),
      select: <T>(sql: string, params?: unknown[]) => bridge.dbQuery<T>(dbName, sql, params),
      close: () => bridge.dbClose(dbName),
    }),
    createBlobBridge: (dbName: string, tenantKey: string): NativeBlobBridge => createNativeBlobBridge(dbName, tenantKey, invoke),
    createPbkdf2Adapter: (): Pbkdf2Fn => createNativePbkdf2Adapter(invoke),
  };
  return bridge;
}

function statementKeys(options: StatementOptions): Record<string, unknown> {
  return { startDate: options.startDate, endDate: options.endDate, baseIncludesPendingCreates: options.baseIncludesPendingCreates };
}

export type NativeOfflineBridge = ReturnType<typeof createNativeOfflineBridge>;
export type { QueuedFileRecord };
