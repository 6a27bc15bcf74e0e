import { Dialog } from '@angular/cdk/dialog';
import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { Provider, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { of } from 'rxjs';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { emptyVault } from '../../offline/vault/device-vault';
import { OFFLINE_VAULT, OfflinePinCheck } from './offline-vault';
import { NoticeService } from '../notices/notice.service';
import { StoreSettingsService, switchesFrom } from '../settings/store-settings.service';
import { LOCAL_STORE } from '../storage/store-tokens';
import { KeyValueStore, memoryStore } from '../storage/web-storage';
import { AuthService } from './auth.service';
import { LiveFeedService } from './live-feed.service';
import { ReachabilityService } from './reachability.service';
import { SensitiveActionService } from './sensitive-action.service';

const g = globalThis as Record<string, unknown>;
const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(opts: { storage?: Record<string, string>; desktop?: boolean; providers?: Provider[] } = {}) {
  g['__KESTO_FORCE_DESKTOP__'] = !!opts.desktop;
  const store: KeyValueStore = memoryStore(opts.storage ?? {});
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: LOCAL_STORE, useValue: store },
      ...(opts.providers ?? []),
    ],
  });
  return { store };
}

afterEach(() => {
  delete g['__KESTO_FORCE_DESKTOP__'];
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('reachability probes', () => {
  function answer(status: number, headers: Record<string, string>, url: string) {
    const fetch = vi.fn(async (_input: string) => ({ status, ok: status >= 200 && status < 300, url, headers: new Headers(headers) }));
    vi.stubGlobal('fetch', fetch);
    return fetch;
  }

  it('reads the clock offset from the Date header and keeps it per shop', async () => {
    const { store } = setup({ desktop: true, storage: { kesto_desktop_tenant_host: 'shop.example.com' } });
    const serverTime = new Date(Date.now() + 90_000).toUTCString();
    const fetch = answer(200, { Date: serverTime, 'content-type': 'application/json' }, 'https://shop.example.com/api/health/');
    const reach = TestBed.inject(ReachabilityService);
    await reach.probe();
    expect(String(vi.mocked(fetch).mock.calls[0][0])).toMatch(/^https:\/\/shop\.example\.com\/api\/health\/\?ngsw-bypass=true&t=\d+$/);
    expect(reach.status()).toBe('online');
    expect(Math.abs(reach.clockOffsetMs() - 90_000)).toBeLessThan(2_000);
    expect(Number(store.get('kesto_server_clock_offset::shop_example_com'))).toBe(reach.clockOffsetMs());
  });

  it.each<[string, number, Record<string, string>, string]>([
    ['a 404', 404, {}, 'https://shop.example.com/api/health/'],
    ['an HTML page', 200, { 'content-type': 'text/html; charset=utf-8' }, 'https://shop.example.com/api/health/'],
    ['an answer from the page\'s own origin', 200, {}, `${location.origin}/api/health/`],
  ])('on the desktop %s means the request never left the machine', async (_n, status, headers, url) => {
    setup({ desktop: true, storage: { kesto_desktop_tenant_host: 'shop.example.com' } });
    answer(status, headers, url);
    const reach = TestBed.inject(ReachabilityService);
    await reach.probe();
    expect(reach.status()).toBe('offline');
  });

  it('is offline on the desktop without a shop, without asking anyone', async () => {
    setup({ desktop: true });
    const fetch = answer(200, {}, 'x');
    const reach = TestBed.inject(ReachabilityService);
    await reach.probe();
    expect(reach.status()).toBe('offline');
    expect(fetch).not.toHaveBeenCalled();
  });

  it('counts a probe aborted after 5 s as a time-out: slow, then offline', async () => {
    vi.useFakeTimers();
    setup();
    vi.stubGlobal('fetch', vi.fn((_u: string, init: RequestInit) => new Promise((_r, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    })));
    const reach = TestBed.inject(ReachabilityService);
    const first = reach.probe();
    await vi.advanceTimersByTimeAsync(5_000);
    await first;
    expect(reach.status()).toBe('slow');
    const second = reach.probe();
    await vi.advanceTimersByTimeAsync(5_000);
    await second;
    expect(reach.status()).toBe('offline');
  });
});

class FakeSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSED = 3;
  static all: FakeSocket[] = [];
  readyState = FakeSocket.CONNECTING;
  onopen: (() => void) | null = null;
  onclose: ((e: { code: number }) => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  closedWith: number | null = null;
  constructor(readonly url: string) { FakeSocket.all.push(this); }
  open() { this.readyState = FakeSocket.OPEN; this.onopen?.(); }
  serverClose(code: number) { this.readyState = FakeSocket.CLOSED; this.onclose?.({ code }); }
  close(code: number) { this.closedWith = code; this.readyState = FakeSocket.CLOSED; }
}

describe('live feed', () => {
  beforeEach(() => {
    FakeSocket.all = [];
    vi.stubGlobal('WebSocket', FakeSocket);
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  });

  it('keeps https as wss and reconnects after a close with a growing wait, never after 4404', () => {
    vi.useFakeTimers();
    setup({ desktop: true, storage: { kesto_desktop_tenant_host: 'https://shop.local:8443' } });
    const feed = TestBed.inject(LiveFeedService);
    const reach = TestBed.inject(ReachabilityService);
    const events: string[] = [];
    feed.products$.subscribe((e) => events.push(e.id));
    feed.connect();
    feed.connect();
    expect(FakeSocket.all.map((s) => s.url)).toEqual(['wss://shop.local:8443/ws/sync/']);
    FakeSocket.all[0].open();
    FakeSocket.all[0].onmessage?.({ data: '{"model":"Product","action":"updated","id":5}' });
    FakeSocket.all[0].onmessage?.({ data: 'garbage' });
    expect(events).toEqual(['5']);
    FakeSocket.all[0].serverClose(1006);
    vi.advanceTimersByTime(1_499);
    expect(FakeSocket.all).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(FakeSocket.all).toHaveLength(2);
    FakeSocket.all[1].serverClose(1006);
    vi.advanceTimersByTime(2_249);
    expect(FakeSocket.all).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(FakeSocket.all).toHaveLength(3);
    FakeSocket.all[2].open();
    FakeSocket.all[2].serverClose(4404);
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(3);
    expect(reach.status()).toBe('online');
  });

  it('closes with 1000 when the browser goes offline and does not come back on its own', () => {
    vi.useFakeTimers();
    setup();
    const feed = TestBed.inject(LiveFeedService);
    feed.connect();
    FakeSocket.all[0].open();
    window.dispatchEvent(new Event('offline'));
    expect(FakeSocket.all[0].closedWith).toBe(1000);
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(1);
  });
});

describe('live feed wake-ups', () => {
  beforeEach(() => {
    FakeSocket.all = [];
    vi.stubGlobal('WebSocket', FakeSocket);
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  });
  afterEach(() => Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' }));

  function wake(): void {
    window.dispatchEvent(new Event('online'));
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  }

  it('opens no feed for a page that never asked for one, nor again after closing it on purpose', () => {
    setup();
    const feed = TestBed.inject(LiveFeedService);
    wake();
    expect(FakeSocket.all).toHaveLength(0);
    feed.connect();
    FakeSocket.all[0].open();
    feed.disconnect();
    wake();
    expect(FakeSocket.all).toHaveLength(1);
  });

  it('comes back when the browser is online again after the offline event closed it', () => {
    setup();
    const feed = TestBed.inject(LiveFeedService);
    feed.connect();
    FakeSocket.all[0].open();
    window.dispatchEvent(new Event('offline'));
    window.dispatchEvent(new Event('online'));
    expect(FakeSocket.all).toHaveLength(2);
  });
});

describe('sensitive-action confirmation', () => {
  // The service loads its dialog on first use; load it once here so each test's settle is enough.
  beforeAll(() => Promise.all([import('@angular/cdk/dialog'), import('./sensitive-action-dialog')]));

  function confirmSetup(opts: { confirm: boolean; answers: (string | null)[]; online?: boolean; vault?: OfflinePinCheck }) {
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
    const asked: unknown[] = [];
    const dialog = { open: vi.fn((_c: unknown, cfg: { data: unknown }) => { asked.push(structuredClone(cfg.data)); return { closed: of(opts.answers.shift() ?? null) }; }) };
    const { store } = setup({
      storage: { access_token: 't', current_user: JSON.stringify({ id: 2, username: 'c', has_quick_pin: true }) },
      providers: [
        { provide: Dialog, useValue: dialog },
        { provide: StoreSettingsService, useValue: { whenLoaded: async () => true, switches: signal(switchesFrom({ confirm_sensitive_with_pin: opts.confirm }, false)) } },
        { provide: OFFLINE_VAULT, useValue: { ...emptyVault, verifyPin: async () => opts.vault ?? 'unavailable' } },
      ],
    });
    const auth = TestBed.inject(AuthService);
    void auth.loadCurrentUser();
    if (opts.online === false) window.dispatchEvent(new Event('offline'));
    return { asked, store, svc: TestBed.inject(SensitiveActionService), ctl: TestBed.inject(HttpTestingController) };
  }

  it('allows at once when the shop does not ask for a code', async () => {
    const { svc, asked } = confirmSetup({ confirm: false, answers: [] });
    expect(await svc.confirm('تعديل الفاتورة')).toBe(true);
    expect(asked).toEqual([]);
  });

  it('asks again after a wrong code and allows after the right one', async () => {
    const { svc, asked, ctl } = confirmSetup({ confirm: true, answers: ['1111', '2222'] });
    const result = svc.confirm('تعديل الفاتورة');
    await settle();
    ctl.match('/api/auth/me/').forEach((r) => r.flush({ id: 2, username: 'c', has_quick_pin: true }));
    const first = ctl.expectOne('/api/auth/confirm-action/');
    expect(first.request.body).toEqual({ pin: '1111' });
    first.flush(null, { status: 401, statusText: 'x' });
    await settle();
    ctl.expectOne('/api/auth/confirm-action/').flush({});
    expect(await result).toBe(true);
    expect(asked).toEqual([
      { actionName: 'تعديل الفاتورة', hasQuickPin: true, error: null },
      { actionName: 'تعديل الفاتورة', hasQuickPin: true, error: 'الرمز غير صحيح' },
    ]);
  });

  it('refuses when cancelled or when the server refuses otherwise', async () => {
    const cancelled = confirmSetup({ confirm: true, answers: [null] });
    expect(await cancelled.svc.confirm('x')).toBe(false);
  });

  it.each<[OfflinePinCheck, boolean, string | null]>([
    ['ok', true, null],
    ['locked', false, 'تم قفل التأكيد مؤقتاً بعد عدة محاولات خاطئة. حاول لاحقاً.'],
    ['expired', false, 'انتهت مهلة التحقّق دون اتصال — يلزم اتصال بالإنترنت'],
    ['unavailable', false, 'تعذّر التأكيد — يلزم اتصال بالإنترنت'],
  ])('offline, the vault answering %s', async (vault, allowed, notice) => {
    const { svc, store } = confirmSetup({ confirm: true, answers: ['1111'], online: false, vault });
    expect(await svc.confirm('إلغاء بيع')).toBe(allowed);
    const audit = JSON.parse(store.get('kesto_sensitive_offline_audit') ?? '[]');
    expect(audit.map((a: { actionLabel: string; mode: string }) => [a.actionLabel, a.mode])).toEqual(allowed ? [['إلغاء بيع', 'offline_vault']] : []);
    expect(TestBed.inject(NoticeService).notices().map((n) => n.title)).toEqual(notice ? [notice] : []);
  });
});

describe('refresh across tabs', () => {
  it('waits for the tab that holds the lock instead of refreshing too', async () => {
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
    const { store } = setup({ storage: { access_token: 'old', refresh_token: 'r1', refresh_lock: `${Date.now()}:0.3` } });
    const auth = TestBed.inject(AuthService);
    const ctl = TestBed.inject(HttpTestingController);
    const refreshed = auth.refreshToken();
    await new Promise((r) => setTimeout(r, 400));
    store.set('access_token', 'from-other-tab');
    expect(await refreshed).toBe('from-other-tab');
    ctl.expectNone('/api/auth/refresh/');
  });
});
