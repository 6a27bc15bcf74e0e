import { Row, addDays, idOf, text, timestampOf } from '../../offline/projections/projection-rows';
import { expandMixedClientPayment, expandMixedSupplierPayment } from '../../offline/effects/pending-documents';
import { MIXED_SUPPLIER_PAYMENT_JOB } from '../../offline/effects/pending-overlays';
import { OutboxJob } from '../../offline/store/job-row';
import type { OperationRow, RowGroup } from './operations-list';

/** The document tables of the log, each with the date its rows are listed by. */
export const OPERATION_TABLES = {
  sales: 'sale_date', client_payments: 'payment_date', expenses: 'expense_date', sale_returns: 'return_date', purchases: 'purchase_date',
  purchase_returns: 'return_date', supplier_payments: 'payment_date', fund_transfers: 'created_at',
} as const;
export type OperationTable = keyof typeof OPERATION_TABLES;

/** Every column the log's rows and the pending overlay read from a document. */
const COLUMNS = [
  'id', 'client_uuid', 'group_id', 'amount', 'discount', 'fund', 'notes', 'note', 'internal_note', 'is_cancelled', 'is_deleted', 'created_at',
  'reversed_sale', 'reversed_payment', 'reversed_expense', 'reversed_return', 'reversed_purchase', 'is_pending_sync', 'local_pending', 'sync_status',
  'created_by', 'created_by_name', 'serial', 'local_receipt_number', 'client', 'client_name', 'purchaser', 'sale_date', 'payment_type',
  'transaction_type', 'reference_number', 'payment_date', 'payment_method', 'category', 'category_name', 'description', 'expense_date',
  'return_number', 'total_amount', 'reason', 'return_date', 'refund_method', 'purchase_number', 'invoice_number', 'supplier', 'discount_amount',
  'purchase_date', 'supplier_name', 'source_fund', 'dest_fund',
];

/** The columns of the log's tables that exist on this device. */
export const COLUMNS_SQL = `SELECT m.name AS t, p.name AS c FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' AND m.name IN (${
  Object.keys(OPERATION_TABLES).map((t) => `'${t}'`).join(', ')})`;

/**
 * Every id and client uuid a queued job may name a listed document by: a
 * listed document with one of them keeps the job's own row out of the log,
 * whatever its date.
 */
export function jobNames(jobs: readonly OutboxJob[]): string[] {
  const out = new Set<string>();
  const add = (v: unknown) => { const t = text(v).trim(); if (t) out.add(t); };
  for (const job of jobs) {
    add(job.client_uuid);
    add(job.entity_id);
    if (job.id !== undefined) add(`q${job.id}`);
    const p = job.payload;
    if (!p || typeof p !== 'object') continue;
    for (const k of ['id', 'client_uuid', 'entity_id']) add(p[k]);
    const lines = job.type === 'payment_mixed' ? expandMixedClientPayment(p, job.id !== undefined ? `q${job.id}` : undefined)
      : job.type === MIXED_SUPPLIER_PAYMENT_JOB ? expandMixedSupplierPayment(p, job.id !== undefined ? `q${job.id}` : '') : [];
    for (const line of lines) { add(line['id']); add(line['client_uuid']); }
  }
  return [...out];
}

/** Offsets lie within 26 hours of each other, so a row's day in any zone is within two days of the date its text begins with. */
const MARGIN_DAYS = 2;
const ISO_DAY = '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*';

/**
 * What a table's documents give the summary, in SQL: the type the log
 * lists them as, the column their amount
 * is read from (the first present one that is not NULL), their direction
 * when it is not the type's, the column of their payment method or the
 * method all of them have, and the method a document without one has.
 */
