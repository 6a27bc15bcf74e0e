import Dexie, { Table } from 'dexie';
import { base64ToBytes, bytesToBase64 } from '../native/blob-bridge';
import { COMPOUND_EQUALS_ERROR, Collection, Doc, DocQuery, Key, Query, WhereClause } from './collection';
import { DOCUMENT_COLLECTIONS, QUEUE_COLLECTION } from './collections';
import { WEB_DATABASE_NAME, defineWebSchema } from './dexie-schema';
import { ALIAS_STORE, aliasMapOfRows, aliasRows } from './alias-rows';
import { OutboxJob } from './job-row';
import { CrossTabChannel, LocalStoreBase, OfflineDatabase, OfflineTransaction, TransactionScope } from './offline-database';
import { isLostConnectionError } from './lost-connection';
import { QueueFileRecord } from './queue-files';
import { FAILED_NAMED_IDS, NAMED_IDS, withNamedIds, withoutNamedIds } from './queue-names';
import { WebIndexedDbDriver } from '../mirror-driver/web-indexeddb-driver';
import { WebMirrorReader } from './web-mirror-reader';
import { browserKeepsTable } from './local-copy';
import type { SqlJsStatic } from 'sql.js';

/** A page coming back into view checks its connection at most this often. */
const PROBE_INTERVAL_MS = 3_000;

const STORES = [...DOCUMENT_COLLECTIONS.map((c) => c.name), QUEUE_COLLECTION];

const UNKNOWN_TABLE_TEXT = 'جدول غير معرّف: ';

/** The collection interface over one browser-database store. */
/** Runs one operation; outside a transaction a lost connection is reopened and the operation tried once more. */
type Guard = <R>(op: () => Promise<R>) => Promise<R>;

class DexieCollection<T extends Doc> implements Collection<T> {
  constructor(private readonly t: Table<T, Key>, private readonly guard: Guard) {}

  get = (key: Key) => this.guard(() => this.t.get(key));
  put = (doc: T, key?: Key) => this.guard(() => (key === undefined ? this.t.put(doc) : this.t.put(doc, key)));
  add = (doc: T) => this.guard(() => this.t.add(doc));
  bulkPut = async (docs: T[]) => (docs.length ? this.guard(() => this.t.bulkPut(docs)) : '');
  update = async (key: Key, changes: Doc) => ((await this.guard(() => this.t.update(key, changes as never))) ? 1 : 0) as 0 | 1;
  delete = (key: Key) => this.guard(() => this.t.delete(key));
  bulkDelete = (keys: Key[]) => this.guard(() => this.t.bulkDelete(keys));
  clear = () => this.guard(() => this.t.clear());
  toArray = () => this.guard(() => this.t.toArray());
  count = () => this.guard(() => this.t.count());

  private query(read: () => Promise<T[]>): DocQuery<T> {
    const key = this.t.schema.primKey.keyPath as string;
    return new DocQuery<T>(() => this.guard(read), (d) => d[key] as Key, (keys) => this.guard(() => this.t.bulkDelete(keys)),
      (docs) => this.guard(() => this.t.bulkPut(docs)));
  }

  filter(predicate: (doc: T) => boolean): Query<T> {
    return this.query(() => this.t.toArray()).filter(predicate);
  }

  where(field: string): WhereClause<T>;
  where(criteria: Doc): Query<T> & WhereClause<T>;
  where(arg: string | Doc): WhereClause<T> | (Query<T> & WhereClause<T>) {
    const indexed = (f: string) => f === this.t.schema.primKey.keyPath || this.t.schema.indexes.some((i) => i.keyPath === f);
    const equals = (criteria: Doc) => {
      const entries = Object.entries(criteria);
      const first = entries.find(([f]) => indexed(f));
      const read = first ? () => this.t.where(first[0]).equals(first[1] as never).toArray() : () => this.t.toArray();
      return this.query(read).filter((d) => entries.every(([f, v]) => d[f] === v));
    };
    if (typeof arg === 'string') return { equals: (value: unknown) => equals({ [arg]: value }) };
    return Object.assign(equals(arg) as unknown as Query<T> & WhereClause<T>, { equals: () => { throw new Error(COMPOUND_EQUALS_ERROR); } });
  }
}

