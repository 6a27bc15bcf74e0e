import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOCAL_STORE } from '../storage/store-tokens';
import { KeyValueStore, memoryStore } from '../storage/web-storage';
import { StoreSettingsService, isIdentityOnly, switchesFrom } from './store-settings.service';

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(storage: Record<string, string> = {}) {
  const store: KeyValueStore = memoryStore(storage);
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), provideRouter([]), { provide: LOCAL_STORE, useValue: store }],
  });
  return { store, svc: TestBed.inject(StoreSettingsService), ctl: TestBed.inject(HttpTestingController) };
}

describe('shop settings for the frame', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => vi.unstubAllGlobals());

  it.each<[Record<string, unknown>, boolean]>([
    [{}, true],
    [{ name: 'x', logo: null, currency_code: 'ILS', timezone: 'Asia/Hebron' }, true],
    [{ name: 'x', tenant_slug: 'demo' }, false],
    [{ name: 'x', enable_pos: true }, false],
  ])('identity-only: %j -> %s', (record, identity) => {
    expect(isIdentityOnly(record)).toBe(identity);
  });

  it('reads switches: the till on unless false, the rest off unless true, support sessions never from the cache', () => {
    expect(switchesFrom({}, false)).toMatchObject({ pos: true, inventory: false, restaurant: false, confirmSensitiveWithPin: false });
    expect(switchesFrom({ enable_pos: 0, enable_inventory: 'true' }, false)).toMatchObject({ pos: true, inventory: false });
    expect(switchesFrom({ enable_pos: false, enable_warehouses: true }, false)).toMatchObject({ pos: false, warehouses: false });
    expect(switchesFrom({ enable_inventory: true, enable_warehouses: true }, false).warehouses).toBe(true);
    expect(switchesFrom({ is_support_session: true }, false).supportSession).toBe(true);
    expect(switchesFrom({ is_support_session: true }, true).supportSession).toBe(false);
  });

  it('shows an identity-only reply without caching it, and reads the full record once signed in', async () => {
    const { svc, ctl, store } = setup();
    const first = svc.whenLoaded(true);
    ctl.expectOne('/api/store-settings/').flush({ name: '', logo: 'https://x.test/logo.png' });
    expect(await first).toBe(true);
    expect(svc.name()).toBe('المتجر');
    expect(svc.logo()).toBe('https://x.test/logo.png');
    expect(store.get('store_settings_snapshot')).toBeNull();
    store.set('access_token', 't');
    const second = svc.whenLoaded(true);
    ctl.expectOne('/api/store-settings/').flush({ name: 'متجر الأمل', enable_restaurant: true });
    expect(await second).toBe(true);
    expect(svc.switches().restaurant).toBe(true);
    expect(JSON.parse(store.get('store_settings_snapshot')!)).toEqual({ name: 'متجر الأمل', enable_restaurant: true });
  });

  it('answers at once from the cache and refreshes it in the background', async () => {
    const { svc, ctl } = setup({ store_settings_snapshot: JSON.stringify({ name: 'مخزّن', enable_inventory: true }) });
    expect(svc.name()).toBe('مخزّن');
    expect(await svc.whenLoaded(true)).toBe(true);
    expect(svc.switches().inventory).toBe(true);
    ctl.expectOne('/api/store-settings/').flush({ name: 'جديد', enable_inventory: false });
    await settle();
    expect(svc.switches().inventory).toBe(false);
  });

  it('keeps the cached copy when a read fails', async () => {
    const { svc, ctl } = setup({ store_settings_snapshot: JSON.stringify({ name: 'مخزّن', enable_shifts: true }) });
    const read = svc.whenLoaded(false);
    ctl.expectOne('/api/store-settings/').flush(null, { status: 500, statusText: 'x' });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await read).toBe(false);
    expect(svc.switches().shifts).toBe(true);
    expect(svc.loaded()).toBe(true);
  });
});
