import { Row, addDays, idOf, text } from '../../offline/projections/projection-rows';
import { expandMixedClientPayment, expandMixedSupplierPayment } from '../../offline/effects/pending-documents';
import { MIXED_SUPPLIER_PAYMENT_JOB } from '../../offline/effects/pending-overlays';
import { OutboxJob } from '../../offline/store/job-row';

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
 * reads: the documents dated within two days of the period (or with a date
 * that does not begin with a day), and those a queued job names. The log's
 * own filters then decide on the rows exactly.
 */
export function narrowReadSql(table: OperationTable, present: ReadonlySet<string>, days: { from: string | null; to: string | null }, names: readonly string[]):
  { sql: string; params: unknown[] } | null {
  const columns = COLUMNS.filter((c) => present.has(c));
  if (!columns.includes('id')) return null;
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
  return { sql: `SELECT ${columns.map((c) => `"${c}"`).join(', ')} FROM "${table}" WHERE 1 = 1${live}${within} ORDER BY rowid`, params };
}
