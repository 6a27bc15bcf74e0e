import { SqlStatement } from '../native/native-bridge';
import { Doc, Key } from './collection';
import { CollectionDef, QUEUE_COLLECTION } from './collections';
import { OUTBOX_COLUMNS, OutboxJob, jobToRow, rowToJob } from './job-row';
import { EngineScope, SqliteTableAdapter, upsertSql } from './sqlite-table-adapter';

const OUTBOX_DEF: CollectionDef = { name: QUEUE_COLLECTION, table: 'offline_queue', key: 'id', autoIncrement: true, indexed: [] };

const SQL_FIELDS = new Set(['id', 'client_uuid', 'type', 'status', 'user_id', 'entity_id', 'http_method', 'expected_updated_at',
  'server_snapshot_json', 'failure_kind', 'created_at']);

const JOURNAL_UPSERT = 'INSERT INTO "offline_queue_journal" (job_id, client_uuid, type, status, created_at, payload_json) VALUES ($1, $2, $3, $4, $5, $6) '
  + 'ON CONFLICT(job_id) DO UPDATE SET client_uuid = excluded.client_uuid, status = excluded.status, payload_json = excluded.payload_json';
/** The journal row, written only when the statement before it changed a row. */
const GUARDED_JOURNAL_UPSERT = JOURNAL_UPSERT.replace(' VALUES ($1, $2, $3, $4, $5, $6)', ' SELECT $1, $2, $3, $4, $5, $6 WHERE changes() > 0');
const JOURNAL_SYNCED = 'UPDATE "offline_queue_journal" SET status = \'synced\' WHERE job_id = $1';

const setColumns = OUTBOX_COLUMNS.filter((c) => c !== 'id');
const GUARDED_UPDATE = `UPDATE "offline_queue" SET ${setColumns.map((c, i) => `"${c}" = $${i + 2}`).join(', ')} WHERE id = $1 AND status = 'pending'`;

/**
 * Which queued jobs name which ids, kept by the file itself: triggers on
 * `offline_queue` write a job's names in the statement that writes the job,
 * whoever writes it (the page, the native push and its remap), so that a
 * sent job's rebinding reads only the jobs that name its local ids. Every
 * text and number of the payload is a name (a few more than the page's own
 * reading of a payload counts: a reader looks at what it finds), and the
 * job's target; `failed` marks a job that failed for good.
 */
const NAMES_TABLE = 'offline_queue_names';

/**
 * The statements that write the names of the job `row` (a trigger's NEW, or
 * each `q` of the outbox). Each pair once: inside a trigger the outer
 * statement's conflict handling would override an OR IGNORE.
 */
const failedForGood = (row: string) => `(${row}.status IS 'failed' AND ${row}.failure_kind IS 'permanent')`;

function namesOf(row: 'NEW' | 'q'): string[] {
  const failed = failedForGood(row);
  const payload = `json_tree(CASE WHEN json_valid(${row}.payload_json) THEN ${row}.payload_json ELSE '{}' END) AS t`;
  const outbox = row === 'q' ? ['"offline_queue" AS q'] : [];
  const insert = (name: string, from: string[], where: string) => `INSERT OR IGNORE INTO "${NAMES_TABLE}" (name, job_id, failed) `
    + `SELECT DISTINCT ${name}, ${row}.id, ${failed}${from.length ? ` FROM ${from.join(', ')}` : ''} WHERE ${where}`;
  return [
    insert('CAST(t.atom AS TEXT)', [...outbox, payload], 't.type IN (\'text\', \'integer\', \'real\')'),
    insert(`${row}.entity_id`, outbox, `${row}.entity_id IS NOT NULL AND ${row}.entity_id <> '' `
      + `AND NOT EXISTS (SELECT 1 FROM "${NAMES_TABLE}" AS n WHERE n.name = ${row}.entity_id AND n.job_id = ${row}.id)`),
  ];
}

