import definition from '../../../../../schema/local_database.json';

/**
 * The layout of a shop's local database, read from the one definition the
 * native half compiles in too (schema/local_database.json).
 */
export interface LayoutIndex {
  name: string;
  columns: string[];
}

export interface MirrorTableDef {
  table: string;
  label: string;
  kind: 'master' | 'ledger';
  /** The Arabic name shown while the label loads. */
  display_name: string;
  /** After `id`, in order. */
  columns: string[];
  indexes: LayoutIndex[];
}

export interface LocalColumnDef {
  name: string;
  type: string;
}

export interface LocalTableDef {
  table: string;
  columns: LocalColumnDef[];
  indexes: LayoutIndex[];
}

export interface DocumentTableDef {
  table: string;
  key: string;
  auto_increment: boolean;
  indexed_columns: string[];
}

export interface LocalLayout {
  schema_version: number;
  mirror_tables: MirrorTableDef[];
  local_tables: LocalTableDef[];
  document_tables: DocumentTableDef[];
  legacy_document_mirror_tables: string[];
}

export const LOCAL_LAYOUT = definition as LocalLayout;
export const SCHEMA_VERSION = LOCAL_LAYOUT.schema_version;

const mirrorByTable = new Map(LOCAL_LAYOUT.mirror_tables.map((t) => [t.table, t]));
const mirrorByLabel = new Map(LOCAL_LAYOUT.mirror_tables.map((t) => [t.label, t]));
const localByTable = new Map(LOCAL_LAYOUT.local_tables.map((t) => [t.table, t]));

/** The 39 sync labels in their fixed order. */
export const SYNC_LABELS: readonly MirrorTableDef[] = LOCAL_LAYOUT.mirror_tables;

export function mirrorTableForLabel(label: string): MirrorTableDef | undefined {
  return mirrorByLabel.get(label);
}

export function mirrorTable(table: string): MirrorTableDef | undefined {
  return mirrorByTable.get(table);
}

export function localTable(table: string): LocalTableDef | undefined {
  return localByTable.get(table);
}

/** The primary key of a local table; "id" for every mirror table and unknown names. */
export function primaryKeyOf(table: string): string {
  const local = localByTable.get(table);
  return local?.columns.find((c) => /PRIMARY KEY/i.test(c.type))?.name ?? 'id';
}

const knownCache = new Map<string, readonly string[]>();

/** The columns of a mirror or local table; ["id"] for a table the layout does not hold. */
export function knownColumns(table: string): readonly string[] {
  let columns = knownCache.get(table);
  if (!columns) {
    const mirror = mirrorByTable.get(table);
    const local = localByTable.get(table);
    columns = mirror ? ['id', ...mirror.columns] : local ? local.columns.map((c) => c.name) : ['id'];
    knownCache.set(table, columns);
  }
  return columns;
}
