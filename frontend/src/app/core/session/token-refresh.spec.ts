import { HttpClient, provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOCAL_STORE } from '../storage/store-tokens';
import { KeyValueStore, memoryStore } from '../storage/web-storage';
import { AuthService } from './auth.service';
import { SESSION_INTERCEPTORS } from './interceptors';

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(initial: Record<string, string>) {
  const store: KeyValueStore = memoryStore(initial);
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(withInterceptors(SESSION_INTERCEPTORS)),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: LOCAL_STORE, useValue: store },
    ],
  });
  vi.spyOn(TestBed.inject(Router), 'navigate').mockResolvedValue(true);
  return { store, http: TestBed.inject(HttpClient), ctl: TestBed.inject(HttpTestingController), auth: TestBed.inject(AuthService) };
}

/** Sends a request that the server refuses with 401, as it does for an expired token. */
function refusedOnce(http: HttpClient, ctl: HttpTestingController, url: string): Promise<unknown> {
  const call = firstValueFrom(http.get(url));
  ctl.expectOne(url).flush(null, { status: 401, statusText: 'Unauthorized' });
  return call;
}

/**
 * The browser's lock manager as the tabs of one browser share it: a lock
 * asked for with ifAvailable while another holder has it gets null.
 */
function sharedLocks() {
  const held = new Set<string>();
  const requests: string[] = [];
  const locks = {
    held,
    requests,
    async request(name: string, options: { ifAvailable?: boolean }, body: (lock: { name: string } | null) => Promise<unknown>) {
      requests.push(name);
      // Browsers grant a lock in a later task, never within the request call.
      await new Promise((r) => setTimeout(r, 0));
      if (held.has(name)) {
        if (options.ifAvailable) return body(null);
        throw new Error('this fake grants only free locks');
      }
      held.add(name);
      try {
        return await body({ name });
      } finally {
        held.delete(name);
      }
    },
  };
  Object.defineProperty(globalThis.navigator, 'locks', { value: locks, configurable: true });
  return locks;
}

describe('token refresh across tabs', () => {
  beforeEach(() => {
    // Health probes never answer in these tests.
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  });
  afterEach(() => {
    TestBed.inject(HttpTestingController).verify({ ignoreCancelled: true });
    delete (globalThis.navigator as { locks?: unknown }).locks;
    vi.unstubAllGlobals();
  });

  it('uses a token another tab stored after the refused one instead of refreshing again', async () => {
    const { store, ctl, auth } = setup({ access_token: 'fresh', refresh_token: 'r2' });
    // The request went out with "old"; another tab has refreshed since.
    expect(await auth.refreshToken('old')).toBe('fresh');
    ctl.expectNone('/api/auth/refresh/');
    expect(store.get('refresh_token')).toBe('r2');
  });

  describe('with Web Locks', () => {
    it('leaves the refresh to the tab holding the lock and repeats the request with that tab\'s token', async () => {
      const locks = sharedLocks();
      locks.held.add('kesto_token_refresh');
      const { store, http, ctl } = setup({ access_token: 'old', refresh_token: 'r1' });
      vi.useFakeTimers();
      const call = refusedOnce(http, ctl, '/api/sales/');
      await vi.advanceTimersByTimeAsync(1_000);
      ctl.expectNone('/api/auth/refresh/');
      expect(locks.requests).toEqual(['kesto_token_refresh']);
      store.set('access_token', 'new');
      await vi.advanceTimersByTimeAsync(150);
      vi.useRealTimers();
      const replay = ctl.expectOne('/api/sales/');
      expect(replay.request.headers.get('Authorization')).toBe('Bearer new');
      replay.flush({ ok: true });
      expect(await call).toEqual({ ok: true });
    });

    it('refreshes while holding the lock, whatever a storage lock says, and lets it go after', async () => {
      const locks = sharedLocks();
      // Left by a page that went away mid-refresh: only Web Locks decide here.
      const { store, http, ctl } = setup({ access_token: 'old', refresh_token: 'r1', refresh_lock: `${Date.now()}:0.3` });
      const call = refusedOnce(http, ctl, '/api/sales/');
      await settle();
      expect([...locks.held]).toEqual(['kesto_token_refresh']);
      ctl.expectOne('/api/auth/refresh/').flush({ access: 'new', refresh: 'r2' });
      await settle();
      ctl.expectOne('/api/sales/').flush({ ok: true });
      expect(await call).toEqual({ ok: true });
      expect(locks.held.size).toBe(0);
      expect(store.get('refresh_token')).toBe('r2');
    });

    it('reads the tokens again once it has the lock, after another tab refreshed', async () => {
      sharedLocks();
      const { store, ctl, auth } = setup({ access_token: 'old', refresh_token: 'r1' });
      const refreshed = auth.refreshToken('old');
      // Another tab's refresh lands before this tab is granted the lock.
      store.set('access_token', 'new');
      store.set('refresh_token', 'r2');
      expect(await refreshed).toBe('new');
      ctl.expectNone('/api/auth/refresh/');
    });
  });

  describe('without Web Locks', () => {
    it('takes the storage lock for the refresh and frees it when the page goes away meanwhile', async () => {
      const { store, http, ctl } = setup({ access_token: 'old', refresh_token: 'r1' });
      const call = refusedOnce(http, ctl, '/api/sales/');
      await settle();
      const refresh = ctl.expectOne('/api/auth/refresh/');
      expect(store.get('refresh_lock')).toMatch(/^\d+:/);
      globalThis.dispatchEvent(new Event('pagehide'));
      expect(store.get('refresh_lock')).toBeNull();
      refresh.flush({ access: 'new', refresh: 'r2' });
      await settle();
      ctl.expectOne('/api/sales/').flush({ ok: true });
      expect(await call).toEqual({ ok: true });
    });
  });
});
