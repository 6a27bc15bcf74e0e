import type { Database, SqlJsStatic } from 'sql.js';
import { knownColumns } from '../layout';
import { MIRROR_CHANNEL_PREFIX, MirrorDriver } from '../mirror-driver/mirror-driver';

type Row = Record<string, unknown>;

/** The tables a statement reads: every name after FROM or JOIN. */
export function tablesOf(sql: string): string[] {
  const out = new Set<string>();
  for (const m of sql.matchAll(/\b(?:FROM|JOIN)\s+"?([A-Za-z_][A-Za-z0-9_]*)"?/gi)) out.add(m[1]);
  return [...out];
}

/** A mirror value as SQLite keeps it: booleans as 1 or 0, lists and objects as their JSON text. */
function cell(v: unknown): string | number | null {
  if (v === null || v === undefined) return null;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return v;
  return JSON.stringify(v);
}

const quoted = (name: string) => `"${name.replace(/"/g, '""')}"`;

/**
 * Reads the browser's copy of the mirror with the same SQL the desktop runs
 * on its SQLite mirror: the tables a statement names are copied from the
 * mirror's browser database into an in-memory SQLite database (untyped
 * columns, as the mirror's), kept there until the mirror writes them again,
 * and the statement runs on them.
 */
export class WebMirrorReader {
  private sqlite: Promise<Database> | null = null;
  private readonly loaded = new Set<string>();
  /** Moves at each write announced, so that a copy read while a write landed is not kept as current. */
  private generation = 0;
  private readonly channel: BroadcastChannel | null;
  /** Reads one after another: a table is copied once even when two statements ask for it together. */
  private tail: Promise<unknown> = Promise.resolve();

  constructor(private readonly driver: MirrorDriver, tenantKey: string, private readonly engine: () => Promise<SqlJsStatic> = loadSqlJs) {
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(MIRROR_CHANNEL_PREFIX + tenantKey) : null;
    // Any write to the mirror (from this page or another tab) makes the copies stale.
    if (this.channel) this.channel.onmessage = () => {
      this.generation++;
      this.loaded.clear();
    };
  }

  select(sql: string, params: readonly unknown[] = []): Promise<Row[]> {
    const run = this.tail.then(() => this.run(sql, params));
    this.tail = run.catch(() => undefined);
    return run;
  }

  private async run(sql: string, params: readonly unknown[]): Promise<Row[]> {
    // A failed load is not kept: the next read tries again.
    const db = await (this.sqlite ??= this.engine().then((s) => new s.Database(), (error: unknown) => {
      this.sqlite = null;
      throw error;
    }));
    for (const table of tablesOf(sql)) if (!this.loaded.has(table)) await this.copy(db, table);
    const statement = db.prepare(sql);
    try {
      statement.bind(params.map(cell));
      const rows: Row[] = [];
      while (statement.step()) rows.push(statement.getAsObject());
      return rows;
    } finally {
      statement.free();
    }
  }

  private async copy(db: Database, table: string): Promise<void> {
    const generation = this.generation;
    await this.driver.init();
    const rows = await this.driver.query(table, { orderBy: 'id' });
    const columns = [...new Set([...knownColumns(table), ...rows.flatMap((r) => Object.keys(r))])];
    db.run(`DROP TABLE IF EXISTS ${quoted(table)}`);
    db.run(`CREATE TABLE ${quoted(table)} (${columns.map(quoted).join(', ')})`);
    const insert = db.prepare(`INSERT INTO ${quoted(table)} (${columns.map(quoted).join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`);
    try {
      db.run('BEGIN');
      for (const r of rows) {
        insert.bind(columns.map((c) => cell(r[c])));
        insert.step();
        insert.reset();
      }
      db.run('COMMIT');
    } finally {
      insert.free();
    }
    // A write announced while the rows were read may be missing from them: read again next time.
    if (generation === this.generation) this.loaded.add(table);
  }

  close(): void {
    this.channel?.close();
    void this.driver.close().catch(() => undefined);
    void this.sqlite?.then((db) => db.close(), () => undefined);
    this.sqlite = null;
    this.loaded.clear();
  }
}

/**
 * SQLite for the page, loaded on the first read of the mirror (its WebAssembly
 * is one of the page's assets). The file is fetched here rather than by the
 * engine, so that a failed load fails this read alone instead of aborting the
 * engine's own start-up outside any caller.
 */
async function loadSqlJs(): Promise<SqlJsStatic> {
  const [init, wasmBinary] = await Promise.all([
    import('sql.js/dist/sql-wasm-browser.js').then((m) => m.default),
    fetch(new URL(SQLITE_WASM, document.baseURI).href).then((r) => {
      if (!r.ok) throw new Error(`loading SQLite for the page failed: ${r.status}`);
      return r.arrayBuffer();
    }),
  ]);
  return init({ wasmBinary });
}

const SQLITE_WASM = 'assets/sqlite/sql-wasm-browser.wasm';
