import { describe, expect, it, vi } from 'vitest';
import { MemoryMirrorDriver } from '../../../../testing/memory-mirror-driver';
import { DeltaPullEngine, compareStamps, targetLabels, validCursor } from './delta-pull-engine';
import { MIRROR_SYNC_LABELS } from './sync-labels';
import { SyncProgress } from './sync-types';
import { NO_REAL_TOKEN_TEXT, SyncHttpError, SyncTransport, TransportDeps } from './sync-transport';

type Doc = Record<string, unknown>;

const T0 = '2026-03-10T10:00:00.000Z';

/** A small shop server: a change log per label, pages after a [time, seq] cursor. */
class MiniMirror {
  seq = 0;
  log: { label: string; seq: number; row: Doc }[] = [];
  minValidCursor = '2020-01-01T00:00:00Z';
  time = T0;
  calls: { method: string; url: string; body?: unknown }[] = [];
  fault: ((method: string, url: string) => unknown) | null = null;

  put(label: string, ...rows: Doc[]) {
    for (const row of rows) this.log.push({ label, seq: ++this.seq, row });
  }

  page(body: Doc, bootstrap: boolean) {
    const results: Doc = {};
    for (const label of (body['labels'] as string[]) ?? []) {
      const after = Number((body['cursors'] as Doc)?.[label]?.[1 as never] ?? 0);
      const latest = new Map<string, { seq: number; row: Doc }>();
      for (const e of this.log) if (e.label === label && e.seq > after) { latest.delete(String(e.row['id'])); latest.set(String(e.row['id']), e); }
      let changes = [...latest.values()];
      if (bootstrap) changes = changes.filter((c) => !c.row['is_deleted']);
      const size = Number(body['page_size']);
      const taken = changes.slice(0, size);
      const last = taken.length ? taken[taken.length - 1].seq : Math.max(after, this.seq);
      results[label] = changes.length > taken.length ? { rows: taken.map((c) => c.row), next_cursor: [this.time, String(last)] } : { rows: taken.map((c) => c.row), resume_cursor: [this.time, String(Math.max(last, this.seq))] };
    }
    return { server_time: this.time, min_valid_cursor: this.minValidCursor, results, ...(bootstrap ? { window_start: '2025-03-10T00:00:00Z' } : {}) };
  }

  request: TransportDeps['request'] = async (method, url, body) => {
    this.calls.push({ method, url, body });
    const fault = this.fault?.(method, url);
    if (fault !== undefined && fault !== null) {
      if (fault instanceof Error || (fault as Doc)['status']) throw fault;
      return fault;
    }
    const endpoint = /\/([a-z-]+)\/(\?.*)?$/.exec(url)![1];
    const b = (body ?? {}) as Doc;
    if (endpoint === 'bootstrap' || endpoint === 'pull') return this.page(b, endpoint === 'bootstrap');
    if (endpoint === 'anchors') return { as_of: this.time, anchors: Object.fromEntries((b['ids'] as string[]).map((id) => [id, '12.50'])) };
    if (endpoint === 'rows') return { rows: (b['ids'] as string[]).map((id) => [...this.log].reverse().find((e) => String(e.row['id']) === id)?.row ?? { id, is_deleted: true }) };
    throw { status: 404 };
  };
}

function setUp(labels: readonly string[] = MIRROR_SYNC_LABELS, over: Partial<TransportDeps> = {}) {
  const server = new MiniMirror();
  const driver = new MemoryMirrorDriver();
  const progress: SyncProgress[] = [];
  const transport = new SyncTransport({ request: server.request, apiBase: () => 'http://shop/api', token: () => 'tok', deviceId: () => 'web-1', web: true, ...over });
  const engine = new DeltaPullEngine({ driver, transport, labels, pageSize: 2, now: () => Date.parse(T0), onProgress: (p) => progress.push(p) });
  return { server, driver, engine, progress, transport };
}

const rowsOf = (d: MemoryMirrorDriver, table: string) => [...(d.tables.get(table)?.values() ?? [])];

