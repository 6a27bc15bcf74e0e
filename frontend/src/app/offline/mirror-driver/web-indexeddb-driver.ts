import { add, decimal, round, toText } from '../../core/money';
import { QueuedFile, QueuedFileRecord, bytesToBase64, toQueuedFile } from '../native/blob-bridge';
import { SqlStatement } from '../native/native-bridge';
import { knownColumns } from '../layout';
import { isLostConnectionError } from '../store/lost-connection';
import { MIRROR_CHANNEL_PREFIX, MirrorChange, MirrorDriver, MirrorQuery, MirrorRow, MirrorWhere, MirrorWriteOperation } from './mirror-driver';
import { checkedTable } from './mirror-sql';

export const RAW_SQL_UNSUPPORTED_TEXT = 'وضع المتصفح لا يدعم أوامر SQL المباشرة على المرآة المحلية.';
export const WEB_MIRROR_NOT_READY_TEXT = 'لم تُفتح مرآة المتصفح المحلية بعد: استدعِ init() أولاً.';

export const WEB_MIRROR_VERSION = 3;
/**
 * The fields a mirror read filters on, each with its own index beside the
 * table: only what some read asks for, since every index is written again
 * with each row (a table's rows are read by the key's range, which starts
 * with the table).
 */
const INDEXED_FIELDS: [string, string][] = [['by_table_product', 'product']];
const ROW_INDEXES = new Set(INDEXED_FIELDS.map(([name]) => name));

/** Every stored row of a table: its keys are [table, id] with the id as text, and an array sorts after any text. */
const tableRange = (table: string) => IDBKeyRange.bound([table], [table, []]);

export interface WebIndexedDbDriverOptions {
  tenantKey: string;
  dbName?: string;
  broadcastChannelName?: string;
  indexedDb?: IDBFactory;
  /** Ask the browser to keep the data (default true). */
  requestPersistence?: boolean;
}

type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;
type StoredRow = MirrorRow & { __table: string; id: string };

const request = <T>(r: IDBRequest<T>) => new Promise<T>((resolve, reject) => {
  r.onsuccess = () => resolve(r.result);
  r.onerror = () => reject(r.error);
});

const finished = (tx: IDBTransaction) => new Promise<void>((resolve, reject) => {
  tx.oncomplete = () => resolve();
  tx.onerror = () => reject(tx.error);
  tx.onabort = () => reject(tx.error ?? new DOMException('The transaction was aborted', 'AbortError'));
});

const isKey = (v: unknown) => typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v));
const matches = (row: MirrorRow, where: MirrorWhere) => Object.entries(where).every(([k, v]) => {
  const have = row[k];
  if (have === v) return true;
  if (typeof v === 'boolean') return have === (v ? 1 : 0);
  if (typeof have === 'boolean') return v === (have ? 1 : 0);
  return false;
});

const knownSets = new Map<string, ReadonlySet<string>>();

/** The columns of a table as a set, made once per table. */
function knownSet(table: string): ReadonlySet<string> {
  let set = knownSets.get(table);
  if (!set) knownSets.set(table, (set = new Set(knownColumns(table))));
  return set;
}

/** A row as stored: only its table's columns, the table's name, the id as text, `local_pending` as 1 or 0. */
function stored(table: string, row: MirrorRow, known: ReadonlySet<string> = knownSet(table)): StoredRow | null {
  const out: MirrorRow = {};
  for (const k of Object.keys(row)) {
    const v = row[k];
    if (v !== undefined && known.has(k)) out[k] = v;
  }
  if (out['id'] === undefined || out['id'] === null || out['id'] === '') return null;
  if (typeof out['local_pending'] === 'boolean') out['local_pending'] = out['local_pending'] ? 1 : 0;
  out['__table'] = table;
  out['id'] = String(out['id']);
  return out as StoredRow;
}

/** Rows ready to store, each with whether it carries every column of its table (it then replaces the stored row whole). */
interface PreparedRows {
  rows: StoredRow[];
  whole: boolean[];
}

