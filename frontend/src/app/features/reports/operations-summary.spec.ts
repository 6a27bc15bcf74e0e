import { HttpClient } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Database } from 'sql.js';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ProjectionSource } from '../../offline/projections/projection-source';
import { OutboxJob } from '../../offline/store/job-row';
import { createSqliteInvoke } from '../../../testing/sqlite-invoke';
import { OperationFilters, summarise } from '../../domain/reports/operations-list';
import { OperationsLogService } from '../../domain/reports/operations-log.service';

// The clock stands at 00:15 on 1 January 2027 in Asia/Hebron (22:15 UTC on 31 December 2026).
const NOW = Date.parse('2026-12-31T22:15:00Z');
const DB = 'sqlite:kesto_web_shop.db';

/** A small shop whose dates sit on the period's edges, in several offsets and shapes. */
const TABLES: Record<string, Record<string, unknown>[]> = {
  sales: [
    { id: '1', client: '7', sale_date: '2026-12-31T22:10:00Z', amount: '10.10', payment_type: 'cash', created_by: '3', created_by_name: 'ليلى' },
    { id: '2', client: '7', sale_date: '2026-12-31T21:59:59.999Z', amount: '5.005', payment_type: 'credit', is_cancelled: 1, created_by: '4' },
    { id: '3', sale_date: '2026-12-24T22:00:00Z', amount: 7, payment_type: 'card', created_by: '3' },
    { id: '4', sale_date: '2026-12-24T21:59:00Z', amount: 8, payment_type: 'bank' },
    { id: '5', sale_date: '2026-12-24', amount: 9, created_by: '5', created_by_name: 'سامي' },
    { id: '6', sale_date: '2026-12-23T23:30:00-10:00', amount: 11 },
    { id: '7', sale_date: 'غير مقروء', amount: 12 },
    { id: '8', sale_date: null, created_at: '2026-12-30 10:00:00', amount: 13, client_uuid: 'u-8' },
    { id: '9', sale_date: '2026-12-30T10:00:00+02:00', amount: 14, is_deleted: 1 },
    { id: '10', sale_date: '2026-11-01T10:00:00+02:00', amount: 15, client_uuid: 'u-10' },
    { id: '11', sale_date: '2026-12-30T10:00:00+02:00', amount: -3, reversed_sale: '1', created_by: '4', created_by_name: 'رامي' },
    { id: '12', sale_date: '2025-12-31T10:00:00+02:00', amount: '1.234' },
  ],
  client_payments: [
    { id: '20', client: '7', payment_date: '2026-12-30T09:00:00+02:00', amount: '2.25', transaction_type: 'disbursement', payment_method: 'cash', created_by: '5' },
    { id: '21', client: '7', payment_date: '2026-12-31T08:00:00+02:00', amount: '4.75', transaction_type: 'receipt', payment_method: 'bank_transfer' },
    { id: '22', client: '7', payment_date: '2026-12-01T08:00:00+02:00', amount: 40 },
  ],
  expenses: [{ id: '30', expense_date: '2026-12-31T09:00:00+02:00', amount: 6, fund: '1', category: '2', description: 'كهرباء' }],
  sale_returns: [{ id: '40', client: '7', return_date: '2026-12-30T12:00:00+02:00', total_amount: '3.5', refund_method: 'cash' }],
  purchases: [{ id: '50', supplier: '9', purchase_date: '2026-12-29T12:00:00+02:00', amount: 100, discount_amount: 2, payment_type: 'credit' }],
  purchase_returns: [{ id: '60', supplier: '9', return_date: '2026-12-29T13:00:00+02:00', amount: 9, total_amount: null }],
  supplier_payments: [{ id: '70', supplier: '9', payment_date: '2026-12-28T13:00:00+02:00', amount: 50, payment_method: 'cash' }],
  fund_transfers: [{ id: '80', source_fund: '1', dest_fund: '2', created_at: '2026-12-31T10:00:00+02:00', amount: 20 }],
  clients: [{ id: '7', client_name: 'سناء' }],
  suppliers: [{ id: '9', supplier_name: 'مورد الألبان' }],
  funds: [{ id: '1', fund_name: 'الصندوق' }, { id: '2', fund_name: 'البنك' }],
  expense_categories: [{ id: '2', name: 'فواتير' }],
};