interface StoredQueueFile {
  id: string;
  job_client_uuid: string;
  field_name: string;
  filename?: string;
  mime_type?: string;
  data: Uint8Array;
  created_at?: number;
}

const toRecord = (f: StoredQueueFile): QueueFileRecord => ({
  id: f.id, job_client_uuid: f.job_client_uuid, field_name: f.field_name, filename: f.filename ?? f.field_name,
  mime_type: f.mime_type || 'application/octet-stream', data_base64: bytesToBase64(f.data ?? new Uint8Array()), created_at: f.created_at ?? 0,
});

export interface WebDatabaseOptions {
  tenantKey: string;
  indexedDB?: IDBFactory;
  IDBKeyRange?: typeof IDBKeyRange;
  /** Asked when the queue's database first opens (navigator.storage.persist by default). */
  requestPersistence?: (() => Promise<unknown>) | null;
  /** The SQLite that reads the mirror's copy (the page's own by default). */
  sqlite?: () => Promise<SqlJsStatic>;
}

/** The local store in a browser: one browser database with the same collections. */
export class WebOfflineDatabase extends LocalStoreBase implements OfflineDatabase {
  readonly mode = 'web' as const;
  readonly db: Dexie;
  readonly tenantKey: string;
  protected readonly changes: CrossTabChannel;

  private mirror: WebMirrorReader | null = null;

  constructor(private readonly options: WebDatabaseOptions) {
    super();
    this.tenantKey = options.tenantKey;
    this.db = new Dexie(WEB_DATABASE_NAME, options.indexedDB ? { indexedDB: options.indexedDB, IDBKeyRange: options.IDBKeyRange } : undefined);
    defineWebSchema(this.db);
    const persist = options.requestPersistence === undefined
      ? () => (typeof navigator !== 'undefined' && navigator.storage?.persist ? navigator.storage.persist() : Promise.resolve(false))
      : options.requestPersistence;
    if (persist) this.db.on('ready', () => void persist().catch(() => undefined), true);
    this.changes = new CrossTabChannel(this.tenantKey);
    if (typeof document !== 'undefined') document.addEventListener('visibilitychange', this.onVisible);
    if (typeof window !== 'undefined') window.addEventListener('pageshow', this.onPageShow);
    // One notice for the rows a task writes to the outbox or the held
    // invoices, however many. Seen below Dexie's table hooks, which would
    // read every row before writing it.
    const noticed = new Set<string>();
    const notify = (name: string) => {
      if (noticed.has(name)) return;
      noticed.add(name);
      setTimeout(() => {
        noticed.delete(name);
        this.announceChange(name);
      });
    };
    // Every job written, by any tab, carries the ids it names; no reader sees them.
    this.db.use({
      stack: 'dbcore', name: 'queueNamedIds',
      create: (down) => ({
        ...down,
        table: (name) => {
          const table = down.table(name);
          if (name !== QUEUE_COLLECTION) return table;
          return {
            ...table,
            mutate: (req) => table.mutate(req.type === 'add' || req.type === 'put' ? { ...req, values: req.values.map(withNamedIds) } : req),
            get: async (req) => withoutNamedIds(await table.get(req)),
            getMany: async (req) => (await table.getMany(req)).map(withoutNamedIds),
            query: async (req) => {
              const res = await table.query(req);
              return req.values ? { ...res, result: res.result.map(withoutNamedIds) } : res;
            },
          };
        },
      }),
    });
    this.db.use({
      stack: 'dbcore', name: 'crossTabNotice',
      create: (down) => ({
        ...down,
        table: (name) => {
          const table = down.table(name);
          if (name !== QUEUE_COLLECTION && name !== 'heldInvoices') return table;
          return { ...table, mutate: (req) => (notify(name), table.mutate(req)) };
        },
      }),
    });
  }

  private readonly guard: Guard = (op) => {
    if (Dexie.currentTransaction) return op();
    return op().catch((error) => {
      if (!isLostConnectionError(error)) throw error;
      this.db.close({ disableAutoOpen: false });
      return op();
    });
  };

