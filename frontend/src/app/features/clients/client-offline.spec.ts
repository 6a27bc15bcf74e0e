import { HttpClient } from '@angular/common/http';
import { TestBed } from '@angular/core/testing';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { NEVER, Subject } from 'rxjs';
import { afterEach, describe, expect, it } from 'vitest';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { LocalProjectionService } from '../../offline/projections/local-projection.service';
import { WebOfflineDatabase } from '../../offline/store/web-offline-database';
import { TillClients, withDeviceClients } from '../../domain/clients/till-clients';
import { DEFAULT_PARTY_FILTER } from '../../domain/parties/party-filter';
import { PartyStore } from '../../domain/parties/party-store';
import { ClientService, clientDocument } from '../../domain/clients/client.service';

/** The client service with the server out of reach, over a browser database. */
function offlineClients(db: WebOfflineDatabase): ClientService {
  const data = {
    db, read: (_server: unknown, device: () => Promise<unknown>) => device(), mirror: async () => [], local: (t: string) => db.table(t).toArray(),
    jobs: async () => [], decimals: () => 2, deviceChanged$: NEVER,
  };
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      { provide: PartyStore, useValue: data }, { provide: OfflineWriteService, useValue: {} }, { provide: NativeSearchService, useValue: {} },
      { provide: LOCAL_STORE, useValue: memoryStore() },
    ],
  });
  return TestBed.inject(ClientService);
}

describe('clients read from the device', () => {
  let db: WebOfflineDatabase;
  afterEach(async () => db?.close());

  it('finds a kept server client by the text id an address gives, and a client made here by its own id', async () => {
    db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    const service = offlineClients(db);
    await db.table('clients').bulkPut([clientDocument({ id: 105, client_name: 'رامي الشوا' }), clientDocument({ id: 'b7e1-local', client_name: 'نادر' })]);
    for (const [id, name] of [['105', 'رامي الشوا'], ['b7e1-local', 'نادر']]) {
      expect((await service.getClient(id))['client_name']).toBe(name);
    }
    await expect(service.getClient('106')).rejects.toThrow('Client not found locally');
  });
});

describe('the directory built on the device', () => {
  it('is read from the device once for a run of keystrokes, and anew after a change notice', async () => {
    let mirror = [{ id: 1, client_name: 'رامي', phone: '0599', balance: '10.00' }, { id: 2, client_name: 'رنا', phone: '0598', balance: '-5.00' }];
    let reads = 0;
    const changed = new Subject<void>();
    const data = {
      db: { tenantKey: 'shop' }, read: (_server: unknown, device: () => Promise<unknown>) => device(), local: async () => [], jobs: async () => [],
      mirror: async () => { reads += 1; return mirror; }, decimals: () => 2, deviceChanged$: changed,
    };
    TestBed.resetTestingModule();
    TestBed.configureTestingModule({
      providers: [
        { provide: PartyStore, useValue: data }, { provide: OfflineWriteService, useValue: {} }, { provide: NativeSearchService, useValue: {} },
        { provide: LOCAL_STORE, useValue: memoryStore() },
      ],
    });
    const service = TestBed.inject(ClientService);
    const keystroke = async (q: string) => {
      const filter = { ...DEFAULT_PARTY_FILTER, q };
      const [page, summary] = await Promise.all([service.getClientsPage(filter), service.getFilterSummary(filter)]);
      return [page.results.map((r) => r['id']), summary.count, summary.total_debt, summary.total_credit];
    };
    expect(await keystroke('ر')).toEqual([[1, 2], 2, '10.00', '5.00']);
    expect(await keystroke('رن')).toEqual([[2], 1, '0.00', '5.00']);
    expect(reads).toBe(1);
    mirror = [...mirror, { id: 3, client_name: 'رنين', phone: '', balance: '7.50' }];
    changed.next();
    expect(await keystroke('رن')).toEqual([[3, 2], 2, '7.50', '5.00']);
    expect(reads).toBe(2);
  });
});

describe('the client statement without the server', () => {
  const server = { client_id: 7, current_balance: '25.00', transactions: [{ id: 's1', type: 'sale', amount: '25.00', balance_after: '25.00' }] };
  const built = { client_id: 7, current_balance: '10.00', transactions: [{ id: 'p1', type: 'payment', amount: '15.00', balance_after: '10.00', is_pending_sync: true }, ...server.transactions] };

  /** A statement read once online (so a copy is kept), then read again with the server away and the device's projection as given. */
  async function readOffline(projected: () => Promise<unknown>, currency?: string) {
    let online = true;
    const data = {
      read: (fromServer: () => Promise<unknown>, fromDevice: () => Promise<unknown>) => (online ? fromServer() : fromDevice()),
      get: async () => server, jobs: async () => [], db: { table: () => ({ get: async () => undefined }) }, deviceChanged$: NEVER,
    };
    TestBed.resetTestingModule();
    TestBed.configureTestingModule({
      providers: [
        { provide: PartyStore, useValue: data }, { provide: OfflineWriteService, useValue: {} }, { provide: NativeSearchService, useValue: {} },
        { provide: LocalProjectionService, useValue: { buildClientStatement: projected } }, { provide: LOCAL_STORE, useValue: memoryStore() },
      ],
    });
    const service = TestBed.inject(ClientService);
    expect((await service.getClientStatement('7', 'reset', currency)).source).toBe('server');
    online = false;
    return service.getClientStatement('7', 'reset', currency);
  }

  it.each([
    ['the device builds it, with the queued receipt the kept copy lacks', async () => ({ record: null, statement: built, asOf: '2026-12-01T08:00:00Z' }), undefined, 'device', '10.00'],
    ['the device has nothing to build from', async () => null, undefined, 'snapshot', '25.00'],
    ['the device fails to build it', async () => { throw new Error('mirror closed'); }, undefined, 'snapshot', '25.00'],
    ['a currency the device does not build', async () => ({ record: null, statement: built, asOf: '' }), 'usd', 'snapshot', '25.00'],
  ])('%s', async (_, projected, currency, source, balance) => {
    const read = await readOffline(projected, currency);
    expect([read.source, read.statement?.['current_balance']]).toEqual([source, balance]);
  });
});

describe("the till's client list offline", () => {
  const kept = [{ id: 2, name: 'سارة النابلسي', balance: '150.00' }];

  it.each([
    ['a client made on the device joins the kept list', [{ id: 'b7e1-local', client_name: 'سامر', balance: '0.00' }], [2, 'b7e1-local']],
    ['a client the list holds is not repeated', [{ id: 2, client_name: 'سارة النابلسي', balance: '150.00' }], [2]],
    ['a row without an id is left out', [{ client_name: 'بلا رقم' }], [2]],
  ])('%s', (_, device, ids) => {
    expect(withDeviceClients(kept, device).map((c) => c.id)).toEqual(ids);
  });

  it('falls back on the device when the server is out of reach', async () => {
    TestBed.resetTestingModule();
    TestBed.configureTestingModule({
      providers: [
        { provide: ClientService, useValue: { deviceClients: async () => [{ id: 'b7e1-local', client_name: 'سامر', balance: '0', debt_limit: '0' }] } },
        { provide: LOCAL_STORE, useValue: memoryStore() },
        { provide: HttpClient, useValue: { get: () => { throw new Error('offline'); } } },
      ],
    });
    const till = TestBed.inject(TillClients);
    await till.load();
    expect(till.clients().map((c) => [c.id, c.name])).toEqual([['b7e1-local', 'سامر']]);
  });
});