describe('the first load', () => {
  it('takes the masters together, then each ledger label, pages followed, state saved, anchors written', async () => {
    const { server, driver, engine, progress } = setUp(['sales.QuickSale', 'products.Product', 'clients.Client']);
    server.put('products.Product', { id: 1, product_name: 'حليب طازج' }, { id: 2, product_name: 'قهوة' }, { id: 3, product_name: 'خبز' });
    server.put('clients.Client', { id: 7, client_name: 'أحمد' });
    server.put('sales.QuickSale', { id: 10, amount: '5.00' }, { id: 11, amount: '6.00' }, { id: 12, amount: '7.00' });
    const result = await engine.sync();
    expect(result).toMatchObject({ mode: 'bootstrap', changed: true, rowsFetched: 7, rowsUpserted: 7, anchorsRefreshed: 1 });
    // Masters share their requests; the ledger label pages on its own.
    expect(server.calls.map((c) => (c.body as Doc)['labels'])).toEqual([
      ['products.Product', 'clients.Client'], ['products.Product'], ['sales.QuickSale'], ['sales.QuickSale'], undefined,
    ]);
    expect(rowsOf(driver, 'products').map((r) => [r['id'], r['product_name'], r['is_deleted']])).toEqual([['1', 'حليب طازج', false], ['2', 'قهوة', false], ['3', 'خبز', false]]);
    expect(rowsOf(driver, 'sales').every((r) => r['local_pending'] === 0)).toBe(true);
    expect(rowsOf(driver, 'clients')[0]).toMatchObject({ balance_anchor: '12.50', balance_anchor_as_of: T0 });
    expect(driver.meta.get('mobile_sync_bootstrapped')).toBe('1');
    expect(JSON.parse(driver.meta.get('mobile_sync_bootstrap_done')!).sort()).toEqual(['clients.Client', 'products.Product', 'sales.QuickSale']);
    expect(driver.meta.get('mobile_sync_window_start')).toBe('2025-03-10T00:00:00Z');
    expect(progress.map((p) => p.phase)).toContain('anchors');
    expect(progress.at(-1)).toMatchObject({ phase: 'ready', percent: 100 });
  });
});

describe('paging', () => {
  /** A driver whose writes take a while; each write notes how many pages had been asked for and the cursors saved by then. */
  function slowWrites(labels: readonly string[]) {
    const set = setUp(labels);
    const writes: string[] = [];
    const upsert = set.driver.upsertMany.bind(set.driver);
    let fail: (() => boolean) | null = null;
    set.driver.upsertMany = async (table, rows) => {
      writes.push(`${rows.map((r) => r['id']).join(',')} | asked ${set.server.calls.length} | saved ${set.driver.meta.get('mobile_sync_cursors') ?? 'nothing'}`);
      await new Promise((r) => setTimeout(r, 5));
      if (fail?.()) throw new Error('القرص ممتلئ');
      await upsert(table, rows);
    };
    return { ...set, writes, failWrites: (f: typeof fail) => (fail = f) };
  }
  const saved = (seq: number) => `{"sales.QuickSale":["${T0}","${seq}"]}`;

  it('asks for the next page while one is written, and saves a cursor only once its rows are in', async () => {
    const { server, driver, engine, writes } = slowWrites(['sales.QuickSale']);
    server.put('sales.QuickSale', ...[10, 11, 12, 13, 14].map((id) => ({ id, amount: '5.00' })));
    await engine.sync();
    expect(writes).toEqual(['10,11 | asked 2 | saved nothing', `12,13 | asked 3 | saved ${saved(2)}`, `14 | asked 3 | saved ${saved(4)}`]);
    expect(rowsOf(driver, 'sales').map((r) => r['id'])).toEqual(['10', '11', '12', '13', '14']);
  });

  it('masters share their page ahead, without the labels already done', async () => {
    const { server, engine, writes } = slowWrites(['products.Product', 'clients.Client']);
    server.put('products.Product', { id: 1 }, { id: 2 }, { id: 3 });
    server.put('clients.Client', { id: 7 });
    await engine.sync();
    expect(server.calls.map((c) => (c.body as Doc)['labels'])).toEqual([['products.Product', 'clients.Client'], ['products.Product'], undefined]);
    expect(writes.map((w) => w.split(' | ').slice(0, 2).join(' | '))).toEqual(['1,2 | asked 2', '7 | asked 2', '3 | asked 2']);
  });

  it('a failed write ends the load before its cursor is saved; the next load goes on from there, each row once', async () => {
    const { server, driver, engine, failWrites } = slowWrites(['sales.QuickSale']);
    server.put('sales.QuickSale', ...[10, 11, 12, 13, 14].map((id) => ({ id, amount: '5.00' })));
    let n = 0;
    failWrites(() => ++n === 2);
    // The page asked for ahead of the failed write fails too, and nobody waits for it.
    server.fault = () => (server.calls.length === 3 ? { status: 503 } : null);
    await expect(engine.sync()).rejects.toThrow('القرص ممتلئ');
    expect(driver.meta.get('mobile_sync_cursors')).toBe(saved(2));
    server.fault = null;
    server.calls = [];
    const result = await engine.sync();
    expect(result).toMatchObject({ mode: 'bootstrap', rowsUpserted: 3 });
    expect((server.calls[0].body as Doc)['cursors']).toEqual({ 'sales.QuickSale': [T0, '2'] });
    expect(rowsOf(driver, 'sales').map((r) => r['id'])).toEqual(['10', '11', '12', '13', '14']);
  });
});

