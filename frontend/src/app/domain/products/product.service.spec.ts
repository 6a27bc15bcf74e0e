import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { Subject } from 'rxjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { WHOLE_ANSWER } from '../../core/session/request-options';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { WebOfflineDatabase } from '../../offline/store/web-offline-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { PRODUCT_NOT_FOUND_LOCALLY, ProductService } from './product.service';

type Row = Record<string, unknown>;

/** A browser's mirror holding these tables, synced `syncedAgo` ms ago (null: never). */
function webMirror(tables: Record<string, Row[]> = {}, syncedAgo: number | null = null) {
  return {
    // The sync's age counts, not its date.
    lastSyncAt: signal(syncedAgo === null ? null : Date.now() - syncedAgo), bootstrapped: signal(syncedAgo !== null),
    openForReading: async () => syncedAgo !== null, readTable: vi.fn(async (t: string) => tables[t] ?? []),
  };
}

function setup(online = true, mirror = webMirror()) {
  const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  const feed = new Subject<{ id: string; action: string }>();
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(),
      { provide: LOCAL_STORE, useValue: memoryStore() },
      { provide: LOCAL_DATABASE, useValue: db },
      { provide: ReachabilityService, useValue: { isOnline: signal(online), realtimeConnected: signal(true) } },
      { provide: LiveFeedService, useValue: { products$: feed.asObservable() } },
      { provide: NativeSearchService, useValue: { searchProductsNative: vi.fn(async () => null), lookupBarcodeNative: vi.fn(async () => null) } },
      { provide: MirrorSyncService, useValue: mirror },
      { provide: OfflineWriteService, useValue: {} },
    ],
  });
  return { svc: TestBed.inject(ProductService), http: TestBed.inject(HttpTestingController), feed, db };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('ProductService', () => {
  afterEach(() => TestBed.resetTestingModule());

  it('ensureProductUnit answers a unit of the same name and factor without a request, else saves a new one and announces the product', async () => {
    const { svc, http } = setup();
    const product = { id: 4, product_name: 'زيت', units: [{ id: 9, unit_name: 'كرتونة', conversion_factor: '12' }] };
    expect(await svc.ensureProductUnit(product, { unit_name: ' كرتونة ', conversion_factor: 12 })).toEqual(product.units[0]);
    http.expectNone(() => true);
    const saved: unknown[] = [];
    svc.saved$.subscribe((p) => saved.push(p));
    const pending = svc.ensureProductUnit(product, { unit_name: 'كرتونة', conversion_factor: 6.4, purchase_price: '30.00', sale_price: '36.00' });
    const req = http.expectOne((r) => r.url.endsWith('products/units/'));
    expect(req.request.body).toEqual({ product: 4, unit_name: 'كرتونة', conversion_factor: 6, purchase_price: '30.00', sale_price: '36.00' });
    req.flush({ id: 10, unit_name: 'كرتونة', conversion_factor: '6' });
    expect(await pending).toMatchObject({ id: 10 });
    expect(saved).toEqual([{ ...product, units: [{ id: 10, unit_name: 'كرتونة', conversion_factor: '6' }] }]);
  });

  it('reuses the shared download and fetches only products a notice changed', async () => {
    const { svc, http, feed } = setup();
    const first = svc.getCatalogue();
    const whole = http.expectOne((r) => r.url.endsWith('products/') && r.params.get('pagination') === 'false' && !r.params.has('ids'));
    // The whole catalogue is decoded once it is all there; a patch of a few products is an ordinary answer.
    expect(whole.request.context.get(WHOLE_ANSWER)).toBe(true);
    whole.flush([{ id: 1, product_name: 'شاي' }, { id: 2, product_name: 'سكر' }]);
    expect((await first).map((p) => p.id)).toEqual([1, 2]);
    feed.next({ id: '2', action: 'updated' });
    const second = svc.getCatalogue();
    await flush();
    const patch = http.expectOne((r) => r.params.get('ids') === '2');
    expect(patch.request.context.get(WHOLE_ANSWER)).toBe(false);
    patch.flush([{ id: 2, product_name: 'سكر ناعم' }]);
    expect((await second).map((p) => p.product_name)).toEqual(['شاي', 'سكر ناعم']);
  });

  const MIRROR = {
    products: [{ id: 1, product_name: 'شاي', category: 3, sale_price: '5.00', is_deleted: 0 }, { id: 2, product_name: 'قديم', is_deleted: 1 }],
    product_units: [{ id: 7, product: 1, unit_name: 'كرتونة', conversion_factor: '12', is_deleted: 0 }, { id: 8, product: 1, unit_name: 'محذوفة', is_deleted: true }],
    products_category: [{ id: 3, name: 'مشروبات' }],
  };

  it.each<[string, Record<string, Row[]>, number | null, boolean, string[]]>([
    ['a fresh mirror answers the whole catalogue with its units and category names', MIRROR, 1_000, true, ['شاي']],
    ['a mirror synced over five minutes ago leaves it to the shared download', MIRROR, 301_000, false, ['من الخادم']],
    ['an empty fresh mirror falls back to the server', {}, 1_000, false, ['من الخادم']],
    ['a mirror never loaded leaves it to the shared download', MIRROR, null, false, ['من الخادم']],
  ])('in a browser, %s', async (_name, tables, syncedAgo, fromMirror, names) => {
    const { svc, http } = setup(true, webMirror(tables, syncedAgo));
    const list = svc.getCatalogue();
    if (!fromMirror) {
      const req = await vi.waitFor(() => {
        const [r] = http.match((q) => q.url.endsWith('products/') && q.params.get('pagination') === 'false');
        if (!r) throw new Error('no download yet');
        return r;
      });
      req.flush([{ id: 9, product_name: 'من الخادم' }]);
    }
    const got = await list;
    if (fromMirror) http.expectNone(() => true);
    expect(got.map((p) => p.product_name)).toEqual(names);
    if (fromMirror) expect([got[0].category_name, got[0].units?.map((u) => u.unit_name)]).toEqual(['مشروبات', ['كرتونة']]);
  });

  it.each<[string, number | null, number]>([
    ['a mirror not loaded', null, 1],
    ['a fresh mirror', 1_000, 0],
  ])('the catalogue started ahead of the list, with %s, is the list\'s first read', async (_name, syncedAgo, downloads) => {
    const { svc, http } = setup(true, webMirror(MIRROR, syncedAgo));
    svc.catalogueAhead();
    const asked = http.match((r) => r.url.endsWith('products/') && r.params.get('pagination') === 'false');
    expect(asked.length).toBe(downloads);
    const list = svc.getCatalogue();
    asked.forEach((r) => r.flush([{ id: 9, product_name: 'من الخادم' }]));
    expect((await list).map((p) => p.product_name)).toEqual(downloads ? ['من الخادم'] : ['شاي']);
    http.expectNone((r) => r.url.endsWith('products/'));
  });

  it('in a browser, a save makes the mirror stale until its next sync', async () => {
    const { svc, http } = setup(true, webMirror(MIRROR, 1_000));
    expect(svc.mirrorIsFresh()).toBe(true);
    svc.invalidate();
    expect(svc.mirrorIsFresh()).toBe(false);
    const list = svc.getCatalogue();
    http.expectOne((r) => r.params.get('pagination') === 'false').flush([{ id: 1, product_name: 'شاي أخضر' }]);
    expect((await list).map((p) => p.product_name)).toEqual(['شاي أخضر']);
  });

  it('offline in a browser, the mirror\'s rows are read over the device copy, and its own new products kept', async () => {
    const { svc, db } = setup(false, webMirror(MIRROR, 600_000));
    await db.table('products').bulkPut([
      { id: 1, name: 'شاي', price: '4', raw: { id: 1, product_name: 'شاي', sale_price: '4.00', notes: 'من النسخة' } },
      { id: 'offline-1', name: 'زعتر', price: '15' },
    ] as never);
    const local = await svc.getProductsFromLocal('');
    expect(local.map((p) => [p.id, p.product_name, p.sale_price, p['notes'] ?? null])).toEqual([['1', 'شاي', '5.00', 'من النسخة'], ['offline-1', 'زعتر', '15', null]]);
  });

  it('a merge takes the merged-away products out of the device copy and keeps the target as the server answers it', async () => {
    const { svc, http, db } = setup();
    await db.table('products').bulkPut([{ id: 1, name: 'قهوة', raw: { id: 1, product_name: 'قهوة' } }, { id: 2, name: 'قهوه', raw: { id: 2, product_name: 'قهوه' } }] as never);
    const gone: string[] = [];
    svc.deleted$.subscribe((id) => gone.push(id));
    const done = svc.merge({ target_id: 1, source_ids: [2], transfer_barcodes: true });
    const req = http.expectOne((r) => r.url.endsWith('products/merge/'));
    expect(req.request.body).toEqual({ target_id: 1, source_ids: [2], transfer_barcodes: true, confirm: true });
    req.flush({ merged_ids: [2], target: { id: 1, product_name: 'قهوة', additional_barcodes: ['222'] } });
    await done;
    await vi.waitFor(async () => expect(((await db.table('products').toArray()) as Row[]).map((d) => [d['id'], (d['raw'] as Row)['additional_barcodes'] ?? null])).toEqual([[1, ['222']]]), { timeout: 4_000 });
    expect(gone).toEqual(['2']);
  });

  it('answers the downloaded catalogue without waiting for the device copy, which follows', async () => {
    const { svc, http, db } = setup();
    const table = db.table('products');
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const open = db.table.bind(db);
    // The device copy's write waits until released.
    vi.spyOn(db, 'table').mockImplementation((name: string) => {
      const real = open(name);
      if (name !== 'products') return real;
      const slow = Object.create(real) as typeof real;
      slow.bulkPut = (docs) => held.then(() => real.bulkPut(docs));
      return slow;
    });
    const answer = svc.getCatalogue();
    http.expectOne((r) => r.params.get('pagination') === 'false').flush([{ id: 1, product_name: 'شاي' }, { id: 2, product_name: 'سكر' }]);
    expect((await answer).map((p) => p.id)).toEqual([1, 2]);
    expect(await table.count()).toBe(0);
    release();
    await vi.waitFor(async () => expect(await table.count()).toBe(2), { timeout: 4_000 });
  });

  it('offline, a product is read from the device copy, else "Product not found locally"', async () => {
    const { svc, db } = setup(false);
    await db.table('products').put({ id: 5, name: 'زعتر', price: '15', raw: { id: 5, product_name: 'زعتر', sale_price: '15.00' } } as never);
    expect((await svc.getProduct(5)).product_name).toBe('زعتر');
    await expect(svc.getProduct(6)).rejects.toThrow(PRODUCT_NOT_FOUND_LOCALLY);
  });
});
