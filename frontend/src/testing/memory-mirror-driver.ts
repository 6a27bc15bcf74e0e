import { knownColumns } from '../app/offline/layout';
import { MirrorDriver, MirrorQuery, MirrorRow, MirrorWhere, MirrorWriteOperation } from '../app/offline/mirror-driver/mirror-driver';

const matches = (row: MirrorRow, where: MirrorWhere = {}) =>
  Object.entries(where).every(([k, v]) => row[k] === v || (typeof v === 'boolean' && row[k] === (v ? 1 : 0)) || (typeof row[k] === 'boolean' && v === (row[k] ? 1 : 0)));

/** A mirror driver over plain maps, for the sync engine's tests. */
export class MemoryMirrorDriver implements MirrorDriver {
  readonly dbName = 'memory';
  readonly tables = new Map<string, Map<string, MirrorRow>>();
  readonly meta = new Map<string, string>();
  constructor(readonly tenantKey = 'shop') {}

  private table(name: string): Map<string, MirrorRow> {
    if (!this.tables.has(name)) this.tables.set(name, new Map());
    return this.tables.get(name)!;
  }

  async init(): Promise<void> {}
  async close(): Promise<void> {}

  async upsertMany(table: string, rows: readonly MirrorRow[]): Promise<void> {
    const known = new Set(knownColumns(table));
    for (const row of rows) {
      const id = String(row['id']);
      const kept = Object.fromEntries(Object.entries(row).filter(([k]) => known.has(k)));
      this.table(table).set(id, { ...this.table(table).get(id), ...kept, id });
    }
  }

  async query(table: string, q: MirrorQuery = {}): Promise<MirrorRow[]> {
    const rows = [...this.table(table).values()].filter((r) => matches(r, q.where));
    rows.sort((a, b) => String(a['id']).localeCompare(String(b['id']), 'en', { numeric: true }));
    return q.limit ? rows.slice(0, q.limit) : rows;
  }

  async get(table: string, id: unknown): Promise<MirrorRow | null> {
    return this.table(table).get(String(id)) ?? null;
  }

  async count(table: string, where?: MirrorWhere): Promise<number> {
    return (await this.query(table, { where })).length;
  }

  async deleteWhere(table: string, where: MirrorWhere): Promise<number> {
    let n = 0;
    for (const [id, row] of this.table(table)) if (matches(row, where)) { this.table(table).delete(id); n++; }
    return n;
  }

  async updateColumns(table: string, id: unknown, patch: MirrorRow): Promise<void> {
    const row = this.table(table).get(String(id));
    const known = new Set(knownColumns(table));
    if (row) for (const [k, v] of Object.entries(patch)) if (known.has(k)) row[k] = v;
  }

  async getMeta(key: string): Promise<string | null> {
    return this.meta.get(key) ?? null;
  }

  async setMeta(key: string, value: string): Promise<void> {
    this.meta.set(key, value);
  }

  async putBlob(): Promise<void> {}
  async getBlob() { return null; }
  async getBlobsForJob() { return []; }
  async deleteBlob(): Promise<void> {}
  async deleteBlobsForJob() { return 0; }
  async runAtomicBatch(): Promise<number[]> { throw new Error('raw SQL'); }

  async runWriteBatch(operations: readonly MirrorWriteOperation[]): Promise<void> {
    for (const op of operations) {
      if (op.type === 'upsertMany') await this.upsertMany(op.table, op.rows);
      else if (op.type === 'updateColumns') await this.updateColumns(op.table, op.id, op.patch);
      else if (op.type === 'deleteWhere') await this.deleteWhere(op.table, op.where);
    }
  }

  async raw<T>(): Promise<T[]> { throw new Error('raw SQL'); }

  async wipeAll(): Promise<void> {
    this.tables.clear();
    this.meta.clear();
  }
}
