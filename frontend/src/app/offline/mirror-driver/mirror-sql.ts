import { SqlStatement } from '../native/native-bridge';
import { encodeSqlParam } from '../native/sql-params';
import { SYNC_LABELS, knownColumns, localTable, mirrorTable, primaryKeyOf } from '../layout';
import { MirrorQuery, MirrorRow, MirrorWhere, MirrorWriteOperation } from './mirror-driver';

/** The mirror's statements: names from the layout only, every value bound as $1, $2, ... */

export const UNKNOWN_TABLE_TEXT = 'جدول غير معروف في قاعدة البيانات المحلية: ';
export const BAD_ORDER_TEXT = 'ترتيب غير صالح لقراءة الجدول: ';

const quote = (name: string) => `"${name.replace(/"/g, '""')}"`;

/** The table's name when the layout holds it; anything else is refused before it reaches SQL. */
export function checkedTable(table: string): string {
  if (!mirrorTable(table) && !localTable(table)) throw new Error(UNKNOWN_TABLE_TEXT + table);
  return table;
}

const isKnown = (table: string, column: string) => knownColumns(table).includes(column);

/** " WHERE "a" = $n AND ..." for the table's own columns, numbered from `first`. */
export function whereSql(table: string, where: MirrorWhere = {}, first = 1): { sql: string; params: unknown[] } {
  const entries = Object.entries(where);
  for (const [column] of entries) if (!isKnown(table, column)) throw new Error(UNKNOWN_TABLE_TEXT + `${table}.${column}`);
  if (!entries.length) return { sql: '', params: [] };
  return {
    sql: ' WHERE ' + entries.map(([column], i) => `${quote(column)} = $${first + i}`).join(' AND '),
    params: entries.map(([, v]) => encodeSqlParam(v)),
  };
}

const ORDER_TERM = /^\s*"?([A-Za-z_][A-Za-z0-9_]*)"?(?:\s+(ASC|DESC))?\s*$/i;

/** An ORDER BY list of the table's own columns, each optionally ASC or DESC. */
export function orderSql(table: string, orderBy: string): string {
  const terms = orderBy.split(',').map((term) => {
    const m = ORDER_TERM.exec(term);
    if (!m || !isKnown(table, m[1])) throw new Error(BAD_ORDER_TEXT + orderBy);
    return quote(m[1]) + (m[2] ? ' ' + m[2].toUpperCase() : '');
  });
  return ' ORDER BY ' + terms.join(', ');
}

export function querySql(table: string, q: MirrorQuery = {}): SqlStatement {
  const t = checkedTable(table);
  const where = whereSql(t, q.where);
  let sql = `SELECT * FROM ${quote(t)}${where.sql}`;
  const params = [...where.params];
  if (q.cursorAfter) {
    const a = params.length + 1;
    sql += `${where.sql ? ' AND' : ' WHERE'} (updated_at > $${a} OR (updated_at = $${a} AND id > $${a + 1}))`;
    params.push(encodeSqlParam(q.cursorAfter[0]), encodeSqlParam(q.cursorAfter[1]));
  }
  if (q.orderBy) sql += orderSql(t, q.orderBy);
  if (q.limit !== undefined && Number.isInteger(q.limit) && q.limit >= 0) sql += ` LIMIT ${q.limit}`;
  return { sql, params };
}

export const getSql = (table: string, id: unknown): SqlStatement =>
  ({ sql: `SELECT * FROM ${quote(checkedTable(table))} WHERE id = $1 LIMIT 1`, params: [encodeSqlParam(id)] });

export function countSql(table: string, where?: MirrorWhere): SqlStatement {
  const w = whereSql(checkedTable(table), where);
  return { sql: `SELECT COUNT(*) AS c FROM ${quote(table)}${w.sql}`, params: w.params };
}

export function deleteSql(table: string, where?: MirrorWhere): SqlStatement {
  const w = whereSql(checkedTable(table), where);
  return { sql: `DELETE FROM ${quote(table)}${w.sql}`, params: w.params };
}

/** null when the patch names none of the table's columns. */
export function updateColumnsSql(table: string, id: unknown, patch: MirrorRow): SqlStatement | null {
  const t = checkedTable(table);
  const entries = Object.entries(patch).filter(([c]) => isKnown(t, c) && c !== 'id');
  if (!entries.length) return null;
  return {
    sql: `UPDATE ${quote(t)} SET ${entries.map(([c], i) => `${quote(c)} = $${i + 1}`).join(', ')} WHERE id = $${entries.length + 1}`,
    params: [...entries.map(([, v]) => encodeSqlParam(v)), encodeSqlParam(id)],
  };
}

