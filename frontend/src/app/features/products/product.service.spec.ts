import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { Subject } from 'rxjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { WebOfflineDatabase } from '../../offline/store/web-offline-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { PRODUCT_NOT_FOUND_LOCALLY, ProductService } from './product.service';

function setup(online = true) {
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
      { provide: MirrorSyncService, useValue: { lastSyncAt: signal(null), bootstrapped: signal(false) } },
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
    http.expectOne((r) => r.url.endsWith('products/') && r.params.get('pagination') === 'false' && !r.params.has('ids')).flush([{ id: 1, product_name: 'شاي' }, { id: 2, product_name: 'سكر' }]);
    expect((await first).map((p) => p.id)).toEqual([1, 2]);
    feed.next({ id: '2', action: 'updated' });
    const second = svc.getCatalogue();
    await flush();
    http.expectOne((r) => r.params.get('ids') === '2').flush([{ id: 2, product_name: 'سكر ناعم' }]);
    expect((await second).map((p) => p.product_name)).toEqual(['شاي', 'سكر ناعم']);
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
    await vi.waitFor(async () => expect(await table.count()).toBe(2));
  });

  it('offline, a product is read from the device copy, else "Product not found locally"', async () => {
    const { svc, db } = setup(false);
    await db.table('products').put({ id: 5, name: 'زعتر', price: '15', raw: { id: 5, product_name: 'زعتر', sale_price: '15.00' } } as never);
    expect((await svc.getProduct(5)).product_name).toBe('زعتر');
    await expect(svc.getProduct(6)).rejects.toThrow(PRODUCT_NOT_FOUND_LOCALLY);
  });
});