describe('pulls', () => {
  it('apply changes and tombstones, and keep a row with local changes', async () => {
    const { server, driver, engine } = setUp(['products.Product', 'sales.QuickSale']);
    server.put('products.Product', { id: 1, product_name: 'حليب' }, { id: 2, product_name: 'قهوة' });
    server.put('sales.QuickSale', { id: 10, amount: '5.00' });
    await engine.sync();
    await driver.upsertMany('sales', [{ id: '99', amount: '1.00', local_pending: 1 }]);
    server.put('products.Product', { id: 1, product_name: 'حليب طازج' }, { id: 2, is_deleted: true });
    server.put('sales.QuickSale', { id: '99', is_deleted: 1 }, { id: 'x', is_deleted: '1' });
    const result = await engine.sync();
    expect(result).toMatchObject({ mode: 'pull', rowsUpserted: 1, rowsDeleted: 1, skippedPending: 1, appliedLabels: ['products.Product'] });
    expect(result.deletedIds).toEqual({ 'products.Product': ['2'] });
    expect(rowsOf(driver, 'products').map((r) => r['product_name'])).toEqual(['حليب طازج']);
    expect(rowsOf(driver, 'sales').map((r) => r['id'])).toEqual(['10', '99']);
  });

  it('write a page\'s tombstones and rows in one batch, a repeated tombstone counted once and a pending row kept each time', async () => {
    const { server, driver, engine } = setUp(['sales.QuickSale']);
    server.put('sales.QuickSale', { id: 1, amount: '1.00' }, { id: 2, amount: '2.00' }, { id: 3, amount: '3.00' });
    await engine.sync();
    await driver.upsertMany('sales', [{ id: '3', local_pending: 1 }]);
    const batches = vi.spyOn(driver, 'runWriteBatch');
    const deletes = vi.spyOn(driver, 'deleteWhere');
    const page = { server_time: T0, results: { 'sales.QuickSale': { rows: [{ id: 1, is_deleted: true }, { id: 3, is_deleted: 1 }, { id: 4, amount: '4.00' }, { id: 1, is_deleted: '1' }, { id: 3, is_deleted: true }, { id: 9, is_deleted: true }], resume_cursor: [T0, '99'] } } };
    server.fault = () => page;
    const result = await engine.sync();
    expect(result).toMatchObject({ rowsFetched: 6, rowsDeleted: 1, skippedPending: 2, rowsUpserted: 1, deletedIds: { 'sales.QuickSale': ['1'] }, changedIds: { 'sales.QuickSale': ['4'] } });
    expect(batches).toHaveBeenCalledTimes(1);
    expect(batches.mock.calls[0][0].map((op) => op.type)).toEqual(['deleteWhere', 'upsertMany']);
    expect(deletes.mock.calls).toEqual([['sales', { id: '1' }]]);
    expect(rowsOf(driver, 'sales').map((r) => r['id'])).toEqual(['2', '3', '4']);
  });

  it('rebuild from scratch when the server no longer continues from the local state, keeping pending rows', async () => {
    const { server, driver, engine } = setUp(['sales.QuickSale']);
    server.put('sales.QuickSale', { id: 10, amount: '5.00' });
    await engine.sync();
    await driver.upsertMany('sales', [{ id: 'local', amount: '1.00', local_pending: 1 }]);
    server.minValidCursor = '2026-03-11T00:00:00Z';
    server.time = '2026-03-12T00:00:00Z';
    server.log = [];
    server.put('sales.QuickSale', { id: 20, amount: '9.00' });
    const result = await engine.sync();
    expect(result.mode).toBe('rebootstrap');
    expect(rowsOf(driver, 'sales').map((r) => r['id']).sort()).toEqual(['20', 'local']);
  });

  it('stop on a cursor that does not move and at the round\'s page budget', async () => {
    const { server, engine } = setUp(['sales.QuickSale']);
    await engine.sync();
    server.fault = () => ({ server_time: T0, results: { 'sales.QuickSale': { rows: [{ id: 1 }], next_cursor: [T0, '5'] } } });
    await engine.sync();
    const stuck = server.calls.length;
    let n = 0;
    server.fault = () => ({ server_time: T0, results: { 'sales.QuickSale': { rows: [], next_cursor: [T0, String(++n + 100)] } } });
    await engine.sync();
    expect(server.calls.length - stuck).toBe(40);
  });

  it.each([
    ['an HTML page', '<html>bad gateway</html>'],
    ['a list', []],
  ])('fail on %s and keep the state', async (_, answer) => {
    const { server, driver, engine } = setUp(['sales.QuickSale']);
    server.put('sales.QuickSale', { id: 10 });
    await engine.sync();
    const before = driver.meta.get('mobile_sync_cursors');
    server.fault = () => answer;
    await expect(engine.sync()).rejects.toBeInstanceOf(SyncHttpError);
    expect(driver.meta.get('mobile_sync_cursors')).toBe(before);
  });
});