export interface UpsertPlan {
  table: string;
  columns: string[];
  conflict: string;
  /** Values in column order, a missing field as null. */
  rows: unknown[][];
}

/** The columns the rows name that the table has, in first-seen order; rows naming none are left out. null when nothing is left. */
export function upsertPlan(table: string, rows: readonly MirrorRow[]): UpsertPlan | null {
  const t = checkedTable(table);
  const columns: string[] = [];
  const kept: MirrorRow[] = [];
  for (const row of rows) {
    let any = false;
    for (const c of Object.keys(row)) {
      if (!isKnown(t, c)) continue;
      any = true;
      if (!columns.includes(c)) columns.push(c);
    }
    if (any) kept.push(row);
  }
  if (!columns.length) return null;
  return { table: t, columns, conflict: localTable(t) ? primaryKeyOf(t) : 'id', rows: kept.map((r) => columns.map((c) => encodeSqlParam(r[c]))) };
}

/** Multi-row upserts of at most `maxParams` bound values each. */
export function upsertStatements(plan: UpsertPlan, maxParams: number): SqlStatement[] {
  const width = plan.columns.length;
  const perChunk = Math.max(1, Math.floor(maxParams / width));
  const others = plan.columns.filter((c) => c !== plan.conflict);
  const head = `INSERT${others.length ? '' : ' OR IGNORE'} INTO ${quote(plan.table)} (${plan.columns.map(quote).join(', ')}) VALUES `;
  const tail = others.length ? ` ON CONFLICT(${quote(plan.conflict)}) DO UPDATE SET ${others.map((c) => `${quote(c)} = excluded.${quote(c)}`).join(', ')}` : '';
  const out: SqlStatement[] = [];
  for (let i = 0; i < plan.rows.length; i += perChunk) {
    const chunk = plan.rows.slice(i, i + perChunk);
    const values = chunk.map((_, r) => `(${plan.columns.map((__, c) => `$${r * width + c + 1}`).join(', ')})`).join(', ');
    out.push({ sql: head + values + tail, params: chunk.flat() });
  }
  return out;
}

/** The statements of one write of a batch (none for an upsert with nothing to write, or a column the table lacks). */
export function operationStatements(op: MirrorWriteOperation, maxParams: number): SqlStatement[] {
  switch (op.type) {
    case 'upsertMany': {
      const plan = op.rows.length ? upsertPlan(op.table, op.rows) : null;
      return plan ? upsertStatements(plan, maxParams) : [];
    }
    case 'updateColumns': {
      const s = updateColumnsSql(op.table, op.id, op.patch);
      return s ? [s] : [];
    }
    case 'deleteWhere':
      return [deleteSql(op.table, op.where)];
    case 'adjustNumeric': {
      const t = checkedTable(op.table);
      if (!isKnown(t, op.column)) return [];
      const col = quote(op.column);
      const sum = `COALESCE(CAST(${col} AS REAL), 0) + $1`;
      const places = Number.isInteger(op.decimals) && op.decimals! >= 0 && op.decimals! <= 6 ? op.decimals : undefined;
      const value = places !== undefined ? `printf('%.${places}f', ${sum})` : op.asString ? `CAST(${sum} AS TEXT)` : `(${sum})`;
      const params: unknown[] = [op.delta];
      let set = `${col} = ${value}`;
      if (op.updatedAt !== undefined && isKnown(t, 'updated_at')) {
        set += ', "updated_at" = $2';
        params.push(op.updatedAt);
      }
      params.push(encodeSqlParam(op.id));
      return [{ sql: `UPDATE ${quote(t)} SET ${set} WHERE id = $${params.length}`, params }];
    }
  }
}

/** Empties every mirror table, the meta, the queued attachments and the key-value cache. */
export function wipeStatements(): SqlStatement[] {
  return [...SYNC_LABELS.map((l) => l.table), 'local_meta', 'queue_files', 'kv_cache'].map((t) => ({ sql: `DELETE FROM ${quote(t)}`, params: [] }));
}

export const GET_META_SQL = 'SELECT value FROM local_meta WHERE key = $1 LIMIT 1';
export const SET_META_SQL = 'INSERT INTO local_meta (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value';