  private lastProbe = -Infinity;
  private readonly onVisible = () => {
    if (document.visibilityState !== 'visible' || Date.now() - this.lastProbe < PROBE_INTERVAL_MS) return;
    this.lastProbe = Date.now();
    void this.probe();
  };
  private readonly onPageShow = (event: PageTransitionEvent) => {
    if (event.persisted) void this.probe();
  };

  /**
   * Checks the connection with a read-only transaction on the first store and
   * closes it when it died while the page was away, so that the next
   * operation opens it again. Answers whether it was alive.
   */
  async probe(): Promise<boolean> {
    if (!this.db.isOpen()) return true;
    try {
      const idb = this.db.backendDB();
      await new Promise((resolve, reject) => {
        const r = idb.transaction(STORES[0], 'readonly').objectStore(STORES[0]).count();
        r.onsuccess = resolve;
        r.onerror = () => reject(r.error);
      });
      return true;
    } catch {
      this.db.close({ disableAutoOpen: false });
      return false;
    }
  }

  table<T extends Doc = Doc>(name: string): Collection<T> {
    if (!STORES.includes(name)) throw new Error(UNKNOWN_TABLE_TEXT + name);
    return new DexieCollection<T>(this.db.table(name), this.guard);
  }

  get offlineQueue(): Collection<OutboxJob & Doc> {
    return this.table(QUEUE_COLLECTION);
  }

  transaction<T>(fn: (tx: OfflineTransaction) => Promise<T>, scope?: TransactionScope): Promise<T> {
    const handle: OfflineTransaction = {
      table: (name) => this.table(name),
      putQueueFile: (r) => this.putQueueFile(r),
      deleteQueueFilesOfJobs: async (uuids) => {
        if (!uuids.length) return;
        // Most sent jobs have none: a look at the index, and a delete only of what it found.
        const files = this.db.table('queueFiles');
        const keys = await files.where('job_client_uuid').anyOf([...uuids]).primaryKeys();
        if (keys.length) await files.bulkDelete(keys);
      },
      putIdAliases: (pairs) => this.putIdAliases(pairs),
      jobsNaming: async (names, failedNames) => {
        const queue = this.db.table<OutboxJob, number>(QUEUE_COLLECTION);
        // A look-up per name: one range over names far apart would walk every name between them.
        const keys = new Set<number>();
        for (const [index, of] of [[NAMED_IDS, names], [FAILED_NAMED_IDS, failedNames]] as const) {
          for (const name of new Set(of)) for (const key of await queue.where(index).equals(name).primaryKeys()) keys.add(key);
        }
        const jobs = await queue.bulkGet([...keys].sort((a, b) => a - b));
        return jobs.filter((job): job is OutboxJob => !!job);
      },
    };
    // A narrower scope waits on fewer other transactions and costs less to start.
    const unknown = scope?.tables.find((name) => !STORES.includes(name));
    if (unknown !== undefined) return Promise.reject(new Error(UNKNOWN_TABLE_TEXT + unknown));
    const stores = scope
      ? [...scope.tables, ...(scope.files ? ['queueFiles'] : []), ...(scope.aliases ? [ALIAS_STORE] : [])]
      : [...STORES, 'queueFiles', 'kvCache', ALIAS_STORE];
    return this.db.transaction('rw', stores, () => fn(handle));
  }

  updateJobIfPending(job: OutboxJob): Promise<boolean> {
    const t = this.db.table(QUEUE_COLLECTION);
    return this.db.transaction('rw', t, async () => {
      const current = await t.get(job.id!);
      if (!current || current.status !== 'pending') return false;
      await t.put(job);
      return true;
    });
  }

  claimPendingJobs(ids: readonly number[], since: number): Promise<OutboxJob[]> {
    const t = this.db.table<OutboxJob, number>(QUEUE_COLLECTION);
    return this.db.transaction('rw', t, async () => {
      const found = await t.bulkGet([...ids]);
      const claimed = found.filter((j): j is OutboxJob => j?.status === 'pending').map((j) => ({ ...j, status: 'syncing' as const, syncing_since: since }));
      if (claimed.length) await t.bulkPut(claimed);
      return claimed;
    });
  }

