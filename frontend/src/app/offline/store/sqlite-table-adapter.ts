import { SqlStatement } from '../native/native-bridge';
import { indexedValue, parseJsonOr, sameKey } from './coerce';
import { COMPOUND_EQUALS_ERROR, Collection, Doc, DocQuery, Key, Query, WhereClause, applyChanges } from './collection';
import { CollectionDef } from './collections';
import { TransactionBuffer } from './transaction-buffer';

/** What an adapter needs of the engine: its writes go to the transaction's buffer when it has one. */
export interface EngineScope {
  readonly tx: TransactionBuffer | null;
  select<T = Record<string, unknown>>(sql: string, params?: unknown[]): Promise<T[]>;
  /**
   * Statements that commit together (one batch, or one statement); in a
   * transaction they are buffered. Called from inside `serial` work only.
   */
  write(statements: SqlStatement[]): Promise<number[]>;
  /** Work on the write chain (outside transactions) or at once (inside). */
  serial<T>(fn: () => Promise<T>): Promise<T>;
  upsertBulk?(table: string, columns: string[], rows: unknown[][], conflictColumn: string): Promise<unknown>;
  mirrorActive(): boolean;
  /** The next key of an auto-increment table, above its largest key and its sqlite_sequence. */
  nextKey(collection: string, table: string, maxKeySql: string): Promise<number>;
}

export const UPSERT_PARAMS = 800;
export const DELETE_KEYS = 400;

const q = (name: string) => `"${name}"`;
const placeholders = (count: number, from = 1) => Array.from({ length: count }, (_, i) => `$${from + i}`).join(', ');

export function upsertSql(table: string, columns: readonly string[], rows: number, conflict: string): string {
  const values = Array.from({ length: rows }, (_, r) => `(${placeholders(columns.length, r * columns.length + 1)})`).join(', ');
  const others = columns.filter((c) => c !== conflict);
  const head = `INSERT INTO ${q(table)} (${columns.map(q).join(', ')}) VALUES ${values}`;
  return others.length ? `${head} ON CONFLICT(${q(conflict)}) DO UPDATE SET ${others.map((c) => `${q(c)} = excluded.${q(c)}`).join(', ')}` : head.replace('INSERT INTO', 'INSERT OR IGNORE INTO');
}

/** A keyed collection of JSON documents in one SQLite table. */
export class SqliteTableAdapter<T extends Doc = Doc> implements Collection<T> {
  constructor(protected readonly def: CollectionDef, protected readonly scope: EngineScope) {}

  protected get columns(): readonly string[] {
    return [this.def.key, ...this.def.indexed, 'doc_json'];
  }

  protected get numericKeys(): boolean {
    return this.def.autoIncrement;
  }

  protected keyOf(doc: T): Key {
    return doc[this.def.key] as Key;
  }

  protected toRow(doc: T): unknown[] {
    return [this.keyOf(doc), ...this.def.indexed.map((f) => indexedValue(doc[f])), JSON.stringify(doc)];
  }

  protected fromRow(row: Record<string, unknown>): T {
    return parseJsonOr<T>(row['doc_json'], {} as T);
  }

  protected selectAllSql(): string {
    return `SELECT doc_json FROM ${q(this.def.table)}`;
  }

  protected maxKeySql(): string {
    return `SELECT MAX(CAST(json_extract(doc_json, '$.${this.def.key}') AS INTEGER)) AS m FROM ${q(this.def.table)}`;
  }

  /** The statements that store one document. */
  protected writeStatements(doc: T): SqlStatement[] {
    return [{ sql: upsertSql(this.def.table, this.columns, 1, this.def.key), params: this.toRow(doc) }];
  }

  /** The statements that remove documents by key. */
  protected deleteStatements(keys: Key[]): SqlStatement[] {
    const out: SqlStatement[] = [];
    for (let i = 0; i < keys.length; i += DELETE_KEYS) {
      const chunk = keys.slice(i, i + DELETE_KEYS);
      out.push({ sql: `DELETE FROM ${q(this.def.table)} WHERE ${q(this.def.key)} IN (${placeholders(chunk.length)})`, params: chunk });
    }
    return out;
  }