/** Queued work over it: a new sale, one naming a listed sale outside the period, a cancel, a mixed payment. */
const JOBS: OutboxJob[] = [
  { id: 1, type: 'sale', status: 'pending', created_at: NOW - 60_000, payload: { client_uuid: 'new-1', sale_date: '2026-12-31T22:14:00Z', amount: 30, payment_type: 'cash' } },
  { id: 2, type: 'sale', status: 'failed', created_at: NOW - 50_000, payload: { client_uuid: 'u-10', sale_date: '2026-12-31T22:00:00Z', amount: 99 } },
  { id: 3, type: 'sale_cancel', status: 'pending', created_at: NOW - 40_000, entity_id: '3', payload: {} },
  { id: 4, type: 'payment_mixed', status: 'pending', created_at: NOW - 30_000, client_uuid: 'mix-1',
    payload: { client: '7', payment_date: '2026-12-31T20:00:00Z', payments: [{ amount: 5, payment_method: 'cash' }, { amount: 6, payment_method: 'card' }] } },
];

let db: Database;
let invoke: Awaited<ReturnType<typeof createSqliteInvoke>>;

beforeAll(async () => {
  invoke = await createSqliteInvoke();
  db = invoke.database(DB);
  for (const [table, rows] of Object.entries(TABLES)) {
    const columns = [...new Set(rows.flatMap((r) => Object.keys(r)))];
    db.run(`CREATE TABLE "${table}" (id TEXT PRIMARY KEY, ${columns.filter((c) => c !== 'id' && c !== 'is_deleted').map((c) => `"${c}"`).join(', ')}, is_deleted)`);
    for (const r of rows) db.run(`INSERT INTO "${table}" (${columns.map((c) => `"${c}"`).join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`, columns.map((c) => (r[c] ?? null) as never));
  }
});

function setup(native: boolean) {
  const all = (name: string) => invoke.rows(DB, `SELECT * FROM "${name}"`).filter((r) => r['is_deleted'] !== 1);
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
      { provide: StoreSettingsService, useValue: { regionalSettings: () => ({ timezone: 'Asia/Hebron' }) } },
      { provide: AuthService, useValue: { currentUser: () => ({ id: 3, full_name: 'ليلى', username: 'layla' }) } },
      { provide: ProjectionSource, useValue: src },
    ],
  });
  return { log: TestBed.inject(OperationsLogService), src, dbQuery };
}

const FILTERS: OperationFilters[] = [
  { date_range: 'week' }, { date_range: 'today' }, { date_range: 'month' }, { date_range: 'all' }, {},
  { date_range: 'all', date_from: '2026-12-24', date_to: '2026-12-24' }, { date_range: 'all', date_from: '2026-12-31' }, { date_range: 'all', date_to: '2026-12-30' },
  { date_range: 'week', status: 'active' }, { date_range: 'week', status: 'cancelled' }, { date_range: 'month', type: 'payment' },
  { date_range: 'month', method: 'bank' }, { date_range: 'week', search: 'سناء' }, { date_range: 'all', search: 'كهرباء' },
];

describe('the device-built summary beside the native feed', () => {
  afterEach(() => {
    TestBed.resetTestingModule();
    vi.useRealTimers();
  });

  it.each(FILTERS)('equals the summary of every row for %j', async (f) => {
    vi.useFakeTimers({ toFake: ['Date'], now: NOW });
    const every = setup(false);
    const expected = summarise(await every.log.scriptRows(f));
    TestBed.resetTestingModule();
    const narrow = setup(true);
    const summary = await narrow.log.getSummary({ ...f, page: 1, page_size: 30 });
    expect(summary).toEqual(expected);
    expect(narrow.dbQuery).toHaveBeenCalled();
    expect(narrow.src.tables).toHaveBeenCalledTimes(f.search ? 1 : 0);
  });

  it('hands over only the documents the period may keep and those a queued job names', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: NOW });
    const { log, dbQuery } = setup(true);
    const summary = await log.getSummary({ date_range: 'today' });
    const shipped = (await Promise.all(dbQuery.mock.results.slice(1).map((r) => r.value as Promise<Record<string, unknown>[]>))).flat().map((r) => r['id']);
    expect(shipped).toContain('10');
    expect(shipped).not.toContain('12');
    expect(shipped).not.toContain('22');
    expect(summary.count).toBeGreaterThan(0);
  });
});