const forgetNames = `DELETE FROM "${NAMES_TABLE}" WHERE job_id = OLD.id`;
const trigger = (event: string, name: string, body: string[], when = '') =>
  `CREATE TRIGGER IF NOT EXISTS "${NAMES_TABLE}_${name}" AFTER ${event} ON "offline_queue"${when ? ` WHEN ${when}` : ''} `
  + `BEGIN ${body.map((s) => `${s};`).join(' ')} END`;

// A job's names change with its payload, its target or its failing for good;
// a status that moves between the others (a claim before each send) leaves them.
const NAMES_CHANGE = 'OLD.payload_json IS NOT NEW.payload_json OR OLD.entity_id IS NOT NEW.entity_id '
  + `OR ${failedForGood('OLD')} IS NOT ${failedForGood('NEW')}`;

/** Whether a file has the names triggers (the last one made). */
export const OUTBOX_NAMES_PROBE = `SELECT name FROM sqlite_master WHERE type = 'trigger' AND name = '${NAMES_TABLE}_delete'`;

/**
 * The names table and its triggers, then the names of the jobs stored before
 * them (a file from an earlier version): one transaction, run while the probe
 * finds no triggers. Run twice, it writes nothing new.
 */
export const OUTBOX_NAME_STATEMENTS: readonly string[] = [
  `CREATE TABLE IF NOT EXISTS "${NAMES_TABLE}" (name TEXT NOT NULL, job_id INTEGER NOT NULL, failed INTEGER NOT NULL DEFAULT 0, `
    + 'PRIMARY KEY (name, job_id)) WITHOUT ROWID',
  `CREATE INDEX IF NOT EXISTS "idx_${NAMES_TABLE}_job" ON "${NAMES_TABLE}" (job_id)`,
  trigger('INSERT', 'insert', namesOf('NEW')),
  trigger('UPDATE OF payload_json, entity_id, status, failure_kind', 'update', [forgetNames, ...namesOf('NEW')], NAMES_CHANGE),
  trigger('DELETE', 'delete', [forgetNames]),
  ...namesOf('q'),
];

const JOBS_NAMING = `SELECT * FROM "offline_queue" WHERE id IN (SELECT job_id FROM "${NAMES_TABLE}" WHERE name IN (SELECT value FROM json_each($1)) `
  + `UNION SELECT job_id FROM "${NAMES_TABLE}" WHERE failed = 1 AND name IN (SELECT value FROM json_each($2))) ORDER BY id`;

/**
 * The outbox: each job row travels with its journal row in one batch, so a
 * crash between the two cannot leave a sent job to be brought back, nor a new
 * job without its journal.
 */
export class SqliteOfflineQueueAdapter extends SqliteTableAdapter<OutboxJob & Doc> {
  constructor(scope: EngineScope) {
    super(OUTBOX_DEF, scope);
  }

  protected override get columns(): readonly string[] {
    return OUTBOX_COLUMNS;
  }

  protected override toRow(job: OutboxJob & Doc): unknown[] {
    return jobToRow(job);
  }

  protected override fromRow(row: Record<string, unknown>): OutboxJob & Doc {
    return rowToJob(row) as OutboxJob & Doc;
  }

  protected override fromStoredJson(json: string): OutboxJob & Doc {
    return JSON.parse(json);
  }

  protected override selectAllSql(): string {
    return 'SELECT * FROM "offline_queue"';
  }

  protected override maxKeySql(): string {
    return 'SELECT MAX(id) AS m FROM "offline_queue"';
  }

  protected override emptyBulkResult(): Key {
    return 0;
  }

  private journalParams(job: OutboxJob): unknown[] {
    const full = { ...job, status: job.status ?? 'pending', created_at: job.created_at ?? Date.now() };
    return [full.id, full.client_uuid ?? null, full.type ?? null, full.status, String(full.created_at), JSON.stringify(full)];
  }

  protected override writeStatements(job: OutboxJob & Doc): SqlStatement[] {
    return [
      { sql: upsertSql('offline_queue', OUTBOX_COLUMNS, 1, 'id'), params: this.toRow(job) },
      { sql: JOURNAL_UPSERT, params: this.journalParams(job) },
    ];
  }

  protected override bulkStatements(jobs: (OutboxJob & Doc)[]): SqlStatement[] {
    return jobs.flatMap((j) => this.writeStatements(j));
  }

