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

  it.each<[string, string | number[] | null]>([['a list', [1, 2]], ['a text', 'oops'], ['null', null]])('treats a reply that is %s as a failed read', async (_, reply) => {
    const { svc, ctl } = setup({ store_settings_snapshot: JSON.stringify({ name: 'مخزّن', enable_shifts: true }) });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const read = svc.whenLoaded(false);
    ctl.expectOne('/api/store-settings/').flush(reply);
    expect(await read).toBe(false);
    expect(svc.name()).toBe('مخزّن');
  });

  it('counts an unreadable snapshot as absent and seeds the device keys at construction', () => {
    const { svc } = setup({
      store_settings_snapshot: '{not json',
      store_allowed_payment_methods: JSON.stringify(['cash', 'card']),
      store_below_cost_policy: 'block',
      store_allow_invoice_images: 'true',
      store_regional_settings: JSON.stringify({ currency_code: 'JOD', currency_decimal_places: 3, tax_number: '123' }),
    });
    expect(svc.name()).toBe('المتجر');
    expect(svc.allowedPaymentMethods()).toEqual(['cash', 'card']);
    expect(svc.belowCostPolicy()).toBe('block');
    expect(svc.mediaPermissions().allow_invoice_images).toBe(true);
    expect(svc.shopDecimals()).toBe(3);
    expect(svc.taxNumber()).toBe('123');
  });

  it('stores the device keys after a full read', async () => {
    const { svc, ctl, store } = setup();
    store.set('access_token', 't');
    const read = svc.whenLoaded(false);
    ctl.expectOne('/api/store-settings/').flush({
      name: 'x', enabled_payment_methods: ['cash'], below_cost_policy: 'block', media_permissions: { allow_receipt_images: true },
      currency_code: 'JOD', timezone: 'Asia/Amman',
    });
    expect(await read).toBe(true);
    expect(JSON.parse(store.get('store_allowed_payment_methods')!)).toEqual(['cash']);
    expect(store.get('store_below_cost_policy')).toBe('block');
    expect(store.get('store_allow_receipt_images')).toBe('true');
    expect(JSON.parse(store.get('store_regional_settings')!)).toMatchObject({ currency_code: 'JOD', currency_decimal_places: 3, timezone: 'Asia/Amman' });
  });

  it('sends only the set fields as multipart text, and applies a payment-method list only once the server accepted it', async () => {
    const { svc, ctl, store } = setup({ store_settings_snapshot: JSON.stringify({ name: 'x', enabled_payment_methods: ['cash', 'card'] }) });
    const refused = svc.updateSettings({ enabled_payment_methods: ['cash'], enable_shifts: true, expiry_alert_days: 400 });
    expect(svc.allowedPaymentMethods()).toEqual(['cash', 'card']);
    const req = ctl.expectOne({ method: 'PUT', url: '/api/store-settings/' });
    const body = req.request.body as FormData;
    expect([...body.keys()]).toEqual(['enable_shifts', 'expiry_alert_days', 'enabled_payment_methods']);
    expect(body.get('enable_shifts')).toBe('true');
    expect(body.get('enabled_payment_methods')).toBe('["cash"]');
    req.flush({ enabled_payment_methods: ['not valid'] }, { status: 400, statusText: 'Bad Request' });
    await expect(refused).rejects.toBeTruthy();
    expect(svc.allowedPaymentMethods()).toEqual(['cash', 'card']);
    expect(store.get('store_allowed_payment_methods')).toBeNull();

    const accepted = svc.updateSettings({ enabled_payment_methods: ['cash'] });
    ctl.expectOne({ method: 'PUT', url: '/api/store-settings/' }).flush({ name: 'x', open_shifts_warning: 'توجد ورديات مفتوحة' });
    expect(await accepted).toMatchObject({ open_shifts_warning: 'توجد ورديات مفتوحة' });
    expect(svc.allowedPaymentMethods()).toEqual(['cash']);
    expect(JSON.parse(store.get('store_allowed_payment_methods')!)).toEqual(['cash']);
    expect(JSON.parse(store.get('store_settings_snapshot')!)).not.toHaveProperty('open_shifts_warning');
  });

  it('saves the offline policy in its stored form and writes it into the snapshot', async () => {
    const { svc, ctl, store } = setup({ store_settings_snapshot: JSON.stringify({ name: 'x', enable_pos: true }) });
    const working = { ...svc.offlinePolicy(), actions: { ...svc.offlinePolicy().actions, purchase: 'local_first' as const } };
    const save = svc.updateOfflinePolicy(working);
    const req = ctl.expectOne({ method: 'PUT', url: '/api/store-settings/' });
    expect(req.request.body).toEqual({ offline_policy: { preset: 'balanced', online_first_timeout_sec: 15, actions: { purchase: 'local_first' } } });
    req.flush({});
    await save;
    expect(svc.offlineMode('purchase')).toBe('local_first');
    expect(JSON.parse(store.get('store_settings_snapshot')!).offline_policy.actions).toEqual({ purchase: 'local_first' });
  });

  it('reads the held policy normalised, and after a save keeps what the server stored', async () => {
    const { svc, ctl, store } = setup({ store_settings_snapshot: JSON.stringify({ name: 'x', enable_pos: true, held_policy: { edit_mode: 'nope', held_stale_hours: 500 } }) });
    expect(svc.heldPolicy()).toMatchObject({ edit_mode: 'free', held_stale_hours: 72, delete_requires_reason: true });
    const save = svc.updateHeldPolicy({ ...svc.heldPolicy(), edit_mode: 'single_editor' });
    const req = ctl.expectOne({ method: 'PUT', url: '/api/store-settings/' });
    expect(Object.keys(req.request.body)).toEqual(['held_policy']);
    expect(req.request.body.held_policy.edit_mode).toBe('single_editor');
    req.flush({ held_policy: { edit_mode: 'owner_only' } });
    await save;
    expect(svc.heldPolicy().edit_mode).toBe('owner_only');
    expect(svc.heldPolicy().held_stale_hours).toBe(0);
    expect(JSON.parse(store.get('store_settings_snapshot')!).held_policy).toEqual({ edit_mode: 'owner_only' });
  });

  it('applies regional saves to every value and the regional cache', async () => {
    const { svc, ctl, store } = setup({ store_settings_snapshot: JSON.stringify({ name: 'x', enable_pos: true }) });
    const save = svc.updateRegionalSettings({ currency_code: 'JOD', currency_decimal_places: 3, sale_rounding_step: '0.050' });
    ctl.expectOne({ method: 'PUT', url: '/api/store-settings/' }).flush({ currency_code: 'JOD', currency_decimal_places: 3 });
    await save;
    expect(svc.regionalSettings().currency_code).toBe('JOD');
    expect(svc.shopDecimals()).toBe(3);
    expect(svc.saleRoundingStep()).toBe('0.050');
    expect(JSON.parse(store.get('store_regional_settings')!)).toMatchObject({ currency_code: 'JOD', sale_rounding_step: '0.050' });
    expect(JSON.parse(store.get('store_settings_snapshot')!)).toMatchObject({ currency_code: 'JOD', enable_pos: true });
  });
});
