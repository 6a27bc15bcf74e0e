import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StoreSettingsService } from '../settings/store-settings.service';
import { LOCAL_STORE } from '../storage/store-tokens';
import { memoryStore } from '../storage/web-storage';
import { LiveFeedService } from './live-feed.service';
import { SHOP_SWITCH_PARTICIPANTS, ShopSwitchService } from './shop-switch.service';

const g = globalThis as Record<string, unknown>;

function setup(storage: Record<string, string>) {
  g['__KESTO_FORCE_DESKTOP__'] = true;
  vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  const order: string[] = [];
  const participant = {
    pauseAndWaitIdle: async () => { order.push('pause'); },
    forgetCaches: () => order.push('forget caches'),
    switchDatabase: async () => { order.push('switch database'); },
    refreshPendingCounts: () => { order.push('pending counts'); },
    resume: () => order.push('resume'),
  };
  const store = memoryStore(storage);
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(), provideRouter([]),
      { provide: LOCAL_STORE, useValue: store },
      { provide: SHOP_SWITCH_PARTICIPANTS, useValue: [participant] },
    ],
  });
  vi.spyOn(TestBed.inject(Router), 'navigate').mockImplementation(async (cmd) => { order.push(`go ${cmd}`); return true; });
  vi.spyOn(TestBed.inject(LiveFeedService), 'disconnect').mockImplementation(() => { order.push('close feed'); });
  vi.spyOn(TestBed.inject(StoreSettingsService), 'resetForTenantSwitch').mockImplementation(() => { order.push('reset settings'); });
  return { order, store, svc: TestBed.inject(ShopSwitchService), ctl: TestBed.inject(HttpTestingController) };
}

describe('shop switch', () => {
  afterEach(() => {
    delete g['__KESTO_FORCE_DESKTOP__'];
    vi.unstubAllGlobals();
  });

  it('runs its steps in order and signs the previous shop\'s user out', async () => {
    const { order, store, svc, ctl } = setup({ kesto_desktop_tenant_host: 'shop-a.example.com', access_token: 'a', refresh_token: 'r-a' });
    await svc.useHost('HTTPS://Shop-B.example.com/x');
    expect(order).toEqual(['pause', 'close feed', 'forget caches', 'switch database', 'reset settings', 'pending counts', 'go /login', 'resume']);
    expect(store.get('kesto_desktop_tenant_host')).toBe('shop-b.example.com');
    expect(store.get('access_token')).toBeNull();
    expect(store.get('refresh_revoke_origin')).toBe('https://shop-a.example.com');
    ctl.expectOne('https://shop-a.example.com/api/auth/logout/');
  });

  it('only stores the host again when it is the current shop', async () => {
    const { order, store, svc } = setup({ kesto_desktop_tenant_host: 'shop-a.example.com', access_token: 'a' });
    await svc.useHost('http://SHOP-A.example.com/');
    expect(order).toEqual(['go /login']);
    expect(store.get('access_token')).toBe('a');
  });

  it('resumes the mirror sync even when a step fails', async () => {
    const { order, svc } = setup({ kesto_desktop_tenant_host: 'shop-a.example.com' });
    vi.spyOn(TestBed.inject(StoreSettingsService), 'resetForTenantSwitch').mockImplementation(() => { throw new Error('boom'); });
    await expect(svc.useHost('shop-c.example.com')).rejects.toThrow('boom');
    expect(order.at(-1)).toBe('resume');
  });
});
