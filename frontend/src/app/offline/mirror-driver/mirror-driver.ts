import { QueuedFile, QueuedFileRecord } from '../native/blob-bridge';
import { SqlStatement } from '../native/native-bridge';

/** One mirror row: the columns of its table (`knownColumns`), `id` first. */
export type MirrorRow = Record<string, unknown>;

/** Equality terms joined with AND; an empty object matches every row. */
export type MirrorWhere = Record<string, unknown>;

export interface MirrorQuery {
  where?: MirrorWhere;
  /** Rows after this [updated_at, id] pair, in that order. */
  cursorAfter?: readonly [unknown, unknown];
  /** A column name, optionally followed by ASC or DESC (default updated_at). */
  orderBy?: string;
  limit?: number;
}

/** One write of a batch that lands together or not at all. */
export type MirrorWriteOperation =
  | { type: 'upsertMany'; table: string; rows: MirrorRow[] }
  | { type: 'updateColumns'; table: string; id: unknown; patch: MirrorRow }
  | { type: 'deleteWhere'; table: string; where: MirrorWhere }
  | {
      type: 'adjustNumeric'; table: string; id: unknown; column: string; delta: number;
      /** Store the sum as text. */
      asString?: boolean;
      /** Store the sum as fixed-point text with this many decimals. */
      decimals?: number;
      updatedAt?: string;
    };

/**
 * The row-level access to a shop's mirror tables, `local_meta` and queued
 * attachments: on the desktop over the native database, in a browser over its
 * own browser database. Writes of one driver run one after another.
 */
export interface MirrorDriver {
  readonly dbName: string;
  readonly tenantKey: string;
  /** Opens (once; concurrent callers share it, a failure lets the next call try again). */
  init(): Promise<void>;
  close(): Promise<void>;
  upsertMany(table: string, rows: readonly MirrorRow[]): Promise<void>;
  query(table: string, query?: MirrorQuery): Promise<MirrorRow[]>;
  get(table: string, id: unknown): Promise<MirrorRow | null>;
  count(table: string, where?: MirrorWhere): Promise<number>;
  /** The rows removed. */
  deleteWhere(table: string, where: MirrorWhere): Promise<number>;
  /** Only columns the table has are written; none left writes nothing. */
  updateColumns(table: string, id: unknown, patch: MirrorRow): Promise<void>;
  getMeta(key: string): Promise<string | null>;
  setMeta(key: string, value: string): Promise<void>;
  putBlob(record: QueuedFileRecord): Promise<void>;
  getBlob(id: string): Promise<QueuedFile | null>;
  getBlobsForJob(jobClientUuid: string): Promise<QueuedFile[]>;
  deleteBlob(id: string): Promise<void>;
  /** The attachments removed. */
  deleteBlobsForJob(jobClientUuid: string): Promise<number>;
  /** One native transaction; the rows each statement changed. Desktop only. */
  runAtomicBatch(statements: readonly SqlStatement[]): Promise<number[]>;
  runWriteBatch(operations: readonly MirrorWriteOperation[]): Promise<void>;
  /** Plain SQL on the mirror. Desktop only. */
  raw<T = MirrorRow>(sql: string, params?: readonly unknown[]): Promise<T[]>;
  /** Empties every mirror table, `local_meta`, the queued attachments and `kv_cache`. */
  wipeAll(): Promise<void>;
}

/** A notice that a web-mode mirror driver wrote, posted on "kesto_mirror_sync_" + tenant key. */
export type MirrorChange =
  | { type: 'table_changed'; table: string; tenantKey: string; timestamp: number }
  | { type: 'meta_changed'; key: string; tenantKey: string; timestamp: number }
  | { type: 'blob_changed'; jobClientUuid?: string; tenantKey: string; timestamp: number };

export const MIRROR_CHANNEL_PREFIX = 'kesto_mirror_sync_';