  deleteJobIfPending(id: number): Promise<boolean> {
    const t = this.db.table(QUEUE_COLLECTION);
    return this.db.transaction('rw', t, async () => {
      const current = await t.get(id);
      if (!current || current.status !== 'pending') return false;
      await t.delete(id);
      return true;
    });
  }

  async putQueueFile(r: QueueFileRecord): Promise<void> {
    const stored: StoredQueueFile = { id: r.id, job_client_uuid: r.job_client_uuid, field_name: r.field_name, filename: r.filename, mime_type: r.mime_type, data: base64ToBytes(r.data_base64), created_at: r.created_at ?? Date.now() };
    await this.db.table('queueFiles').put(stored);
  }

  async getQueueFiles(jobClientUuid: string): Promise<QueueFileRecord[]> {
    return (await this.db.table('queueFiles').where('job_client_uuid').equals(jobClientUuid).toArray()).map(toRecord);
  }

  async getAllQueueFiles(): Promise<QueueFileRecord[]> {
    return (await this.db.table('queueFiles').toArray()).map(toRecord);
  }

  deleteQueueFiles(jobClientUuid: string): Promise<number> {
    return this.db.table('queueFiles').where('job_client_uuid').equals(jobClientUuid).delete();
  }

  async kvGet(key: string): Promise<string | null> {
    const row = await this.db.table('kvCache').get(key);
    return row ? String(row.value) : null;
  }

  async kvSet(key: string, value: string | null): Promise<void> {
    if (value === null) await this.db.table('kvCache').delete(key);
    else await this.db.table('kvCache').put({ key, value, updated_at: Date.now() });
  }

  async getIdAliases(locals?: readonly string[]): Promise<Record<string, string>> {
    const t = this.db.table(ALIAS_STORE);
    const rows = locals ? (await t.bulkGet([...locals])).filter((r) => r !== undefined) : await t.toArray();
    return aliasMapOfRows(rows);
  }

  async putIdAliases(pairs: readonly (readonly [string, string])[]): Promise<void> {
    if (pairs.length) await this.db.table(ALIAS_STORE).bulkPut(aliasRows(pairs, Date.now()));
  }

  async deleteIdAliases(locals: readonly string[]): Promise<void> {
    if (locals.length) await this.db.table(ALIAS_STORE).bulkDelete([...locals]);
  }

  /** The browser's copy of the mirror, read with the same SQL as the desktop's. */
  mirrorRows(sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
    this.mirror ??= new WebMirrorReader(new WebIndexedDbDriver({ tenantKey: this.tenantKey, indexedDb: this.options.indexedDB, requestPersistence: false }),
      this.tenantKey, this.options.sqlite);
    return this.mirror.select(sql, params);
  }

  keepsLocalCopy(table: string): boolean {
    return browserKeepsTable(table, (this.options.indexedDB ?? globalThis.indexedDB) !== undefined);
  }

  isAvailable(): boolean {
    return typeof indexedDB !== 'undefined' || !!this.db;
  }

  isDesktopSqliteActive(): boolean {
    return false;
  }

  getDesktopDbName(): null {
    return null;
  }

  async ensureDesktopDbReady(): Promise<null> {
    return null;
  }

  async checkDesktopDbHealth(): Promise<null> {
    return null;
  }

  async checkpointDesktopWal(): Promise<null> {
    return null;
  }

  async closeDesktopDbCleanly(): Promise<void> {}

  async createLocalBackup(): Promise<null> {
    return null;
  }

  async switchDesktopTenant(): Promise<void> {}

  async close(): Promise<void> {
    if (typeof document !== 'undefined') document.removeEventListener('visibilitychange', this.onVisible);
    if (typeof window !== 'undefined') window.removeEventListener('pageshow', this.onPageShow);
    this.changes.close();
    this.mirror?.close();
    this.mirror = null;
    this.db.close();
  }
}