  protected override deleteStatements(keys: Key[]): SqlStatement[] {
    return keys.flatMap((k) => [
      { sql: 'DELETE FROM "offline_queue" WHERE id = $1', params: [Number(k)] },
      { sql: JOURNAL_SYNCED, params: [Number(k)] },
    ]);
  }

  protected override clearStatements(): SqlStatement[] {
    return [{ sql: 'UPDATE "offline_queue_journal" SET status = \'synced\'' }, { sql: 'DELETE FROM "offline_queue"' }];
  }

  override async bulkPut(jobs: (OutboxJob & Doc)[]): Promise<Key> {
    // Jobs always take the batch path: the bulk command would skip the journal.
    if (!jobs.length) return 0;
    let last: Key = 0;
    await this.scope.serial(async () => {
      for (const job of jobs) last = await this.put(job);
    });
    return last;
  }

  /**
   * Replaces a job only while it is still "pending" (a push may have taken it
   * meanwhile); answers whether it did. The journal follows in the same batch.
   */
  updateIfPending(job: OutboxJob): Promise<boolean> {
    return this.scope.serial(async () => (await this.guardedUpdates([job])).length > 0);
  }

  /**
   * Marks each job "syncing" while it is still "pending", all of them (with
   * their journal rows) in one batch; answers the jobs claimed, as stored.
   */
  claimIfPending(ids: readonly number[], since: number): Promise<OutboxJob[]> {
    return this.scope.serial(async () => {
      const claims: OutboxJob[] = [];
      for (const id of ids) {
        const fresh = await this.get(id);
        if (fresh?.status === 'pending') claims.push({ ...fresh, status: 'syncing', syncing_since: since });
      }
      return this.guardedUpdates(claims);
    });
  }

  /** Writes each job over its row while that row is still "pending", in one batch; answers those written. */
  private async guardedUpdates(jobs: OutboxJob[]): Promise<OutboxJob[]> {
    if (!jobs.length) return [];
    const counts = await this.scope.write(jobs.flatMap((job) => [
      { sql: GUARDED_UPDATE, params: [Number(job.id), ...this.toRow(job as OutboxJob & Doc).slice(1)] },
      { sql: GUARDED_JOURNAL_UPSERT, params: this.journalParams(job) },
    ]));
    const written = this.scope.tx ? jobs : jobs.filter((_, k) => (counts[2 * k] ?? 0) > 0);
    for (const job of written) this.scope.tx?.record(QUEUE_COLLECTION, job.id, job);
    return written;
  }

  /** Deletes a job only while it is still "pending"; answers whether it did. */
  deleteIfPending(id: number): Promise<boolean> {
    return this.scope.serial(async () => {
      const counts = await this.scope.write([
        { sql: 'DELETE FROM "offline_queue" WHERE id = $1 AND status = \'pending\'', params: [id] },
        { sql: `${JOURNAL_SYNCED} AND changes() > 0`, params: [id] },
      ]);
      const changed = this.scope.tx ? true : (counts[0] ?? 0) > 0;
      if (changed) this.scope.tx?.record(QUEUE_COLLECTION, id, null);
      return changed;
    });
  }

  /**
   * The jobs that name one of `names`, and those failed for good that name
   * one of `failedNames`, in outbox order (with the transaction's own writes).
   */
  async jobsNaming(names: readonly string[], failedNames: readonly string[]): Promise<OutboxJob[]> {
    const jobs = await this.readAll(JOBS_NAMING, [JSON.stringify(names), JSON.stringify(failedNames)]);
    return jobs.sort((a, b) => Number(a.id) - Number(b.id));
  }

  protected override sqlField(field: string): boolean {
    return SQL_FIELDS.has(field);
  }

  protected override sqlTerm(field: string, value: unknown, n: number): [string, unknown] | null {
    if (!this.sqlField(field)) return null;
    if (field === 'id' || field === 'created_at') return [`"${field}" = $${n}`, Number(value)];
    return [`"${field}" = $${n}`, value === null || value === undefined ? null : String(value)];
  }
}
