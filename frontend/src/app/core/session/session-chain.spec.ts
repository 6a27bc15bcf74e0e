import { HttpClient, provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NoticeService } from '../notices/notice.service';
import { LOCAL_STORE } from '../storage/store-tokens';
import { KeyValueStore, memoryStore } from '../storage/web-storage';
import { VaultMessages } from '../../offline/vault/device-vault';
import { quickCodeError } from '../../frame/quick-code-sign-in';
import { AuthService } from './auth.service';
import { SESSION_INTERCEPTORS } from './interceptors';
import { silent } from './request-options';
import { SessionUser } from './user';

const g = globalThis as Record<string, unknown>;
const user: SessionUser = { id: 2, username: 'cashier', role: 'cashier', permissions_list: ['sales.create'], perm_version: 1 };

function setup(initial: Record<string, string>, desktop = false) {
  g['__KESTO_FORCE_DESKTOP__'] = desktop;
  const store: KeyValueStore = memoryStore(initial);
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(withInterceptors(SESSION_INTERCEPTORS)),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: LOCAL_STORE, useValue: store },
    ],
  });
  const http = TestBed.inject(HttpClient);
  const ctl = TestBed.inject(HttpTestingController);
  const auth = TestBed.inject(AuthService);
  const router = TestBed.inject(Router);
  const navigate = vi.spyOn(router, 'navigate').mockResolvedValue(true);
  return { store, http, ctl, auth, navigate };
}

const flushMicrotasks = () => new Promise((r) => setTimeout(r, 0));

