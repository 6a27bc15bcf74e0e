import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { RouterTestingHarness } from '@angular/router/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionUser } from '../core/session/user';
import { normaliseRegional } from '../core/regional/regional-settings';
import { defaultShopSettings } from '../core/settings/shop-settings';
import { ShopSwitches, StoreSettingsService, switchesFrom } from '../core/settings/store-settings.service';
import { LOCAL_STORE } from '../core/storage/store-tokens';
import { memoryStore } from '../core/storage/web-storage';
import { buildRoutes } from './route-table';
import { provideScreenAccess } from './screen-list';

const g = globalThis as Record<string, unknown>;
const cashier: SessionUser = { id: 2, username: 'cashier', role: 'cashier', permissions_list: ['sales.create', 'inventory.view', 'suppliers.view', 'products.view'] };

interface OpenOptions {
  storage?: Record<string, string>;
  switches?: Partial<ShopSwitches>;
  desktop?: boolean;
  /** What the server answers for the current user (by default the saved record again). */
  me?: SessionUser;
}

async function open(url: string, opts: OpenOptions = {}) {
  g['__KESTO_FORCE_DESKTOP__'] = !!opts.desktop;
  const switches = signal<ShopSwitches>({ ...switchesFrom({}, false), ...opts.switches });
  TestBed.configureTestingModule({
    providers: [
      provideRouter(buildRoutes(false)),
      provideScreenAccess(),
      provideHttpClient(),
      provideHttpClientTesting(),
      { provide: LOCAL_STORE, useValue: memoryStore(opts.storage ?? {}) },
      {
        provide: StoreSettingsService,
        useValue: {
          whenLoaded: async () => true, loadSettings: async () => true, switches, name: signal('متجر'), logo: signal(null), resetForTenantSwitch: () => undefined,
          regionalSettings: signal(normaliseRegional({})), settings: signal(defaultShopSettings()), shopDecimals: signal(2), isPaymentMethodAllowed: () => true,
        },
      },
    ],
  });
  const harness = await RouterTestingHarness.create();
  const saved = opts.storage?.['current_user'];
  const me = opts.me ?? (saved ? JSON.parse(saved) : {});
  // The guards may wait for the server (the current user): answer every request until the navigation ends.
  const http = TestBed.inject(HttpTestingController);
  let settled = false;
  const navigation = harness.navigateByUrl(url).catch(() => undefined).finally(() => { settled = true; });
  while (!settled) {
    http.match(() => true).forEach((r) => r.flush(r.request.url.endsWith('auth/me/') ? me : {}));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  await navigation;
  http.match(() => true).forEach((r) => r.flush({}));
  return TestBed.inject(Router).url;
}

const signedIn = { access_token: 'tok', current_user: JSON.stringify(cashier) };

class QuietSocket {
  readyState = 0;
  close(): void {}
}

describe('route table and guards', () => {
  beforeEach(() => {
    vi.stubGlobal('WebSocket', QuietSocket);
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  });
  afterEach(() => {
    delete g['__KESTO_FORCE_DESKTOP__'];
    vi.unstubAllGlobals();
  });

  it.each<[string, string, OpenOptions, string]>([
    ['a desktop without a shop asks for one before anything else', '/settings', { desktop: true, storage: signedIn }, '/select-shop'],
    ['a right revoked since the record was saved is gone at the next start', '/suppliers', { storage: signedIn, me: { ...cashier, permissions_list: ['sales.create'] } }, '/hub'],
    ['a right granted since the record was saved is there at the next start', '/settings', { storage: signedIn, me: { ...cashier, permissions_list: ['settings.manage'] } }, '/settings'],
    ['a base kind "admin" opens no screen its codes do not', '/users', { storage: { ...signedIn, current_user: JSON.stringify({ ...cashier, role: 'admin', access_role_system_kind: '' }) } }, '/hub'],
    ['no token goes to sign-in', '/dashboard', {}, '/login'],
    ['a screen the user may not open lands on the hub', '/settings', { storage: signedIn }, '/hub'],
    ['a screen the user may open', '/suppliers', { storage: signedIn }, '/suppliers'],
    ['an unknown address lands on the till', '/no/such/screen', { storage: signedIn }, '/'],
    ['the till sends a supermarket device to its till, keeping the query', '/?x=1', { storage: { ...signedIn, posInterface: 'supermarket' }, switches: { pos: true } }, '/pos-supermarket?x=1'],
    ['the standard till can still be asked for', '/?mode=standard', { storage: { ...signedIn, posInterface: 'supermarket' } }, '/?mode=standard'],
    ['a shop without the till opens online orders', '/', { storage: { ...signedIn, current_user: JSON.stringify({ ...cashier, permissions_list: ['sales.create', 'online_orders.view'] }) }, switches: { pos: false } }, '/online-orders'],
    ['a feature that is off lands on the hub', '/inventory', { storage: signedIn, switches: { inventory: false } }, '/hub'],
    ['a feature that is on opens', '/inventory', { storage: signedIn, switches: { inventory: true } }, '/inventory'],
    ['old warehouse edit address', '/inventory/warehouses/7/edit', { storage: signedIn, switches: { inventory: true } }, '/inventory?tab=warehouses&edit=7'],
    ['a new transfer opens the transfers tab with its form', '/inventory/transfers/new', { storage: { ...signedIn, current_user: JSON.stringify({ ...cashier, permissions_list: [...cashier.permissions_list!, 'inventory.transfer'] }) }, switches: { inventory: true } }, '/inventory?tab=transfers&create=1'],
    ['a new damage opens the damages tab with its form', '/inventory/damages/new', { storage: { ...signedIn, current_user: JSON.stringify({ ...cashier, permissions_list: [...cashier.permissions_list!, 'inventory.adjust'] }) }, switches: { inventory: true } }, '/inventory?tab=damages&create=1'],
    ['a new transfer without the right to transfer lands on the hub', '/inventory/transfers/new', { storage: signedIn, switches: { inventory: true } }, '/hub'],
    ['tab redirect keeps the query', '/inventory/stock?warehouse=3', { storage: signedIn, switches: { inventory: true } }, '/inventory?warehouse=3&tab=stock'],
    ['supplier payment address', '/suppliers/4/pay?purchase=9&x=1', { storage: { ...signedIn, current_user: JSON.stringify({ ...cashier, role: 'admin', access_role_system_kind: 'admin' }) } }, '/suppliers/4/statement?pay=1&purchase=9'],
    ['old client address', '/clients/5/edit', { storage: { ...signedIn, current_user: JSON.stringify({ ...cashier, role: 'admin', access_role_system_kind: 'admin' }) } }, '/clients-page/5/edit'],
    ['the old purchase returns address opens the returns tab, not a purchase called "returns"', '/purchases/returns?page=2', { storage: signedIn }, '/purchases?page=2&tab=returns'],
    ['the design screen is absent from a shipped build', '/design-system', { storage: signedIn }, '/'],
  ])('%s', async (_n, url, opts, expected) => {
    expect(await open(url, opts)).toBe(expected);
    // The first visit of a lazy screen (the till) compiles its whole module graph: seconds on a busy machine.
  }, 20_000);

  it('offline, the saved record serves: a right revoked meanwhile still opens its screen', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    expect(await open('/suppliers', { storage: signedIn, me: { ...cashier, permissions_list: ['sales.create'] } })).toBe('/suppliers');
  }, 20_000);

  it.each([['/chat', false], ['/chat', true], ['/support-chat', false], ['/support-chat', true], ['/radar', true]] as const)('%s, acting for a company: %s', async (url, acting) => {
    const manager = { ...cashier, permissions_list: ['chat.access', 'chat.support', 'radar.view', 'sales.create'] };
    const storage: Record<string, string> = { access_token: 'tok', current_user: JSON.stringify(manager) };
    if (acting) storage['company_acting'] = JSON.stringify({ id: 9, username: 'owner', company: 'شركة' });
    const reached = await open(url, { storage, switches: { chat: true, supportChat: true, radar: true } });
    expect(reached === url).toBe(!acting);
  }, 20_000);

  it('holds 116 screens and 44 redirects in the layout (the design screen only in development)', () => {
    const layout = (dev: boolean) => buildRoutes(dev).find((r) => r.path === '' && r.children)!.children!;
    const dev = layout(true);
    expect(dev).toHaveLength(160);
    expect(dev.filter((r) => r.redirectTo !== undefined)).toHaveLength(44);
    expect(layout(false)).toHaveLength(159);
    const top = buildRoutes(false).map((r) => r.path);
    expect(top).toEqual(['login', 'reset-password', 'menu/:token', 'select-shop', 'customer-display', '', '**']);
    expect(new Set(dev.map((r) => r.path)).size).toBe(160);
  });
});