  protected missingKey(op: 'put' | 'add'): Error {
    return new Error(op === 'put'
      ? `المفتاح الرئيس (${this.def.key}) مفقود في جدول ${this.def.name}.`
      : `المفتاح الرئيس (${this.def.key}) مفقود عند الإضافة إلى ${this.def.name}.`);
  }

  private async withKey(doc: T, key: Key | undefined, op: 'put' | 'add'): Promise<T> {
    const given = key ?? this.keyOf(doc);
    if (given !== undefined && given !== null && given !== '') return { ...doc, [this.def.key]: given };
    if (!this.def.autoIncrement) throw this.missingKey(op);
    const next = await this.scope.nextKey(this.def.name, this.def.table, this.maxKeySql());
    return { ...doc, [this.def.key]: next };
  }

  private async store(docs: T[]): Promise<void> {
    const statements = docs.flatMap((d) => this.writeStatements(d));
    await this.scope.write(statements);
    for (const d of docs) this.scope.tx?.record(this.def.name, this.keyOf(d), d);
  }

  async put(doc: T, key?: Key): Promise<Key> {
    return this.scope.serial(async () => {
      const stored = await this.withKey(doc, key, 'put');
      await this.store([stored]);
      return this.keyOf(stored);
    });
  }

  add(doc: T): Promise<Key> {
    return this.scope.serial(async () => {
      const stored = await this.withKey(doc, undefined, 'add');
      await this.store([stored]);
      return this.keyOf(stored);
    });
  }

  async bulkPut(docs: T[]): Promise<Key> {
    if (!docs.length) return this.emptyBulkResult();
    if (!this.scope.tx && this.scope.upsertBulk && docs.every((d) => this.keyOf(d) !== undefined && this.keyOf(d) !== null)) {
      await this.scope.serial(() => this.scope.upsertBulk!(this.def.table, [...this.columns], docs.map((d) => this.toRow(d)), this.def.key));
      return this.keyOf(docs[docs.length - 1]);
    }
    return this.scope.serial(async () => {
      const keyed: T[] = [];
      for (const d of docs) keyed.push(await this.withKey(d, undefined, 'put'));
      await this.scope.write(this.bulkStatements(keyed));
      for (const d of keyed) this.scope.tx?.record(this.def.name, this.keyOf(d), d);
      return this.keyOf(keyed[keyed.length - 1]);
    });
  }

  protected emptyBulkResult(): Key {
    return '';
  }

  protected bulkStatements(docs: T[]): SqlStatement[] {
    const perChunk = Math.max(1, Math.floor(UPSERT_PARAMS / this.columns.length));
    const out: SqlStatement[] = [];
    for (let i = 0; i < docs.length; i += perChunk) {
      const chunk = docs.slice(i, i + perChunk);
      out.push({ sql: upsertSql(this.def.table, this.columns, chunk.length, this.def.key), params: chunk.flatMap((d) => this.toRow(d)) });
    }
    return out;
  }

  async update(key: Key, changes: Doc): Promise<0 | 1> {
    return this.scope.serial(async () => {
      const doc = await this.get(key);
      if (!doc) return 0;
      await this.store([applyChanges(doc, changes)]);
      return 1;
    });
  }

  delete(key: Key): Promise<void> {
    return this.bulkDelete([key]);
  }

  async bulkDelete(keys: Key[]): Promise<void> {
    if (!keys.length) return;
    await this.scope.serial(() => this.scope.write(this.deleteStatements(keys)));
    for (const k of keys) this.scope.tx?.record(this.def.name, k, null);
  }

  async clear(): Promise<void> {
    await this.scope.serial(() => this.scope.write(this.clearStatements()));
    this.scope.tx?.clear(this.def.name);
  }

  protected clearStatements(): SqlStatement[] {
    return [{ sql: `DELETE FROM ${q(this.def.table)}` }];
  }

  /** Committed documents, with the transaction's own writes laid over them. */
  protected async readAll(sql = this.selectAllSql(), params: unknown[] = []): Promise<T[]> {
    const tx = this.scope.tx;
    if (!tx || !tx.touched(this.def.name)) return (await this.scope.select(sql, params)).map((r) => this.fromRow(r));
    const base = tx.cleared.has(this.def.name) ? [] : (await this.scope.select(this.selectAllSql())).map((r) => this.fromRow(r));
    const overlay = tx.overlay.get(this.def.name) ?? new Map();
    const merged = new Map(base.map((d) => [String(this.keyOf(d)), d]));
    for (const [k, json] of overlay) {
      if (json === null) merged.delete(k);
      else merged.set(k, this.fromStoredJson(json));
    }
    return [...merged.values()];
  }