describe('session request chain', () => {
  beforeEach(() => {
    // Health probes never answer in these tests.
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  });
  afterEach(() => {
    TestBed.inject(HttpTestingController).verify({ ignoreCancelled: true });
    delete g['__KESTO_FORCE_DESKTOP__'];
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('refreshes once for two requests that fail with 401 together and repeats both with the new token', async () => {
    const { http, ctl, store } = setup({ access_token: 'old', refresh_token: 'r1' });
    const a = firstValueFrom(http.get('/api/sales/'));
    const b = firstValueFrom(http.get('/api/products/'));
    for (const req of ctl.match((r) => r.url === '/api/sales/' || r.url === '/api/products/')) {
      expect(req.request.headers.get('Authorization')).toBe('Bearer old');
      req.flush({ detail: 'expired' }, { status: 401, statusText: 'Unauthorized' });
    }
    await flushMicrotasks();
    const refresh = ctl.expectOne('/api/auth/refresh/');
    expect(refresh.request.body).toEqual({ refresh: 'r1' });
    expect(refresh.request.headers.has('Authorization')).toBe(false);
    refresh.flush({ access: 'new', refresh: 'r2' });
    await flushMicrotasks();
    const replays = ctl.match((r) => r.url === '/api/sales/' || r.url === '/api/products/');
    expect(replays.map((r) => r.request.headers.get('Authorization'))).toEqual(['Bearer new', 'Bearer new']);
    replays.forEach((r) => r.flush({ ok: r.request.url }));
    expect(await a).toEqual({ ok: '/api/sales/' });
    expect(await b).toEqual({ ok: '/api/products/' });
    expect(store.get('refresh_token')).toBe('r2');
    expect(store.get('refresh_lock')).toBeNull();
    ctl.expectNone('/api/auth/refresh/');
  });

  it('repeats a late 401 with the token another request already refreshed, without a second refresh', async () => {
    const { http, ctl, store } = setup({ access_token: 'old', refresh_token: 'r1' });
    const late = firstValueFrom(http.get('/api/late/'));
    store.set('access_token', 'fresh');
    ctl.expectOne('/api/late/').flush(null, { status: 401, statusText: 'Unauthorized' });
    const replay = ctl.expectOne('/api/late/');
    expect(replay.request.headers.get('Authorization')).toBe('Bearer fresh');
    replay.flush({ ok: true });
    expect(await late).toEqual({ ok: true });
    ctl.expectNone('/api/auth/refresh/');
  });

  it.each([400, 401, 403])('signs out and goes to sign-in when the refresh answers %i', async (status) => {
    const { http, ctl, store, auth, navigate } = setup({ access_token: 'old', refresh_token: 'r1', current_user: JSON.stringify(user) });
    const call = firstValueFrom(http.get('/api/sales/'));
    ctl.expectOne('/api/sales/').flush(null, { status: 401, statusText: 'Unauthorized' });
    await flushMicrotasks();
    ctl.expectOne('/api/auth/refresh/').flush({ detail: 'bad' }, { status, statusText: 'x' });
    await expect(call).rejects.toMatchObject({ status });
    expect(store.get('access_token')).toBeNull();
    expect(store.get('current_user')).toBeNull();
    expect(auth.currentUser()).toBeNull();
    expect(navigate).toHaveBeenCalledWith(['/login']);
    // 400 and 401 forget the refresh token, so there is nothing left to revoke.
    if (status !== 403) expect(store.get('refresh_revoke_pending')).toBeNull();
    ctl.match(() => true).forEach((r) => r.flush({}));
  });

  it('signs out at once without a refresh token', async () => {
    const { http, ctl, navigate } = setup({ access_token: 'old' });
    const call = firstValueFrom(http.get('/api/sales/'));
    ctl.expectOne('/api/sales/').flush(null, { status: 401, statusText: 'Unauthorized' });
    await expect(call).rejects.toThrow('No refresh token');
    expect(navigate).toHaveBeenCalledWith(['/login']);
    ctl.expectNone('/api/auth/refresh/');
  });

  it('never refreshes with an offline token and asks for an online sign-in', async () => {
    const { http, ctl, auth } = setup({ access_token: 'offline-token-2-1700000000000', refresh_token: 'r1' });
    const call = firstValueFrom(http.get('/api/sales/'));
    const req = ctl.expectOne('/api/sales/');
    expect(req.request.headers.has('Authorization')).toBe(false);
    req.flush(null, { status: 401, statusText: 'Unauthorized' });
    await expect(call).rejects.toMatchObject({ status: 401 });
    expect(auth.needsOnlineReauth()).toBe(true);
    ctl.expectNone('/api/auth/refresh/');
  });

  it('sends the bearer token only to this shop\'s API, never to sign-in or another origin', () => {
    const { http, ctl } = setup({ kesto_desktop_tenant_host: 'shop-a.example.com', access_token: 'tok' }, true);
    const urls = ['/api/sales/', '/api/auth/login/', 'https://shop-a.example.com/api/funds/', 'https://other.example.com/api/steal/', 'https://cdn.example.com/logo.png'];
    urls.forEach((u) => http.get(u).subscribe({ error: () => undefined }));
    const seen = Object.fromEntries(ctl.match(() => true).map((r) => [r.request.url, r.request.headers.get('Authorization')]));
    expect(seen).toEqual({
      'https://shop-a.example.com/api/sales/': 'Bearer tok',
      'https://shop-a.example.com/api/auth/login/': null,
      'https://shop-a.example.com/api/funds/': 'Bearer tok',
      'https://other.example.com/api/steal/': null,
      'https://cdn.example.com/logo.png': null,
    });
  });

  it('puts the shop\'s origin in front of API paths on the desktop, keeping https', async () => {
    const { http, ctl } = setup({ kesto_desktop_tenant_host: 'https://shop.local:8443', access_token: 't' }, true);
    http.get('/api/health-check/').subscribe();
    http.get('/assets/fonts/tajawal.json').subscribe();
    const req = ctl.expectOne('https://shop.local:8443/api/health-check/');
    expect(req.request.headers.get('Authorization')).toBe('Bearer t');
    expect(req.request.headers.has('ngsw-bypass')).toBe(false);
    // Answered, so that no request is left for the time-out to fail while other files run.
    req.flush({});
    ctl.expectOne('/assets/fonts/tajawal.json').flush({});
  });

  it('marks web-mode API requests so a service worker never answers them', () => {
    const { http, ctl } = setup({});
    http.get('/api/x/').subscribe();
    const req = ctl.expectOne('/api/x/');
    expect(req.request.headers.get('ngsw-bypass')).toBe('true');
    req.flush({});
  });

  it('reloads the user once per distinct permission version, not on every reply', async () => {
    const { http, ctl, auth } = setup({ access_token: 't', current_user: JSON.stringify(user) });
    await auth.loadCurrentUser();
    ctl.match('/api/auth/me/').forEach((r) => r.flush(user));
    await flushMicrotasks();
    const headers = (v: string) => ({ headers: { 'X-Perm-Version': v } });
    for (let i = 0; i < 3; i++) {
      http.get('/api/a/').subscribe();
      ctl.expectOne('/api/a/').flush({}, headers('2'));
    }
    await flushMicrotasks();
    const reloads = ctl.match('/api/auth/me/');
    expect(reloads).toHaveLength(1);
    // The server's user record still says 1: no loop follows.
    reloads[0].flush(user);
    await flushMicrotasks();
    http.get('/api/a/').subscribe();
    ctl.expectOne('/api/a/').flush({}, headers('2'));
    ctl.expectNone('/api/auth/me/');
    http.get('/api/a/').subscribe();
    ctl.expectOne('/api/a/').flush({}, headers('3'));
    await flushMicrotasks();
    expect(ctl.match('/api/auth/me/')).toHaveLength(1);
    // The same version as the user's asks for nothing.
    http.get('/api/a/').subscribe();
    ctl.expectOne('/api/a/').flush({}, headers('1'));
    ctl.expectNone('/api/auth/me/');
  });

  it('shows one notice for a failure, with the server\'s detail, unless silent or 401', () => {
    const { http, ctl } = setup({});
    const notices = TestBed.inject(NoticeService);
    http.post('/api/upload/', {}).subscribe({ error: () => undefined });
    ctl.expectOne('/api/upload/').flush({ detail: 'الحد الأقصى 5 ميغابايت' }, { status: 413, statusText: 'Too Large' });
    http.get('/api/quiet/', { context: silent() }).subscribe({ error: () => undefined });
    ctl.expectOne('/api/quiet/').flush({}, { status: 500, statusText: 'x' });
    http.get('/api/auth/me/').subscribe({ error: () => undefined });
    ctl.expectOne('/api/auth/me/').flush({}, { status: 401, statusText: 'x' });
    expect(notices.notices().map((n) => [n.title, n.detail])).toEqual([['الملف أكبر من الحدّ المسموح', 'الحد الأقصى 5 ميغابايت']]);
  });

  it('fails a request that runs out of time as a lost network', async () => {
    vi.useFakeTimers();
    const { http, ctl } = setup({});
    const call = firstValueFrom(http.post('/api/sales/', {}));
    const req = ctl.expectOne('/api/sales/');
    vi.advanceTimersByTime(14_999);
    expect(req.cancelled).toBe(false);
    vi.advanceTimersByTime(1);
    await expect(call).rejects.toMatchObject({
      status: 0, statusText: 'Network Timeout',
      error: { message: 'تجاوز الطلب مهلته (15000 مللي ثانية) — تُعامل الشبكة كمقطوعة' },
    });
    expect(req.cancelled).toBe(true);
  });
});

describe('sign-out and revocation', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => {
    delete g['__KESTO_FORCE_DESKTOP__'];
    vi.unstubAllGlobals();
  });

  it('revokes the refresh token at the shop it came from, even after switching shops', async () => {
    const { ctl, auth, store } = setup({ kesto_desktop_tenant_host: 'shop-a.example.com', access_token: 'a', refresh_token: 'r-a' }, true);
    auth.logout();
    expect(store.get('refresh_revoke_pending')).toBe('r-a');
    expect(store.get('refresh_revoke_origin')).toBe('https://shop-a.example.com');
    // The first attempt fails; the shop then changes and the retry must still go to shop A.
    ctl.expectOne('https://shop-a.example.com/api/auth/logout/').flush(null, { status: 0, statusText: 'Unknown Error' });
    await flushMicrotasks();
    const { ShopHostService } = await import('./shop-host.service');
    TestBed.inject(ShopHostService).setHost('shop-b.example.com');
    store.set('access_token', 'b-token');
    void auth.revokePending();
    const retry = ctl.expectOne('https://shop-a.example.com/api/auth/logout/');
    expect(retry.request.body).toEqual({ refresh: 'r-a' });
    expect(retry.request.headers.has('Authorization')).toBe(false);
    retry.flush({});
    await flushMicrotasks();
    expect(store.get('refresh_revoke_pending')).toBeNull();
    ctl.expectNone(() => true);
  });

  it('revokes a second sign-out\'s token too when it comes while the first revocation is still out', async () => {
    const { ctl, auth, store } = setup({ kesto_desktop_tenant_host: 'shop-a.example.com', access_token: 'a', refresh_token: 'r-a' }, true);
    auth.logout();
    const first = ctl.expectOne('https://shop-a.example.com/api/auth/logout/');
    const { ShopHostService } = await import('./shop-host.service');
    TestBed.inject(ShopHostService).setHost('shop-b.example.com');
    store.set('access_token', 'b');
    store.set('refresh_token', 'r-b');
    auth.logout();
    first.flush({});
    await flushMicrotasks();
    const second = ctl.expectOne('https://shop-b.example.com/api/auth/logout/');
    expect(second.request.body).toEqual({ refresh: 'r-b' });
    second.flush({});
    await flushMicrotasks();
    expect(store.get('refresh_revoke_pending')).toBeNull();
    ctl.expectNone(() => true);
  });

  it('drops, rather than sends, a pending token whose shop is not recorded', async () => {
    const { ctl, auth, store } = setup({ kesto_desktop_tenant_host: 'shop-b.example.com', refresh_revoke_pending: 'r-legacy' }, true);
    await auth.revokePending();
    ctl.expectNone(() => true);
    expect(store.get('refresh_revoke_pending')).toBeNull();
  });

  it('revokes the cookie in web mode on the page\'s own origin', async () => {
    const { ctl, auth, store } = setup({ access_token: 'a', refresh_cookie: '1' });
    auth.logout();
    const req = ctl.expectOne('/api/auth/logout/');
    expect(req.request.body).toEqual({});
    expect(req.request.headers.get('X-Refresh-Cookie')).toBe('1');
    req.flush({});
    await flushMicrotasks();
    expect(store.get('refresh_revoke_pending')).toBeNull();
  });

  it('removes the shift keys and everything of the session', () => {
    const { auth, store, ctl } = setup({ access_token: 'a', current_user: '{}', company_acting: '{}', shift_last_known: '1', 'shift_last_known::x': '2', other: 'kept' });
    auth.logout();
    expect(store.keys().sort()).toEqual(['other']);
    ctl.expectNone(() => true);
  });
});

