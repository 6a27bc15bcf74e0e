import { LOCAL_LAYOUT, SCHEMA_VERSION } from './local-layout';
import { localTableStatements, mirrorTableStatements } from './statements';

/** What the migration needs of a database. */
export interface MigrationHandle {
  execute(sql: string, params?: unknown[]): Promise<unknown>;
  select<T = Record<string, unknown>>(sql: string, params?: unknown[]): Promise<T[]>;
}

async function existingColumns(handle: MigrationHandle, table: string): Promise<Set<string>> {
  const rows = await handle.select<{ name: string }>(`PRAGMA table_info("${table}")`);
  return new Set(rows.map((r) => String(r.name)));
}

/**
 * Brings a shop's database to the current layout: below the current version
 * every mirror table is created (or given the columns it lacks), with its
 * indexes, then the local tables; the user version is set last so a failure
 * half-way runs everything again next time. Errors reach the caller.
 */
export async function migrate(handle: MigrationHandle): Promise<void> {
  const [row] = await handle.select<{ user_version: number }>('PRAGMA user_version');
  if (Number(row?.user_version ?? 0) >= SCHEMA_VERSION) return;

  for (const table of LOCAL_LAYOUT.mirror_tables) {
    const [create, ...indexes] = mirrorTableStatements(table);
    await handle.execute(create);
    const have = await existingColumns(handle, table.table);
    for (const column of table.columns) {
      if (!have.has(column)) await handle.execute(`ALTER TABLE "${table.table}" ADD COLUMN "${column}"`);
    }
    for (const statement of indexes) await handle.execute(statement);
  }
  for (const table of LOCAL_LAYOUT.local_tables) {
    const [create, ...indexes] = localTableStatements(table);
    await handle.execute(create);
    const have = await existingColumns(handle, table.table);
    for (const column of table.columns) {
      // A key column cannot be added afterwards; only plain typed columns are.
      if (!have.has(column.name) && !/PRIMARY KEY/i.test(column.type)) {
        await handle.execute(`ALTER TABLE "${table.table}" ADD COLUMN ${column.name} ${column.type.replace(/\s*NOT NULL/i, '')}`);
      }
    }
    for (const statement of indexes) await handle.execute(statement);
  }
  await handle.execute(`PRAGMA user_version = ${SCHEMA_VERSION}`);
}