  protected fromStoredJson(json: string): T {
    return JSON.parse(json) as T;
  }

  async get(key: Key): Promise<T | undefined> {
    const tx = this.scope.tx;
    const own = tx?.overlay.get(this.def.name)?.get(String(key));
    if (own !== undefined) return own === null ? undefined : this.fromStoredJson(own);
    if (!tx?.cleared.has(this.def.name)) {
      const [row] = await this.scope.select(`${this.selectAllSql()} WHERE ${q(this.def.key)} = $1 LIMIT 1`, [key]);
      if (row) return this.fromRow(row);
    }
    return this.mirrorFallback(key);
  }

  protected async mirrorFallback(key: Key): Promise<T | undefined> {
    if (!this.def.mirror || !this.scope.mirrorActive()) return undefined;
    try {
      const { clientFromMirror, fundFromMirror, productFromMirror, supplierFromMirror } = await import('./mirror-documents');
      const [row] = await this.scope.select(`SELECT * FROM "${this.def.mirror}" WHERE "id" = $1 AND ("is_deleted" IS NULL OR "is_deleted" = 0) LIMIT 1`, [key]);
      if (!row) return undefined;
      switch (this.def.mirror) {
        case 'products': {
          const units = await this.scope.select(`SELECT * FROM "product_units" WHERE "product" = $1 AND ("is_deleted" IS NULL OR "is_deleted" = 0)`, [key]);
          return productFromMirror(row, units) as T;
        }
        case 'clients': return clientFromMirror(row) as T;
        case 'suppliers': return supplierFromMirror(row) as T;
        default: return fundFromMirror(row) as T;
      }
    } catch {
      return undefined;
    }
  }

  toArray(): Promise<T[]> {
    return this.readAll();
  }

  async count(): Promise<number> {
    return (await this.readAll()).length;
  }

  protected query(read: () => Promise<T[]>): DocQuery<T> {
    return new DocQuery<T>(read, (d) => this.keyOf(d), (keys) => this.bulkDelete(keys), (docs) => this.scope.serial(() => this.store(docs)));
  }

  filter(predicate: (doc: T) => boolean): Query<T> {
    return this.query(() => this.readAll()).filter(predicate);
  }

  /** Fields a `where` may ask SQL for. */
  protected sqlField(field: string): boolean {
    return field === this.def.key || this.def.indexed.includes(field);
  }

  /** The SQL term and value of one equality, or null to filter in memory. */
  protected sqlTerm(field: string, value: unknown, n: number): [string, unknown] | null {
    if (!this.sqlField(field)) return null;
    if (field === this.def.key) return [`${q(field)} = $${n}`, this.numericKeys ? Number(value) : value];
    return [`${q(field)} = $${n}`, indexedValue(value)];
  }

  private equalsQuery(criteria: Doc): DocQuery<T> {
    const entries = Object.entries(criteria);
    const matches = (d: T) => entries.every(([f, v]) => (f === this.def.key ? sameKey(d[f], v, this.numericKeys) : d[f] === v));
    const terms = entries.map(([f, v], i) => this.sqlTerm(f, v, i + 1));
    const bySql = !this.scope.tx?.touched(this.def.name) && terms.every((t) => t !== null);
    const read = bySql
      ? () => this.scope.select(`${this.selectAllSql()} WHERE ${terms.map((t) => t![0]).join(' AND ')}`, terms.map((t) => t![1])).then((rows) => rows.map((r) => this.fromRow(r)))
      : () => this.readAll();
    return this.query(read).filter(matches) as DocQuery<T>;
  }

  where(field: string): WhereClause<T>;
  where(criteria: Doc): Query<T> & WhereClause<T>;
  where(arg: string | Doc): WhereClause<T> | (Query<T> & WhereClause<T>) {
    if (typeof arg === 'string') return { equals: (value: unknown) => this.equalsQuery({ [arg]: value }) };
    const query = this.equalsQuery(arg) as unknown as Query<T> & WhereClause<T>;
    return Object.assign(query, { equals: () => { throw new Error(COMPOUND_EQUALS_ERROR); } });
  }
}