describe('sign-in', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => {
    delete g['__KESTO_FORCE_DESKTOP__'];
    vi.unstubAllGlobals();
  });

  it('keeps the tokens and the user, in cookie mode when no refresh token comes back', async () => {
    const { ctl, auth, store } = setup({ refresh_revoke_pending: 'cookie' });
    const login = auth.login('cashier', 'pw');
    const req = ctl.expectOne('/api/auth/login/');
    expect(req.request.headers.get('X-Refresh-Cookie')).toBe('1');
    req.flush({ access: 'a1', user });
    expect(await login).toEqual({ user, offline: false });
    expect(store.get('access_token')).toBe('a1');
    expect(store.get('refresh_cookie')).toBe('1');
    expect(store.get('refresh_revoke_pending')).toBeNull();
  });

  it.each<[number, Record<string, string>, string]>([
    [401, { detail: 'بيانات الدخول خاطئة' }, 'بيانات الدخول خاطئة'],
    [400, {}, 'اسم المستخدم أو كلمة المرور غير صحيحة'],
    [429, { detail: 'محاولات كثيرة' }, 'محاولات كثيرة'],
  ])('shows the reason of a refused sign-in (%i)', async (status, body, text) => {
    const { ctl, auth } = setup({});
    const login = auth.login('cashier', 'wrong');
    ctl.expectOne('/api/auth/login/').flush(body, { status, statusText: 'x' });
    await expect(login).rejects.toThrow(text);
  });

  it.each<[number, string]>([
    [401, 'الرمز غير صحيح'],
    [403, 'لم يُضبط رمز لهذا المستخدم — يضبطه المدير من إدارة المستخدمين'],
    [429, 'محاولات كثيرة — انتظر قليلاً ثم أعد المحاولة'],
    [500, 'تعذّر تبديل المستخدم'],
    [503, VaultMessages.noSavedCredentials],
  ])('names a refused quick code by the server\'s status (%i), or by the vault when the server is down', async (status, text) => {
    const { ctl, auth } = setup({});
    const login = auth.quickLogin(2, '9999');
    ctl.expectOne('/api/auth/quick-login/').flush({ detail: 'x' }, { status, statusText: 'x' });
    const error = await login.then(() => null, (e: unknown) => e);
    expect(quickCodeError(error)).toBe(text);
  });

  it('refuses a malformed reply instead of storing it', async () => {
    const { ctl, auth, store } = setup({});
    const login = auth.login('cashier', 'pw');
    ctl.expectOne('/api/auth/login/').flush({ access: 'a1', user: { name: 'x' } });
    await expect(login).rejects.toThrow('ردّ غير صالح من الخادم.');
    expect(store.get('access_token')).toBeNull();
  });

  it.each([0, 503, 504])('falls back to the offline vault when the server answers %i', async (status) => {
    const { ctl, auth } = setup({});
    const login = auth.login('cashier', 'pw');
    ctl.expectOne('/api/auth/login/').flush(null, { status, statusText: 'x' });
    await expect(login).rejects.toThrow('لا توجد بيانات دخول محفوظة لهذا المستخدم أوفلاين');
  });

  it('signs in again with the server down from the vault sealed online, with the real token and a new sign-in epoch', async () => {
    const { ctl, auth, store } = setup({});
    const online = auth.login('cashier', 'pw');
    ctl.expectOne('/api/auth/login/').flush({ access: 'a1', user });
    await online;
    expect(auth.signInEpoch()).toBe(1);
    await vi.waitFor(() => expect(store.keys().some((k) => k.includes('::vault::') && k.endsWith('::pwd:cashier'))).toBe(true), { timeout: 5000 });

    // Another user signed in since; their refresh token must not stay with this session.
    store.set('current_user', JSON.stringify({ ...user, id: 3, username: 'admin' }));
    store.set('refresh_token', 'admins-refresh');
    const offline = auth.login('cashier', 'pw');
    ctl.expectOne('/api/auth/login/').flush(null, { status: 503, statusText: 'x' });
    expect(await offline).toEqual({ user, offline: true });
    expect(store.get('access_token')).toBe('a1');
    expect(store.get('refresh_token')).toBeNull();
    expect(auth.signInEpoch()).toBe(2);

    const wrong = auth.login('cashier', 'nope');
    ctl.expectOne('/api/auth/login/').flush(null, { status: 0, statusText: 'x' });
    await expect(wrong).rejects.toThrow('اسم المستخدم أو كلمة المرور غير صحيحة');
    expect(auth.signInEpoch()).toBe(2);
  });
});

