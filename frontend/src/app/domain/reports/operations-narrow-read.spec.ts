import { HttpClient } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ProjectionSource } from '../../offline/projections/projection-source';
import { OutboxJob } from '../../offline/store/job-row';
import { SqliteInvoke, createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { OperationFilters, buildOperationRows, filterOperationRows, summarise } from './operations-list';
import { OperationsLogService } from './operations-log.service';

// The clock stands at 00:15 on 1 January 2027 in Asia/Hebron (22:15 UTC on 31 December 2026).
const NOW = Date.parse('2026-12-31T22:15:00Z');
const DB = 'sqlite:kesto_web_shop.db';

// Every way a field the summary counts by may be written, crossed over the documents of each table.
const AMOUNTS: unknown[] = ['10.10', '5.005', 7, 7.5, 1.0005, 1.005, '1.0005', '1,234.5', '١٢', '', null, ' 5 ', '-3', 1e13, '0007.50', '12.', '.5', '1e3', 0.1 + 0.2];
const DATES: unknown[] = [
  '2026-12-31T22:10:00Z', '2026-12-31T21:59:59.999Z', '2026-12-31T23:30:00+02:00', '2026-12-30T10:00:00+02:00', '2026-12-29', '2026-12-24T22:00:00Z',
  '2026-12-20T10:00:00-10:00', '2026-12-30 10:00:00', '2026-02-31T10:00:00Z', '2026-12-28T10:00:00.123456Z', 'غير مقروء', null, 20261230, '2026-12-27T10:00Z',
  '2026-12-27T10:00:00+25:00', '2025-06-01T10:00:00Z', '2026-12-26T10:00:00Z', '2026-12-26T10:00:00Z', '2026-12-27T23:30:00-23:00', '2026-12-27T10:00:00+20:00',
  '2026-12-29T10:00:00+14:00',
];
const CREATORS: unknown[] = [null, '3', 4, ' 5', 3.0, '', 'ليلى', '6'];
const NAMES: unknown[] = [null, 'سامي', 7, ''];
const FLAGS: unknown[] = [null, 0, 1, '1', '0', '', 'true', 0.0];
const METHODS: unknown[] = ['cash', 'credit', 'card', 'bank', 'bank_transfer', null, '', 5, 2.5, 'clearing'];
const TRANSACTIONS: unknown[] = [null, 'receipt', 'disbursement', 0, '0', ''];

const TABLES: Record<string, { date: string; method?: string; amount: string[]; extra?: string[] }> = {
  sales: { date: 'sale_date', method: 'payment_type', amount: ['amount'], extra: ['reversed_sale'] },
  client_payments: { date: 'payment_date', method: 'payment_method', amount: ['amount'], extra: ['transaction_type', 'reversed_payment'] },
  expenses: { date: 'expense_date', amount: ['amount'], extra: ['reversed_expense'] },
  sale_returns: { date: 'return_date', method: 'refund_method', amount: ['total_amount', 'amount'], extra: ['reversed_return'] },
  purchases: { date: 'purchase_date', method: 'payment_type', amount: ['amount'], extra: ['reversed_purchase'] },
  purchase_returns: { date: 'return_date', amount: ['total_amount', 'amount'] },
  supplier_payments: { date: 'payment_date', method: 'payment_method', amount: ['amount'] },
  fund_transfers: { date: 'created_at', amount: ['amount'] },
};

/** The i-th document of a table, each field taking its forms in turn at a pace of its own. */
function documentOf(table: string, i: number): Record<string, unknown> {
  const t = TABLES[table];
  const pick = <T>(list: T[], k: number) => list[Math.floor(i / k) % list.length];
  const row: Record<string, unknown> = {
    id: i % 23 === 5 ? ` ${i}` : i % 31 === 7 ? i : String(i), client_uuid: i % 4 ? null : `u-${i}`,
    [t.date]: pick(DATES, 1), created_at: i % 5 ? null : '2026-12-30T08:00:00Z', created_by: pick(CREATORS, 2), created_by_name: pick(NAMES, 3),
    is_cancelled: pick(FLAGS, 5), is_pending_sync: i % 11 === 3 ? pick(FLAGS, 1) : null, local_pending: i % 13 === 4 ? 1 : null, is_deleted: i % 17 === 9 ? 1 : null,
  };
  t.amount.forEach((c, k) => { row[c] = k === 0 && i % 3 === 0 ? null : pick(AMOUNTS, k + 1); });
  if (t.method) row[t.method] = pick(METHODS, 2);
  for (const c of t.extra ?? []) row[c] = c === 'transaction_type' ? pick(TRANSACTIONS, 1) : i % 19 === 2 ? '1' : i % 29 === 3 ? ' ' : null;
  return row;
}

/**
 * Documents that meet at edges: a receipt written 0 and a disbursement of one
 * creator; days whose zone day lies past the period's end or before its
 * start although their text does not; four documents of one instant, the
 * one built on the page listed between two summed in SQL.
 */
const EDGES: Record<string, Record<string, unknown>[]> = {
  client_payments: [
    { id: 'p1', payment_date: '2026-12-27T10:00:00Z', amount: '4', transaction_type: 0, created_by: '9' },
    { id: 'p2', payment_date: '2026-12-27T09:00:00Z', amount: '6', transaction_type: 'disbursement', created_by: '9' },
  ],
  sales: [
    { id: 'e1', sale_date: '2026-12-28T22:30:00Z', amount: 3, created_by: '9' },
    { id: 'e2', sale_date: '2026-12-26T00:30:00+03:00', amount: 4 },
    { id: 'e4', sale_date: '2026-12-27T00:30:00+14:00', amount: 8 },
    { id: 't1', sale_date: '2026-12-27T12:00:00Z', amount: 1, created_by: '21', created_by_name: 'أمل' },
    { id: 't4', sale_date: '2026-12-27T12:00:00Z', amount: '1,5', created_by: '24', created_by_name: 'دينا' },
    { id: 't2', sale_date: '2026-12-27T12:00:00Z', amount: 2, created_by: '22', created_by_name: 'باسل' },
    { id: 't5', sale_date: '2026-12-27T12:00:00Z', amount: 2, created_by: '21', created_by_name: 'أمل الثانية' },
    { id: 's-space', sale_date: '2026-12-27 12:00:00', amount: 1 },
    { id: 's-pending', sale_date: '2026-12-27T11:00:00Z', amount: 1, is_pending_sync: 1 },
    { id: 's-half', sale_date: '2026-12-27T11:00:00Z', amount: 1.0005 },
    { id: 's-offset', sale_date: '2026-12-27T10:00:00+20:00', amount: 1 },
    { id: ' s-blank', sale_date: '2026-12-27T11:00:00Z', amount: 1 },
    { id: 's-large', sale_date: '2026-12-27T11:00:00Z', amount: 1e13 },
  ],
  expenses: [{ id: 't3', expense_date: '2026-12-27T12:00:00Z', amount: 5, created_by: '23' }],
};

/** Queued work over the documents: a new sale, a cancel of a listed one, a job naming another by its uuid, a mixed payment. */
const JOBS: OutboxJob[] = [
  { id: 1, type: 'sale', status: 'pending', created_at: NOW - 60_000, payload: { client_uuid: 'new-1', sale_date: '2026-12-31T22:10:00Z', amount: 30, payment_type: 'cash', created_by: '3' } },
  { id: 2, type: 'sale_cancel', status: 'pending', created_at: NOW - 40_000, entity_id: '2', payload: {} },
  { id: 3, type: 'sale', status: 'failed', created_at: NOW - 50_000, payload: { client_uuid: 'u-8', sale_date: '2026-12-31T22:00:00Z', amount: 99 } },
  { id: 4, type: 'payment_mixed', status: 'pending', created_at: NOW - 30_000, client_uuid: 'mix-1',
    payload: { client: '7', payment_date: '2026-12-31T20:00:00Z', payments: [{ amount: 5, payment_method: 'cash' }, { amount: 6, payment_method: 'card' }] } },
  { id: 5, type: 'expense_cancel', status: 'pending', created_at: NOW - 20_000, entity_id: '12', payload: {} },
];

let invoke: SqliteInvoke;

beforeAll(async () => {
  invoke = await createSqliteInvoke();
  const db = invoke.database(DB);
  for (const table of Object.keys(TABLES)) {
    const rows = [...Array.from({ length: 160 }, (_, i) => documentOf(table, i)), ...(EDGES[table] ?? [])];
    const columns = [...new Set(rows.flatMap((r) => Object.keys(r)))];
    db.run(`CREATE TABLE "${table}" (id TEXT PRIMARY KEY, ${columns.filter((c) => c !== 'id').map((c) => `"${c}"`).join(', ')})`);
    // Untyped columns keep what they are given; the id column takes texts.
    for (const r of rows) db.run(`INSERT INTO "${table}" (${columns.map((c) => `"${c}"`).join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`, columns.map((c) => (r[c] ?? null) as never));
  }
});

function setup(native: boolean, zone: string | undefined) {
  const all = (name: string) => (Object.keys(TABLES).includes(name) ? invoke.rows(DB, `SELECT * FROM "${name}"`).filter((r) => r['is_deleted'] !== 1) : []);
  const dbQuery = vi.fn(async (_db: string, sql: string, params: unknown[] = []) => invoke.rows(DB, sql, params));
  const src = {
    native: () => (native ? { dbQuery } : null),
    nativeDbName: async () => DB,
    tables: vi.fn(async (names: readonly string[]) => Object.fromEntries(names.map((n) => [n, all(n)]))),
    jobs: async () => JOBS,
    cached: async () => [],
  };
  TestBed.configureTestingModule({
    providers: [
      { provide: HttpClient, useValue: {} },
      { provide: ReachabilityService, useValue: { isOnline: signal(false) } },
      { provide: StoreSettingsService, useValue: { regionalSettings: () => ({ timezone: zone }) } },
      { provide: AuthService, useValue: { currentUser: () => ({ id: 3, full_name: 'ليلى', username: 'layla' }) } },
      { provide: ProjectionSource, useValue: src },
    ],
  });
  return { log: TestBed.inject(OperationsLogService), src, dbQuery };
}

/** The summary of every document's row, none left out before the filters. */
function reference(f: OperationFilters, zone: string | undefined): ReturnType<typeof summarise> {
  const all = (name: string) => invoke.rows(DB, `SELECT * FROM "${name}"`).filter((r) => r['is_deleted'] !== 1);
  const rows = buildOperationRows({
    sales: all('sales'), clientPayments: all('client_payments'), expenses: all('expenses'), saleReturns: all('sale_returns'), purchases: all('purchases'),
    purchaseReturns: all('purchase_returns'), supplierPayments: all('supplier_payments'), fundTransfers: all('fund_transfers'),
    clients: [], suppliers: [], funds: [], categories: [], jobs: JOBS, user: { id: '3', name: 'ليلى' },
  });
  return summarise(filterOperationRows(rows, f, todayIn(zone as string, NOW), zone));
}

const FILTERS: OperationFilters[] = [
  {}, { date_range: 'all' }, { date_range: 'today' }, { date_range: 'week' }, { date_range: 'month' },
  { date_from: '2026-12-26', date_to: '2026-12-30' }, { date_from: '2026-12-29' }, { date_to: '2026-12-28' }, { date_from: '2026-12-26', date_to: '2026-12-28' },
  { date_range: 'month', status: 'active' }, { status: 'cancelled' }, { date_range: 'week', type: 'payment' }, { type: 'sale_return' },
  { method: 'bank' }, { date_range: 'month', method: 'cash' }, { method: 'credit', status: 'active' }, { method: '5' }, { method: 'transfer' },
];

describe('the log built from the documents its period may keep', () => {
  afterEach(() => {
    TestBed.resetTestingModule();
    vi.useRealTimers();
  });

  it.each(FILTERS)('sums as every row does for %j, from the mirror read narrowly and from the page\'s copy', async (f) => {
    vi.useFakeTimers({ toFake: ['Date'], now: NOW });
    const expected = reference(f, 'Asia/Hebron');
    for (const native of [false, true]) {
      const { log } = setup(native, 'Asia/Hebron');
      expect(await log.getSummary(f), native ? 'mirror' : 'page').toEqual(expected);
      TestBed.resetTestingModule();
    }
  });

  // A zone twelve hours behind UTC, one fourteen ahead, and none (days as written).
  it.each([['Etc/GMT+12'], ['Pacific/Kiritimati'], [undefined]])('does so in the zone %s too', async (zone) => {
    vi.useFakeTimers({ toFake: ['Date'], now: NOW });
    for (const f of [{ date_from: '2026-12-26', date_to: '2026-12-30' }, { date_range: 'week' }, { date_range: 'today' }]) {
      const expected = reference(f, zone);
      for (const native of [false, true]) {
        const { log } = setup(native, zone);
        expect(await log.getSummary(f), `${JSON.stringify(f)} ${native ? 'mirror' : 'page'}`).toEqual(expected);
        TestBed.resetTestingModule();
      }
    }
  });
});