const SUMMARY_SQL: Record<OperationTable, { type: string; amount: string[]; direction?: string; method: string | { fixed: string }; unset?: string }> = {
  sales: { type: 'sale', amount: ['amount'], method: 'payment_type', unset: 'cash' },
  client_payments: { type: 'payment', amount: ['amount'], direction: 'transaction_type', method: 'payment_method' },
  expenses: { type: 'expense', amount: ['amount'], method: { fixed: 'cash' } },
  sale_returns: { type: 'sale_return', amount: ['total_amount', 'amount'], method: 'refund_method' },
  purchases: { type: 'purchase', amount: ['amount'], method: 'payment_type' },
  purchase_returns: { type: 'purchase_return', amount: ['total_amount', 'amount'], method: { fixed: 'credit' } },
  supplier_payments: { type: 'supplier_payment', amount: ['amount'], method: 'payment_method' },
  fund_transfers: { type: 'transfer', amount: ['amount'], method: { fixed: 'transfer' } },
};

const REVERSALS = ['reversed_sale', 'reversed_payment', 'reversed_expense', 'reversed_return', 'reversed_purchase'];
/** Cancelled, or the reversal of another document. */
const offSql = (col: (c: string) => string) => `(${col('is_cancelled')} IN (1, '1') OR ${REVERSALS.map((c) => `COALESCE(CAST(${col(c)} AS TEXT), '') <> ''`).join(' OR ')})`;

/** A text without blanks or characters beyond printable ASCII reads the same trimmed and untrimmed. */
const bare = (c: string) => `(${c} IS NULL OR typeof(${c}) = 'integer' OR (typeof(${c}) = 'text' AND ${c} NOT GLOB '*[^!-~]*'))`;
/** A flag that reads as false however it was written. */
const unset = (c: string) => `(${c} IS NULL OR ${c} = 0 OR ${c} = '')`;
const DIGIT = '[0-9]';
const DAY_GLOB = `${DIGIT.repeat(4)}-[01]${DIGIT}-[0-3]${DIGIT}`;
const TIME_GLOB = `${DAY_GLOB}T[0-2]${DIGIT}:[0-5]${DIGIT}:[0-5]${DIGIT}`;
const ZONE_GLOBS = ['Z', `[+-][0-2]${DIGIT}:[0-5]${DIGIT}`];
/**
 * A date that every reader takes to the same instant and day: a valid day,
 * alone or with a time to the second or millisecond in UTC or at an offset
 * of 14 hours at most (SQL reads no larger one).
 */
const regularDate = (d: string) => `(typeof(${d}) = 'text' AND (${d} GLOB '${DAY_GLOB}' OR ${[TIME_GLOB, `${TIME_GLOB}.${DIGIT.repeat(3)}`]
  .flatMap((t) => ZONE_GLOBS.map((z) => `${d} GLOB '${t}${z}'`)).join(' OR ')}) AND substr(${d}, 1, 4) >= '1000' AND date(substr(${d}, 1, 10)) = substr(${d}, 1, 10)
  AND (length(${d}) = 10 OR substr(${d}, 12, 2) <= '23') AND (${d} GLOB '*Z' OR length(${d}) = 10 OR substr(${d}, -5, 2) <= '14'))`;
/**
 * An amount that reads to the same thousandths in SQL as on the page: an
 * integer or a number with at most three decimals, or such a number written
 * in plain ASCII digits, well inside the safe range; none reads as 0.
 */
const regularAmount = (a: string) => `(${a} IS NULL OR (typeof(${a}) IN ('integer', 'real') AND abs(${a}) < 1e12 AND abs(${a} * 1000 - round(${a} * 1000)) < 1e-6)
  OR (typeof(${a}) = 'text' AND length(${a}) <= 16 AND (${a} GLOB '${DIGIT}*' OR ${a} GLOB '-${DIGIT}*') AND substr(${a}, 2) NOT GLOB '*[^0-9.]*'
  AND ${a} NOT GLOB '*.*.*' AND ${a} NOT GLOB '*.' AND ${a} NOT GLOB '*.${DIGIT.repeat(4)}*'))`;

/** The day filters of the log as SQL may decide them: the chosen type, method and status, and the period's first and last days. */
export interface SqlFilters {
  type: string | null;
  method: string | null;
  status: string | null;
  from: string | null;
  to: string | null;
}