describe('cursors and labels', () => {
  it.each([
    [['2026-03-10', '5'], ['2026-03-10', '5']], [['', '5'], null], [['2026-03-10', 5], null], [['a'], null], ['x', null], [null, null],
  ])('reads %j as %j', (raw, cursor) => {
    expect(validCursor(raw)).toEqual(cursor);
  });

  it('compares stamps as dates where they read as dates', () => {
    expect(compareStamps('2026-03-10T10:00:00+02:00', '2026-03-10T09:00:00Z')).toBeLessThan(0);
    expect(compareStamps('b', 'a')).toBeGreaterThan(0);
  });

  it('orders targets masters first, without repeats or unknown labels', () => {
    expect(targetLabels(['sales.QuickSale', 'nope.Nope', 'clients.Client', 'sales.QuickSale'])).toEqual(['clients.Client', 'sales.QuickSale']);
    expect(targetLabels()).toHaveLength(39);
  });
});

describe('the transport', () => {
  it('falls back to GET after a 405 and to the older base after a 404, for good', async () => {
    const { server, engine } = setUp(['sales.QuickSale']);
    server.fault = (method, url) => (url.includes('/v2/') && method === 'POST' ? { status: 405 } : url.includes('/v2/') ? { status: 404 } : null);
    server.put('sales.QuickSale', { id: 1 });
    await engine.sync();
    const urls = server.calls.map((c) => `${c.method} ${c.url.replace(/\?.*/, '')}`);
    expect(urls.slice(0, 3)).toEqual(['POST http://shop/api/v2/mobile-sync/bootstrap/', 'GET http://shop/api/v2/mobile-sync/bootstrap/', 'GET http://shop/api/mobile-sync/bootstrap/']);
    expect(server.calls[2].url).toContain('labels=sales.QuickSale');
    await engine.sync();
    expect(server.calls.at(-1)!.url.startsWith('http://shop/api/mobile-sync/pull/')).toBe(true);
  });

  it('refreshes a refused token once, and refuses to run without a real one', async () => {
    let token = 'old';
    const { server, engine } = setUp(['sales.QuickSale'], { token: () => token, refreshToken: async () => (token = 'new') });
    const seen: string[] = [];
    server.fault = () => null;
    const inner = server.request;
    server.request = async (m, u, b, h) => {
      seen.push(h['Authorization']);
      if (h['Authorization'] === 'Bearer old') throw { status: 401 };
      return inner(m, u, b, h);
    };
    const t = new SyncTransport({ request: (m, u, b, h) => server.request(m, u, b, h), apiBase: () => 'http://shop/api', token: () => token, refreshToken: async () => (token = 'new'), web: false });
    await t.pull({ cursors: {}, page_size: 1, labels: ['sales.QuickSale'] });
    expect(seen).toEqual(['Bearer old', 'Bearer new']);
    const none = new SyncTransport({ request: server.request, apiBase: () => '/api', token: () => 'offline-token-1', web: true });
    await expect(none.pull({ cursors: {}, page_size: 1 })).rejects.toThrow(NO_REAL_TOKEN_TEXT);
    void engine;
  });

  it('fetches rows by id in batches, a missing one as a tombstone, and refuses an unknown label', async () => {
    const { server, driver, engine } = setUp(['products.Product']);
    server.put('products.Product', { id: 1, product_name: 'أ' }, { id: 2, product_name: 'ب' });
    await engine.sync();
    server.put('products.Product', { id: 1, product_name: 'أ جديد' });
    server.log = server.log.filter((e) => e.row['id'] !== 2);
    const result = await engine.fetchMissingRows('products.Product', [' 1 ', 1, '2', '']);
    expect(result).toMatchObject({ mode: 'realtime', rowsUpserted: 1, rowsDeleted: 1 });
    expect((server.calls.at(-1)!.body as Doc)['ids']).toEqual(['1', '2']);
    expect(rowsOf(driver, 'products').map((r) => r['product_name'])).toEqual(['أ جديد']);
    await expect(engine.fetchMissingRows('nope.Nope', ['1'])).rejects.toThrow('مصدرٌ غير معروف في سجلّ المزامنة: nope.Nope');
  });
});