function prepared(table: string, rows: readonly MirrorRow[]): PreparedRows {
  const known = knownSet(table);
  const out: PreparedRows = { rows: [], whole: [] };
  for (const raw of rows) {
    const row = stored(table, raw, known);
    if (!row) continue;
    out.rows.push(row);
    // Every column and the table's name.
    out.whole.push(Object.keys(row).length === known.size + 1);
  }
  return out;
}

function plain(row: StoredRow): MirrorRow {
  const { __table: _, ...rest } = row;
  return rest;
}

function compareForOrder(a: unknown, b: unknown): number {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  const x = a === null || a === undefined ? '' : String(a);
  const y = b === null || b === undefined ? '' : String(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

/** The sum of a stored value and a delta, exactly, in the form the operation asks for. */
function adjusted(current: unknown, op: Extract<MirrorWriteOperation, { type: 'adjustNumeric' }>): unknown {
  const base = (() => {
    try {
      return decimal(current === null || current === undefined || current === '' ? 0 : current);
    } catch {
      return decimal(0);
    }
  })();
  const sum = add(base, decimal(op.delta));
  if (Number.isInteger(op.decimals) && op.decimals! >= 0 && op.decimals! <= 6) return toText(round(sum, op.decimals!), op.decimals);
  return op.asString ? toText(sum) : Number(toText(sum));
}

/** A map key for a row: its table and id (a table name never holds the separator). */
const keyOf = (table: string, id: unknown) => `${table}\u0001${String(id)}`;
const storeKey = (k: string): [string, string] => {
  const at = k.indexOf('\u0001');
  return [k.slice(0, at), k.slice(at + 1)];
};

/** A write operation with its upserted rows already in their stored form. */
type PreparedOperation = Exclude<MirrorWriteOperation, { type: 'upsertMany' }> | ({ type: 'upsertMany'; table: string } & PreparedRows);

function prepare(op: MirrorWriteOperation): PreparedOperation {
  return op.type === 'upsertMany' ? { type: 'upsertMany', table: op.table, ...prepared(op.table, op.rows) } : op;
}

/**
 * Writes operations in order inside one transaction: the rows they change
 * in part are read first, changed in memory one operation after another (so
 * two writes to one row both count), then written once each. A row upserted
 * with every column of its table replaces the stored one without a read.
 */
function applyOperations(store: IDBObjectStore, operations: readonly PreparedOperation[], doomed: readonly StoredRow[][]): void {
  const wanted = new Set<string>();
  for (const op of operations) {
    if (op.type === 'upsertMany') op.rows.forEach((r, i) => { if (!op.whole[i]) wanted.add(keyOf(op.table, r.id)); });
    else if (op.type === 'updateColumns' || op.type === 'adjustNumeric') wanted.add(keyOf(op.table, op.id));
  }
  const rows = new Map<string, StoredRow | undefined>();
  const touched = new Set<string>();
  const change = (k: string, row: StoredRow | undefined) => {
    rows.set(k, row);
    touched.add(k);
  };
  const apply = () => {
    operations.forEach((op, i) => {
      const known = knownColumns(op.table);
      switch (op.type) {
        case 'upsertMany':
          op.rows.forEach((row, j) => {
            const k = keyOf(op.table, row.id);
            const before = op.whole[j] ? undefined : rows.get(k);
            change(k, before ? { ...before, ...row } : row);
          });
          break;
        case 'deleteWhere':
          for (const r of doomed[i]) change(keyOf(op.table, r.id), undefined);
          break;
        case 'updateColumns': {
          const k = keyOf(op.table, op.id);
          const patch = Object.fromEntries(Object.entries(op.patch).filter(([f, v]) => known.includes(f) && f !== 'id' && v !== undefined));
          const row = rows.get(k);
          if (!row || !Object.keys(patch).length) break;
          change(k, { ...row, ...patch });
          break;
        }
        case 'adjustNumeric': {
          const k = keyOf(op.table, op.id);
          const row = rows.get(k);
          if (!row || !known.includes(op.column)) break;
          const next: StoredRow = { ...row, [op.column]: adjusted(row[op.column], op) };
          if (op.updatedAt !== undefined && known.includes('updated_at')) next['updated_at'] = op.updatedAt;
          change(k, next);
          break;
        }
      }
    });
    try {
      for (const k of touched) {
        const row = rows.get(k);
        if (row) store.put(row);
        else store.delete(storeKey(k));
      }
    } catch (error) {
      // A row the browser cannot store: nothing of the batch lands.
      store.transaction.abort();
      throw error;
    }
  };
  let left = wanted.size;
  if (!left) return apply();
  for (const k of wanted) {
    const g = store.get(storeKey(k));
    g.onsuccess = () => {
      rows.set(k, g.result as StoredRow | undefined);
      if (--left === 0) apply();
    };
  }
}

/**
 * The mirror tables in a browser, in their own browser database per shop:
 * every row in one store keyed by [table, id], with the table and its most
 * read fields indexed.
 */
export class WebIndexedDbDriver implements MirrorDriver {
  readonly dbName: string;
  readonly tenantKey: string;
  private db: IDBDatabase | null = null;
  private opening: Promise<void> | null = null;
  private tail: Promise<unknown> = Promise.resolve();
  private readonly channel: BroadcastChannel | null;
  private readonly factory: IDBFactory;
  private readonly onPageShow = (event: PageTransitionEvent) => {
    if (event.persisted) void this.probe();
  };

  constructor(private readonly options: WebIndexedDbDriverOptions) {
    this.tenantKey = options.tenantKey || 'default';
    this.dbName = options.dbName ?? `kesto_mirror_${this.tenantKey}`;
    this.factory = options.indexedDb ?? indexedDB;
    const name = options.broadcastChannelName ?? MIRROR_CHANNEL_PREFIX + this.tenantKey;
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : null;
  }

  init(): Promise<void> {
    this.opening ??= this.open().then(() => {
      if (typeof window !== 'undefined') window.addEventListener('pageshow', this.onPageShow);
      if (this.options.requestPersistence !== false && typeof navigator !== 'undefined' && navigator.storage?.persist) {
        void navigator.storage.persist().catch(() => undefined);
      }
    }, (error) => {
      this.opening = null;
      throw error;
    });
    return this.opening;
  }

  private async open(): Promise<void> {
    const r = this.factory.open(this.dbName, WEB_MIRROR_VERSION);
    r.onupgradeneeded = () => {
      const db = r.result;
      const tx = r.transaction!;
      const rows = db.objectStoreNames.contains('rows') ? tx.objectStore('rows') : db.createObjectStore('rows', { keyPath: ['__table', 'id'] });
      // A database laid out before keeps its rows; the indexes no read uses go.
      for (const name of [...rows.indexNames]) if (!ROW_INDEXES.has(name)) rows.deleteIndex(name);
      for (const [name, field] of INDEXED_FIELDS) if (!rows.indexNames.contains(name)) rows.createIndex(name, ['__table', field]);
      if (!db.objectStoreNames.contains('meta')) db.createObjectStore('meta', { keyPath: 'key' });
      const blobs = db.objectStoreNames.contains('blobs') ? tx.objectStore('blobs') : db.createObjectStore('blobs', { keyPath: 'id' });
      if (!blobs.indexNames.contains('by_job')) blobs.createIndex('by_job', 'job_client_uuid');
    };
    const db = await request(r);
    db.onversionchange = () => this.drop();
    db.onclose = () => this.drop();
    this.db = db;
  }

  private drop(): void {
    this.db?.close();
    this.db = null;
  }

  /** Runs an operation on the open database; a lost connection is reopened once and the operation repeated. */
  private async withAutoReopen<T>(op: (db: IDBDatabase) => Promise<T>): Promise<T> {
    if (!this.opening) throw new Error(WEB_MIRROR_NOT_READY_TEXT);
    await this.opening;
    try {
      if (!this.db) throw new DOMException('The database connection is closed', 'InvalidStateError');
      return await op(this.db);
    } catch (error) {
      if (!isLostConnectionError(error)) throw error;
      this.drop();
      await this.open();
      return op(this.db!);
    }
  }

  /** A write after the writes before it. */
  private write<T>(op: (db: IDBDatabase) => Promise<T>, change?: DistributiveOmit<MirrorChange, 'tenantKey' | 'timestamp'>): Promise<T> {
    const run = async () => {
      const out = await this.withAutoReopen(op);
      if (change) this.channel?.postMessage({ ...change, tenantKey: this.tenantKey, timestamp: Date.now() });
      return out;
    };
    const result = this.tail.then(run, run);
    this.tail = result.catch(() => undefined);
    return result;
  }

  /** Checks a connection that may have died while the page was away, and closes it so the next use reopens. */
  async probe(): Promise<void> {
    const db = this.db;
    if (!db) return;
    try {
      await request(db.transaction('meta', 'readonly').objectStore('meta').count());
    } catch {
      if (this.db === db) this.drop();
    }
  }

  async close(): Promise<void> {
    await this.tail;
    if (typeof window !== 'undefined') window.removeEventListener('pageshow', this.onPageShow);
    this.drop();
    this.opening = null;
    this.channel?.close();
  }

  private async rowsOf(db: IDBDatabase, table: string, where: MirrorWhere = {}): Promise<StoredRow[]> {
    const store = db.transaction('rows', 'readonly').objectStore('rows');
    // By its key when the id is named (a row's id is stored as text, so only a text id can match).
    if (typeof where['id'] === 'string') {
      const row = (await request(store.get([table, where['id']]))) as StoredRow | undefined;
      return row && matches(row, where) ? [row] : [];
    }
    const indexed = INDEXED_FIELDS.find(([, field]) => field in where && isKey(where[field]));
    const found = indexed
      ? await request(store.index(indexed[0]).getAll([table, where[indexed[1]] as IDBValidKey]))
      : await request(store.getAll(tableRange(table)));
    return (found as StoredRow[]).filter((row) => matches(row, where));
  }

  async upsertMany(table: string, rows: readonly MirrorRow[]): Promise<void> {
    checkedTable(table);
    const ready = prepared(table, rows);
    if (!ready.rows.length) return;
    await this.write((db) => {
      const tx = db.transaction('rows', 'readwrite');
      applyOperations(tx.objectStore('rows'), [{ type: 'upsertMany', table, ...ready }], [[]]);
      return finished(tx);
    }, { type: 'table_changed', table });
  }

  async query(table: string, q: MirrorQuery = {}): Promise<MirrorRow[]> {
    checkedTable(table);
    let rows = await this.withAutoReopen((db) => this.rowsOf(db, table, q.where));
    if (q.cursorAfter) {
      const [at, id] = q.cursorAfter.map((v) => (v === null || v === undefined ? '' : String(v)));
      rows = rows.filter((r) => {
        const u = r['updated_at'] === null || r['updated_at'] === undefined ? '' : String(r['updated_at']);
        return u > at || (u === at && compareForOrder(r.id, id) > 0);
      });
    }
    const [field, direction] = (q.orderBy ?? 'updated_at').trim().split(/\s+/);
    const sign = /^desc$/i.test(direction ?? '') ? -1 : 1;
    rows.sort((a, b) => sign * (compareForOrder(a[field], b[field]) || compareForOrder(a.id, b.id)));
    if (q.limit !== undefined && Number.isInteger(q.limit) && q.limit >= 0) rows = rows.slice(0, q.limit);
    return rows.map(plain);
  }

  async get(table: string, id: unknown): Promise<MirrorRow | null> {
    checkedTable(table);
    const row = await this.withAutoReopen((db) => request(db.transaction('rows', 'readonly').objectStore('rows').get([table, String(id)])));
    return row ? plain(row as StoredRow) : null;
  }

  async count(table: string, where: MirrorWhere = {}): Promise<number> {
    checkedTable(table);
    return (await this.withAutoReopen((db) => this.rowsOf(db, table, where))).length;
  }

  async deleteWhere(table: string, where: MirrorWhere): Promise<number> {
    checkedTable(table);
    return this.write(async (db) => {
      const rows = await this.rowsOf(db, table, where);
      const tx = db.transaction('rows', 'readwrite');
      for (const r of rows) tx.objectStore('rows').delete([table, r.id]);
      await finished(tx);
      return rows.length;
    }, { type: 'table_changed', table });
  }

  async updateColumns(table: string, id: unknown, patch: MirrorRow): Promise<void> {
    await this.runWriteBatch([{ type: 'updateColumns', table, id, patch }]);
  }

  async getMeta(key: string): Promise<string | null> {
    const rec = await this.withAutoReopen((db) => request(db.transaction('meta', 'readonly').objectStore('meta').get(key)));
    const value = (rec as { value?: unknown } | undefined)?.value;
    return value === null || value === undefined ? null : String(value);
  }

  async setMeta(key: string, value: string): Promise<void> {
    await this.write((db) => {
      const tx = db.transaction('meta', 'readwrite');
      tx.objectStore('meta').put({ key, value });
      return finished(tx);
    }, { type: 'meta_changed', key });
  }

  async putBlob(record: QueuedFileRecord): Promise<void> {
    const rec = {
      id: record.id, job_client_uuid: record.job_client_uuid, field: record.field, filename: record.filename ?? '', mime_type: record.mime_type ?? '',
      data_base64: record.data_base64 || bytesToBase64(record.data ?? new Uint8Array()), created_at: record.created_at ?? Date.now(),
    };
    await this.write((db) => {
      const tx = db.transaction('blobs', 'readwrite');
      tx.objectStore('blobs').put(rec);
      return finished(tx);
    }, { type: 'blob_changed', jobClientUuid: record.job_client_uuid });
  }

  async getBlob(id: string): Promise<QueuedFile | null> {
    const rec = await this.withAutoReopen((db) => request(db.transaction('blobs', 'readonly').objectStore('blobs').get(id)));
    return rec ? toQueuedFile(rec) : null;
  }

  async getBlobsForJob(jobClientUuid: string): Promise<QueuedFile[]> {
    const recs = await this.withAutoReopen((db) =>
      request(db.transaction('blobs', 'readonly').objectStore('blobs').index('by_job').getAll(jobClientUuid)));
    return (recs as { created_at?: number }[]).sort((a, b) => (a.created_at ?? 0) - (b.created_at ?? 0)).map(toQueuedFile);
  }

  async deleteBlob(id: string): Promise<void> {
    await this.write((db) => {
      const tx = db.transaction('blobs', 'readwrite');
      tx.objectStore('blobs').delete(id);
      return finished(tx);
    }, { type: 'blob_changed' });
  }

  async deleteBlobsForJob(jobClientUuid: string): Promise<number> {
    return this.write(async (db) => {
      const tx = db.transaction('blobs', 'readwrite');
      const store = tx.objectStore('blobs');
      let removed = 0;
      const keys = store.index('by_job').getAllKeys(jobClientUuid);
      keys.onsuccess = () => {
        removed = keys.result.length;
        for (const k of keys.result) store.delete(k);
      };
      await finished(tx);
      return removed;
    }, { type: 'blob_changed', jobClientUuid });
  }

  async runAtomicBatch(_statements: readonly SqlStatement[]): Promise<number[]> {
    throw new Error(RAW_SQL_UNSUPPORTED_TEXT);
  }

  async raw<T = MirrorRow>(_sql: string, _params?: readonly unknown[]): Promise<T[]> {
    throw new Error(RAW_SQL_UNSUPPORTED_TEXT);
  }

  /** Every operation in one transaction of the rows store: all of it lands, or none. */
  async runWriteBatch(operations: readonly MirrorWriteOperation[]): Promise<void> {
    if (!operations.length) return;
    for (const op of operations) checkedTable(op.table);
    await this.write(async (db) => {
      // Rows a delete touches are found before the write transaction opens.
      const doomed = await Promise.all(operations.map((op) => (op.type === 'deleteWhere' ? this.rowsOf(db, op.table, op.where) : Promise.resolve([]))));
      const tx = db.transaction('rows', 'readwrite');
      applyOperations(tx.objectStore('rows'), operations.map(prepare), doomed);
      await finished(tx);
    }, { type: 'table_changed', table: operations[0].table });
  }

  async wipeAll(): Promise<void> {
    await this.write((db) => {
      const tx = db.transaction(['rows', 'meta', 'blobs'], 'readwrite');
      for (const name of ['rows', 'meta', 'blobs']) tx.objectStore(name).clear();
      return finished(tx);
    }, { type: 'table_changed', table: '*' });
  }
}
