import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DESKTOP_NATIVE_INVOKE } from '../../core/platform/native-invoke';
import { LOCAL_DATABASE } from '../store/local-database';
import { NativeSearchService } from './native-search.service';

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

function setup(invoke: Invoke | null, jobs: unknown[] = []) {
  const db = {
    getDesktopDbName: () => 'sqlite:kesto_web_shop.db',
    mirrorRows: vi.fn(async () => [{ value: '1' }]),
    offlineQueue: { toArray: async () => jobs },
  };
  TestBed.configureTestingModule({
    providers: [{ provide: DESKTOP_NATIVE_INVOKE, useValue: invoke }, { provide: LOCAL_DATABASE, useValue: db }],
  });
  return TestBed.inject(NativeSearchService);
}

afterEach(() => TestBed.resetTestingModule());

describe('NativeSearchService', () => {
  it('maps the native product answer to product records, with its total and time', async () => {
    const invoke = vi.fn(async () => ({
      items: [{ id: 7, product_name: 'حليب', sale_price: '4.5', is_active: 1, variant_axes: '[{"name":"x"}]', units: [{ id: 1, barcode: '77' }] }],
      total: 12, took_ms: 0.4,
    }));
    const page = await setup(invoke).searchProductsNative('حليب', { limit: 5, category_filter: 'all' });
    expect(invoke).toHaveBeenCalledWith('search_products', { dbName: 'sqlite:kesto_web_shop.db', params: { query: 'حليب', limit: 5, category_filter: 'all' } });
    expect(page).toMatchObject({ total: 12, tookMs: 0.4, items: [{ id: '7', is_active: true, unit: 'قطعة', variant_axes: [{ name: 'x' }], units: [{ barcode: '77' }] }] });
  });

  it('answers null without the native half, on a command error and for a blank code', async () => {
    expect(await setup(null).searchClientsNative('x')).toBeNull();
    TestBed.resetTestingModule();
    const failing = setup(async () => { throw new Error('SQLite query failed: no such table'); });
    expect(await failing.searchProductsNative('x')).toBeNull();
    expect(await failing.lookupBarcodeNative('   ')).toBeNull();
  });

  it('hands a barcode match over with its unit and kind', async () => {
    const svc = setup(async () => ({ product: { id: 3, product_name: 'قهوة' }, matched_unit: { id: 9, unit_name: 'كرتونة' }, match_kind: 'unit_barcode' }));
    expect(await svc.lookupBarcodeNative(' 7004567 ')).toMatchObject({ product: { id: '3' }, unit: { id: 9 }, matchKind: 'unit_barcode' });
  });

  it('lays the queued jobs over client balances, in two-decimal text', async () => {
    const jobs = [{ id: 1, type: 'sale', status: 'pending', payload: { client: 5, amount: '10.00', payment_type: 'credit' }, created_at: 1 }];
    const svc = setup(async () => [{ id: 5, client_name: 'أحمد', balance: 2.5, client_number: '17' }], jobs);
    const [client] = (await svc.searchClientsNative('احمد'))!;
    expect(client).toMatchObject({ id: 5, client_number: 17, client_number_display: '17', is_active: true });
    expect(client['balance']).toBe('12.50');
  });
});