/**
 * The condition that a document the log lists is summed in SQL: the period
 * and every filter decide on it exactly as the page does (its day at least a
 * day inside the period in any zone, every field it is counted by written
 * in one way that SQL and the page read alike), no queued job names it, and
 * nothing marks it pending. The page builds the others itself. Null when
 * SQL sums none of the table's documents.
 */
function summedSql(table: OperationTable, present: ReadonlySet<string>, f: SqlFilters, names: readonly string[], first = 1): { where: string; params: unknown[] } | null {
  const kind = SUMMARY_SQL[table];
  const col = (c: string) => (present.has(c) ? `"${c}"` : 'NULL');
  const d = dateSql(table, present);
  if (!present.has('id') || !d) return null;
  const a = amountSql(table, present);
  const params: unknown[] = [];
  const bind = (v: unknown) => `?${first + params.push(v) - 1}`;
  const where = [
    `COALESCE(${col('is_deleted')}, 0) NOT IN (1, '1')`, regularDate(d), regularAmount(a), bare('"id"'), bare(col('client_uuid')), bare(col('created_by')),
    ...REVERSALS.map((c) => bare(col(c))), unset(col('is_pending_sync')), unset(col('local_pending')),
  ];
  if (names.length) {
    const n = bind(JSON.stringify(names));
    where.push(`CAST("id" AS TEXT) NOT IN (SELECT value FROM json_each(${n}))`, `COALESCE(CAST(${col('client_uuid')} AS TEXT), '') NOT IN (SELECT value FROM json_each(${n}))`);
  }
  if (f.from || f.to) {
    // A day one inside either end is inside the period in every zone, read as written or as the instant's.
    const from = bind(f.from ? addDays(f.from, 1) : '0000-00-00');
    const to = bind(f.to ? addDays(f.to, -1) : '9999-99-99');
    where.push(`substr(${d}, 1, 10) BETWEEN ${from} AND ${to}`, `date(${d}) BETWEEN ${from} AND ${to}`);
  }
  if (f.method) {
    const m = typeof kind.method === 'string' ? kind.method : null;
    if (m && present.has(m)) where.push(`typeof("${m}") IN ('null', 'integer', 'text')`);
    const unsetMethod = kind.unset ? `'${kind.unset}'` : 'NULL';
    const raw = m ? (present.has(m) ? `COALESCE(NULLIF(CAST("${m}" AS TEXT), ''), ${unsetMethod})` : unsetMethod) : `'${(kind.method as { fixed: string }).fixed}'`;
    where.push(f.method === 'bank' ? `${raw} IN ('bank', 'bank_transfer', 'card')` : `${raw} = ${bind(f.method)}`);
  }
  const off = offSql(col);
  if (f.status === 'active') where.push(`NOT ${off}`);
  if (f.status === 'cancelled') where.push(off);
  return { where: where.map((w) => `(${w})`).join(' AND '), params };
}

/** The date a table's documents are listed by, in SQL. */
function dateSql(table: OperationTable, present: ReadonlySet<string>): string | null {
  const dates = [OPERATION_TABLES[table], 'created_at'].filter((c, i, all) => present.has(c) && all.indexOf(c) === i).map((c) => `"${c}"`);
  return dates.length > 1 ? `COALESCE(${dates.join(', ')})` : dates[0] ?? null;
}

/** The amount a table's documents are counted by, in SQL. */
function amountSql(table: OperationTable, present: ReadonlySet<string>): string {
  const amounts = SUMMARY_SQL[table].amount.filter((c) => present.has(c)).map((c) => `"${c}"`);
  return amounts.length > 1 ? `COALESCE(${amounts.join(', ')})` : amounts[0] ?? 'NULL';
}

