import { HttpClient } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ProjectionSource } from '../../offline/projections/projection-source';
import { OperationsLogService } from './operations-log.service';

// 22:15 UTC on 31 December: 00:15 on 1 January in Hebron, so the documents of an hour before
// are of the shop's previous day, month and year, still inside the last seven days.
const NOW = Date.parse('2026-12-31T22:15:00Z');
const when = new Date(NOW - 3_600_000).toISOString();
const mirror: Record<string, Record<string, unknown>[]> = {
  sales: [{ id: 1, client: 1, sale_date: when, amount: '10.10', payment_type: 'cash' }, { id: 2, client: 1, sale_date: when, amount: '5.00', payment_type: 'credit' }],
  client_payments: [{ id: 3, client: 1, payment_date: when, amount: '2.25', transaction_type: 'receipt', payment_method: 'cash' }],
  clients: [{ id: 1, client_name: 'سناء' }],
};

function setup() {
  const tables = vi.fn(async (names: readonly string[]) => Object.fromEntries(names.map((n) => [n, mirror[n] ?? []])));
  TestBed.configureTestingModule({
    providers: [
      { provide: HttpClient, useValue: {} },
      { provide: ReachabilityService, useValue: { isOnline: signal(false) } },
      { provide: StoreSettingsService, useValue: { regionalSettings: () => ({ timezone: 'Asia/Hebron' }) } },
      { provide: AuthService, useValue: { currentUser: () => null } },
      { provide: ProjectionSource, useValue: { native: () => null, tables, jobs: async () => [], cached: async () => [] } },
    ],
  });
  return { log: TestBed.inject(OperationsLogService), tables };
}

describe('OperationsLogService on the device', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['Date'], now: NOW }));
  afterEach(() => {
    TestBed.resetTestingModule();
    vi.useRealTimers();
  });

  it('builds the rows once for a page and its summary asked together, and anew for the next load or other filters', async () => {
    const { log, tables } = setup();
    const f = { page: 1, page_size: 30, date_range: 'week', type: 'all' };
    const [page, summary] = await Promise.all([log.getOperations(f), log.getSummary(f)]);
    expect(tables).toHaveBeenCalledTimes(1);
    expect(page.results.map((r) => r.id)).toHaveLength(3);
    expect(page.is_offline).toBe(true);
    expect([summary.count, summary.in]).toEqual([3, 17.35]);

    await log.getSummary(f);
    expect(tables).toHaveBeenCalledTimes(2);
    const [sales] = await Promise.all([log.getOperations({ ...f, type: 'sale' }), log.getSummary(f)]);
    expect(tables).toHaveBeenCalledTimes(4);
    expect(sales.count).toBe(2);
  });
});
