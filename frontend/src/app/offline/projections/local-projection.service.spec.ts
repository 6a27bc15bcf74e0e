import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it, vi } from 'vitest';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OutboxJob } from '../store/job-row';
import { LocalProjectionService } from './local-projection.service';
import { ProjectionSource } from './projection-source';

type Row = Record<string, unknown>;

function service(o: { bootstrapped?: boolean; loadedEarlier?: boolean; tables?: Record<string, Row[]>; cached?: Record<string, Row[]>; jobs?: OutboxJob[]; native?: Record<string, unknown> | null }) {
  // `loadedEarlier`: a mirror an earlier run loaded, known as loaded only once it is opened.
  let open = o.bootstrapped ?? false;
  const src = {
    bootstrapped: () => open,
    ready: async () => (open ||= o.loadedEarlier ?? false),
    asOf: () => '2026-03-05T10:00:00.000Z',
    lastSync: () => null,
    native: () => o.native ?? null,
    nativeDbName: async () => 'sqlite:kesto_web_test.db',
    table: async (n: string) => o.tables?.[n] ?? [],
    tables: async (names: string[]) => Object.fromEntries(names.map((n) => [n, o.tables?.[n] ?? []])),
    cached: async (n: string) => o.cached?.[n] ?? [],
    jobs: async () => o.jobs ?? [],
  };
  const settings = { regionalSettings: signal({ timezone: 'Asia/Hebron', currency_code: 'JOD' }), shopDecimals: signal(3) };
  TestBed.configureTestingModule({ providers: [{ provide: ProjectionSource, useValue: src }, { provide: StoreSettingsService, useValue: settings }] });
  return TestBed.inject(LocalProjectionService);
}

const receipt: OutboxJob = { id: 4, type: 'payment', status: 'failed', created_at: 1, payload: { client: 9, amount: '1.125', transaction_type: 'receipt', payment_method: 'cash' } };

describe('local projection service', () => {
  it('projects nothing on a device never synced with an empty queue', async () => {
    const s = service({});
    expect(await s.canProjectLocally()).toBe(false);
    expect(await s.buildClientStatement(9)).toBeNull();
  });

  it('a failing native command falls back to the builders; a cached record already holds its pending creates', async () => {
    const failing = { localClientStatement: vi.fn(async () => { throw new Error('no such table'); }) };
    const s = service({ native: failing, jobs: [receipt], cached: { clients: [{ id: 9, name: 'سامر', balance: '10.000' }] } });
    const got = await s.buildClientStatement(9);
    expect(failing.localClientStatement).toHaveBeenCalled();
    // The cached balance (10.000) already holds the failed receipt of 1.125: it is not taken again; the shop's 3 decimals stay.
    expect(got?.record).toMatchObject({ client_name: 'سامر', balance: '10.000' });
    expect(got?.asOf).toBe('2026-03-05T10:00:00.000Z');
    expect((got?.statement['transactions'] as Row[]).map((t) => t['amount'])).toEqual([1.125]);
  });

  it('a mirror row is the base, and a pending receipt moves it', async () => {
    const s = service({ bootstrapped: true, jobs: [receipt], tables: { clients: [{ id: 9, client_name: 'سامر', balance: '10.000' }] } });
    expect((await s.buildClientStatement(9))?.record?.['balance']).toBe('8.875');
  });

  it('right after start-up, a mirror loaded by an earlier run is opened and answers before any saved copy', async () => {
    const native = { localDashboardSummary: vi.fn(async () => ({ sales: { total: '7.00' } })), localClientStatement: vi.fn(async () => ({ client_name: 'سامر', current_balance: '2.000', transactions: [] })) };
    const s = service({ loadedEarlier: true, native });
    expect(await s.canProjectLocally()).toBe(true);
    expect((await s.buildClientStatement(9))?.record?.['balance']).toBe('2.000');
    expect((await s.buildDashboardSummary(null, null)).data).toEqual({ sales: { total: '7.00' } });
  });

  it('uses the native answer when there is one, and the shop\'s today for the dashboard', async () => {
    const native = { localDashboardSummary: vi.fn(async () => ({ sales: { total: '5.00' } })) };
    vi.useFakeTimers({ now: Date.parse('2026-03-05T22:30:00Z') });
    try {
      const s = service({ bootstrapped: true, native });
      const d = await s.buildDashboardSummary('2026-03-06', '2026-03-06');
      expect(d.data).toEqual({ sales: { total: '5.00' } });
      expect(native.localDashboardSummary).toHaveBeenCalledWith('sqlite:kesto_web_test.db', expect.objectContaining({ todayIso: '2026-03-06', baseIncludesPendingCreates: false }));
    } finally {
      vi.useRealTimers();
    }
  });
});
