import { DocumentTableDef, LOCAL_LAYOUT, LocalTableDef, MirrorTableDef } from './local-layout';

// The statement texts here are the native half's (offline/src/db/layout.cpp)
// character for character: schema/local_database.sql holds both sides' output.

const quoted = (name: string) => `"${name}"`;

export function mirrorTableStatements(table: MirrorTableDef): string[] {
  const columns = ['id TEXT PRIMARY KEY', ...table.columns.map(quoted)].join(', ');
  const statements = [`CREATE TABLE IF NOT EXISTS "${table.table}" (${columns})`];
  if (table.columns.includes('updated_at')) {
    statements.push(`CREATE INDEX IF NOT EXISTS "idx_${table.table}_updated" ON "${table.table}" (updated_at, id)`);
  }
  for (const index of table.indexes) {
    statements.push(`CREATE INDEX IF NOT EXISTS "${index.name}" ON "${table.table}" (${index.columns.map(quoted).join(', ')})`);
  }
  return statements;
}

export function localTableStatements(table: LocalTableDef): string[] {
  const columns = table.columns.map((c) => `${c.name} ${c.type}`).join(', ');
  return [
    `CREATE TABLE IF NOT EXISTS "${table.table}" (${columns})`,
    ...table.indexes.map((index) => `CREATE INDEX IF NOT EXISTS "${index.name}" ON "${table.table}" (${index.columns.join(', ')})`),
  ];
}

export function documentTableStatements(table: DocumentTableDef): string[] {
  const key = `"${table.key}"${table.auto_increment ? ' INTEGER PRIMARY KEY AUTOINCREMENT' : ' TEXT PRIMARY KEY'}`;
  const columns = [key, ...table.indexed_columns.map((c) => `"${c}" TEXT`), '"doc_json" TEXT NOT NULL'].join(', ');
  return [
    `CREATE TABLE IF NOT EXISTS "${table.table}" (${columns});`,
    ...table.indexed_columns.map((c) => `CREATE INDEX IF NOT EXISTS "idx_${table.table}_${c}" ON "${table.table}" ("${c}");`),
  ];
}

/** Every creating statement of the layout, in the order the migration and the store run them. */
export function allLayoutStatements(): string[] {
  return [
    ...LOCAL_LAYOUT.mirror_tables.flatMap(mirrorTableStatements),
    ...LOCAL_LAYOUT.local_tables.flatMap(localTableStatements),
    ...LOCAL_LAYOUT.document_tables.flatMap(documentTableStatements),
  ];
}