/**
 * The statement summing a table's documents that SQL decides on (see
 * `summedSql`), by direction, state and creator: one row per group, its
 * newest document (the one the log lists first) with `_count` documents and
 * `_total`, the thousandths of their amounts when they are active; `_at` is
 * the document's instant and `_pos` its place in the table.
 */
export function summedGroupsSql(table: OperationTable, present: ReadonlySet<string>, f: SqlFilters, names: readonly string[]): { sql: string; params: unknown[] } | null {
  const s = !f.type || f.type === SUMMARY_SQL[table].type ? summedSql(table, present, f, names) : null;
  if (!s) return null;
  const col = (c: string) => (present.has(c) ? `"${c}"` : 'NULL');
  const d = dateSql(table, present)!;
  const direction = SUMMARY_SQL[table].direction;
  const t = direction ? col(direction) : null;
  const receipt = t ? `(${t} IS NULL OR ${t} = '' OR ${t} = 0 OR ${t} = 'receipt')` : '1';
  const group = `${receipt}, ${offSql(col)}, NULLIF(CAST(${col('created_by')} AS TEXT), '')`;
  const columns = COLUMNS.filter((c) => present.has(c)).map((c) => `"${c}"`).join(', ');
  const sql = `SELECT ${columns}, "_count", "_total", "_at", "_pos" FROM (SELECT ${columns},
    COUNT(*) OVER g AS "_count", SUM(CAST(round(CAST(COALESCE(${amountSql(table, present)}, 0) AS REAL) * 1000) AS INTEGER)) OVER g AS "_total",
    CAST(round((julianday(${d}) - 2440587.5) * 86400000) AS INTEGER) AS "_at", rowid AS "_pos",
    ROW_NUMBER() OVER (PARTITION BY ${group} ORDER BY julianday(${d}) DESC, rowid) AS "_n"
    FROM "${table}" WHERE ${s.where} WINDOW g AS (PARTITION BY ${group})) WHERE "_n" = 1 ORDER BY "_at" DESC, "_pos"`;
  return { sql, params: s.params };
}

const LEADING_DAY = /^\d{4}-\d{2}-\d{2}/;

/**
 * The documents of a table that the filters' days may keep, as
 * `narrowReadSql` reads them from the mirror: those dated within two days of
 * the period (or with a date that does not begin with a day), and those a
 * queued job names (`names`, see `jobNames`).
 */
export function periodDocuments(table: OperationTable, rows: Row[], days: { from: string | null; to: string | null }, names: ReadonlySet<string>): Row[] {
  if (!days.from && !days.to) return rows;
  const from = days.from ? addDays(days.from, -MARGIN_DAYS) : '0000-00-00';
  const to = days.to ? addDays(days.to, MARGIN_DAYS) : '9999-99-99';
  const field = OPERATION_TABLES[table];
  return rows.filter((r) => {
    const d = r[field] ?? r['created_at'];
    if (typeof d !== 'string' || !LEADING_DAY.test(d)) return true;
    const day = d.slice(0, 10);
    if (day >= from && day <= to) return true;
    return names.size > 0 && (names.has(text(r['id'])) || names.has(idOf(r['id'])) || names.has(text(r['client_uuid'])) || names.has(idOf(r['client_uuid'])));
  });
}

/**
 * The statement reading one table's documents that the filters' days may
 * keep, in the order the mirror lists them, with only the columns the log
 * reads and `_pos`, the document's place in the table: the documents dated
 * within two days of the period (or with a date that does not begin with a
 * day), and those a queued job names; with `summed`, not those SQL sums
 * (`summedGroupsSql`). The log's own filters then decide on the rows exactly.
 */