describe('active users', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => vi.unstubAllGlobals());

  it('reads every page once and serves the list from memory, from storage when the server fails', async () => {
    const { ctl, auth, store } = setup({ access_token: 't' });
    const list = auth.getActiveUsers();
    const first = ctl.expectOne((r) => r.url === '/api/auth/active-users/');
    expect(first.request.params.get('page')).toBe('1');
    expect(first.request.params.get('page_size')).toBe('100');
    first.flush({ count: 2, next: 'x', total_pages: 2, results: [user] });
    await flushMicrotasks();
    const second = ctl.expectOne((r) => r.url === '/api/auth/active-users/');
    expect(second.request.params.get('page')).toBe('2');
    second.flush({ count: 2, next: null, total_pages: 2, results: [{ ...user, id: 3, username: 'w' }, { junk: true }] });
    expect((await list).map((u) => u.username)).toEqual(['cashier', 'w']);
    expect(await auth.getActiveUsers()).toHaveLength(2);
    ctl.expectNone(() => true);
    auth.invalidateActiveUsers();
    const again = auth.getActiveUsers();
    ctl.expectOne((r) => r.url === '/api/auth/active-users/').flush(null, { status: 0, statusText: 'x' });
    expect((await again).map((u) => u.username)).toEqual(['cashier', 'w']);
    expect(store.get('cached_active_users')).not.toBeNull();
  });
});
