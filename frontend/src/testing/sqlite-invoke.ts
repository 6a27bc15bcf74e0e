import initSqlJs, { Database, SqlJsStatic } from 'sql.js';
import { NativeInvoke } from '../app/core/platform/native-invoke';

/**
 * A stand-in for the desktop shell's database and blob commands, running the
 * same statement shapes on SQLite inside Node: `$N` parameters bound by name,
 * batches in one transaction that rolls back whole, bulk upserts in one
 * transaction, blobs in memory.
 */
let sqlJs: Promise<SqlJsStatic> | null = null;

async function loadSqlJs(): Promise<SqlJsStatic> {
  sqlJs ??= (async () => {
    const fs = await import('node:fs');
    const path = await import('node:path');
    const wasm = fs.readFileSync(path.resolve('node_modules/sql.js/dist/sql-wasm.wasm'));
    return initSqlJs({ wasmBinary: wasm });
  })();
  return sqlJs;
}

export interface SqliteInvoke {
  invoke: NativeInvoke;
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** The open database of a name (created on first use). */
  database(dbName: string): Database;
  /** Runs a query directly, bypassing the command log. */
  rows(dbName: string, sql: string, params?: unknown[]): Record<string, unknown>[];
  /** Makes the next call of a command fail once with the text. */
  failNext(cmd: string, message: string): void;
  backups: string[];
  blobs: Map<string, Record<string, unknown>>;
}

function bindable(sql: string, params: unknown[] = []): unknown[] | Record<string, unknown> {
  if (!/\$\d/.test(sql)) return params;
  const named: Record<string, unknown> = {};
  params.forEach((value, i) => {
    if (sql.includes(`$${i + 1}`)) named[`$${i + 1}`] = value;
  });
  return named;
}

function select(db: Database, sql: string, params?: unknown[]): Record<string, unknown>[] {
  const stmt = db.prepare(sql);
  try {
    stmt.bind(bindable(sql, params));
    const out: Record<string, unknown>[] = [];
    while (stmt.step()) out.push(stmt.getAsObject());
    return out;
  } finally {
    stmt.free();
  }
}

function lastRowId(db: Database): number {
  return Number(select(db, 'SELECT last_insert_rowid() AS id')[0]?.['id'] ?? 0);
}

export async function createSqliteInvoke(): Promise<SqliteInvoke> {
  const SQL = await loadSqlJs();
  const dbs = new Map<string, Database>();
  const failures = new Map<string, string>();
  const calls: SqliteInvoke['calls'] = [];
  const blobs = new Map<string, Record<string, unknown>>();
  const backups: string[] = [];
  const database = (name: string) => {
    let db = dbs.get(name);
    if (!db) {
      db = new SQL.Database();
      dbs.set(name, db);
    }
    return db;
  };
  const inTransaction = <T>(db: Database, body: () => T): T => {
    db.run('BEGIN');
    try {
      const out = body();
      db.run('COMMIT');
      return out;
    } catch (error) {
      db.run('ROLLBACK');
      throw error;
    }
  };

  const commands: Record<string, (a: Record<string, unknown>) => unknown> = {
    db_open: (a) => (database(String(a['dbName'])), null),
    db_close: () => null,
    db_query: (a) => select(database(String(a['dbName'])), String(a['sql']), a['params'] as unknown[]),
    db_exec: (a) => {
      const db = database(String(a['dbName']));
      const sql = String(a['sql']);
      db.run(sql, bindable(sql, a['params'] as unknown[]) as unknown[]);
      return { rows_affected: db.getRowsModified(), last_insert_id: lastRowId(db) };
    },
    execute_sqlite_batch_tx: (a) => {
      const db = database(String(a['dbName']));
      const statements = a['statements'] as { sql: string; params?: unknown[] }[];
      return inTransaction(db, () => statements.map((s) => {
        db.run(s.sql, bindable(s.sql, s.params) as unknown[]);
        return db.getRowsModified();
      }));
    },
    db_upsert_bulk: (a) => {
      const db = database(String(a['dbName']));
      const table = String(a['table']);
      const columns = a['columns'] as string[];
      const rows = a['rows'] as unknown[][];
      const conflict = String(a['conflictColumn'] ?? columns[0]);
      const others = columns.filter((c) => c !== conflict);
      const sql = `INSERT INTO "${table}" (${columns.map((c) => `"${c}"`).join(', ')}) VALUES (${columns.map((_, i) => `?${i + 1}`).join(', ')}) `
        + (others.length ? `ON CONFLICT("${conflict}") DO UPDATE SET ${others.map((c) => `"${c}" = excluded."${c}"`).join(', ')}` : `ON CONFLICT("${conflict}") DO NOTHING`);
      return inTransaction(db, () => rows.reduce((n, row) => (db.run(sql, row), n + db.getRowsModified()), 0));
    },
    db_backup: (a) => (backups.push(String(a['destFilename'] ?? '')), { path: String(a['destFilename'] ?? '') }),
    db_wal_checkpoint: () => null,
    db_health_check: () => ({ ok: true }),
    // Like the native store: the bytes in a file, the record in queue_files with its path.
    blob_put: (a) => {
      const blob = a['blob'] as Record<string, unknown>;
      blobs.set(String(blob['id']), { ...blob });
      database(String(a['dbName'])).run(
        'INSERT OR REPLACE INTO queue_files (id, job_client_uuid, field, filename, mime_type, data_base64, blob_path, created_at) VALUES (?, ?, ?, ?, ?, \'\', ?, ?)',
        [blob['id'], blob['job_client_uuid'], blob['field'], blob['filename'] ?? null, blob['mime_type'] ?? null, `blobs/${blob['id']}`, blob['created_at'] ?? null] as never);
      return null;
    },
    blob_get: (a) => blobs.get(String(a['id'])) ?? null,
    blob_list_for_job: (a) => [...blobs.values()].filter((b) => b['job_client_uuid'] === a['jobClientUuid']),
    blob_delete: (a) => {
      blobs.delete(String(a['id']));
      database(String(a['dbName'])).run('DELETE FROM queue_files WHERE id = ?', [a['id']] as never);
      return null;
    },
    blob_delete_for_job: (a) => {
      let n = 0;
      for (const [id, b] of blobs) if (b['job_client_uuid'] === a['jobClientUuid']) (blobs.delete(id), n++);
      database(String(a['dbName'])).run('DELETE FROM queue_files WHERE job_client_uuid = ?', [a['jobClientUuid']] as never);
      return n;
    },
  };

  const invoke = (async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    await Promise.resolve();
    const failure = failures.get(cmd);
    if (failure !== undefined) {
      failures.delete(cmd);
      throw failure;
    }
    const run = commands[cmd];
    if (!run) throw `Command ${cmd} not found`;
    try {
      return run(args);
    } catch (error) {
      throw error instanceof Error ? error.message : String(error);
    }
  }) as NativeInvoke;

  return {
    invoke, calls, database, backups, blobs,
    rows: (dbName, sql, params) => select(database(dbName), sql, params),
    failNext: (cmd, message) => failures.set(cmd, message),
  };
}