export function narrowReadSql(table: OperationTable, present: ReadonlySet<string>, days: { from: string | null; to: string | null }, names: readonly string[], summed?: SqlFilters):
  { sql: string; params: unknown[] } | null {
  const columns = COLUMNS.filter((c) => present.has(c));
  // Under a type filter the other tables' documents are all left out.
  if (!columns.includes('id') || (summed?.type && summed.type !== SUMMARY_SQL[table].type)) return null;
  const dates = [OPERATION_TABLES[table], 'created_at'].filter((c, i, all) => present.has(c) && all.indexOf(c) === i).map((c) => `"${c}"`);
  const live = present.has('is_deleted') ? ` AND COALESCE("is_deleted", 0) NOT IN (1, '1')` : '';
  const params: unknown[] = [];
  let within = '';
  if ((days.from || days.to) && dates.length) {
    const d = dates.length > 1 ? `COALESCE(${dates.join(', ')})` : dates[0];
    params.push(days.from ? addDays(days.from, -MARGIN_DAYS) : '0000-00-00', days.to ? addDays(days.to, MARGIN_DAYS) : '9999-99-99');
    within = ` AND (${d} IS NULL OR ${d} NOT GLOB '${ISO_DAY}' OR substr(${d}, 1, 10) BETWEEN ?1 AND ?2`;
    if (names.length) {
      params.push(JSON.stringify(names));
      within += ` OR CAST("id" AS TEXT) IN (SELECT value FROM json_each(?3))`;
      if (present.has('client_uuid')) within += ` OR CAST("client_uuid" AS TEXT) IN (SELECT value FROM json_each(?3))`;
    }
    within += ')';
  }
  let rest = '';
  const s = summed && summedSql(table, present, summed, names, params.length + 1);
  if (s) {
    params.push(...s.params);
    rest = ` AND NOT COALESCE(${s.where}, 0)`;
  }
  return { sql: `SELECT ${columns.map((c) => `"${c}"`).join(', ')}, rowid AS "_pos" FROM "${table}" WHERE 1 = 1${live}${within}${rest} ORDER BY rowid`, params };
}

/**
 * The rows built on the page and the groups SQL summed, in the order the log
 * lists them: newest first, pending first among equal instants, then by
 * table and by place in it (a queued document before the mirror's).
 * `rows` are in that order already; `docs` are the documents they were built
 * from and `groupDocs` those the group rows `leads` were, with their counts.
 */
export function inLogOrder(rows: readonly OperationRow[], docs: Record<OperationTable, Row[]>, leads: readonly OperationRow[], groupDocs: Record<OperationTable, Row[]>): (OperationRow | RowGroup)[] {
  const tables = Object.keys(SUMMARY_SQL) as OperationTable[];
  const section = new Map(tables.map((t, i) => [SUMMARY_SQL[t].type, i]));
  const placeOf = new Map<string, number>();
  for (const t of tables) for (const d of docs[t] ?? []) placeOf.set(`${SUMMARY_SQL[t].type}|${idOf(d['id'])}`, Number(d['_pos']));
  const counted = new Map<string, Row>();
  for (const t of tables) for (const d of groupDocs[t] ?? []) counted.set(`${SUMMARY_SQL[t].type}|${idOf(d['id'])}`, d);
  type Keyed = { at: number; pending: number; section: number; place: number; item: OperationRow | RowGroup };
  const key = (r: OperationRow, item: OperationRow | RowGroup, place: number): Keyed =>
    ({ at: timestampOf(r.date), pending: Number(r.is_pending_sync), section: section.get(r.type) ?? tables.length, place, item });
  const before = (a: Keyed, b: Keyed) => b.at - a.at || b.pending - a.pending || a.section - b.section || a.place - b.place;
  const built = rows.map((r) => key(r, r, placeOf.get(`${r.type}|${r.id}`) ?? -1));
  const groups = leads.map((r) => {
    const d = counted.get(`${r.type}|${r.id}`)!;
    return key(r, { row: r, count: Number(d['_count']), total: Number(d['_total']) }, Number(d['_pos']));
  }).sort(before);
  const out: (OperationRow | RowGroup)[] = [];
  let i = 0;
  let j = 0;
  while (i < built.length || j < groups.length) {
    out.push(j >= groups.length || (i < built.length && before(built[i], groups[j]) <= 0) ? built[i++].item : groups[j++].item);
  }
  return out;
}
