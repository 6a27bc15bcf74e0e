import { HttpErrorResponse, provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { ErrorHandler } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter, withNavigationErrorHandler } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DESKTOP_NATIVE_INVOKE, NativeInvoke } from '../core/platform/native-invoke';
import { NoticeService } from '../core/notices/notice.service';
import { ReachabilityService } from '../core/session/reachability.service';
import { LOCAL_STORE, SESSION_STORE } from '../core/storage/store-tokens';
import { KeyValueStore, memoryStore } from '../core/storage/web-storage';
import { CrashTelemetryService } from '../core/telemetry/crash-telemetry.service';
import { KestoErrorHandler, handleNavigationError, unwrapError } from '../core/telemetry/error-handler';
import { HeartbeatService } from '../core/session/heartbeat.service';
import { INACTIVITY_LIMIT_MS, InactivityService } from './inactivity.service';

const g = globalThis as Record<string, unknown>;

function setup(opts: { storage?: Record<string, string>; desktop?: boolean; invoke?: NativeInvoke } = {}) {
  g['__KESTO_FORCE_DESKTOP__'] = !!opts.desktop;
  const store: KeyValueStore = memoryStore(opts.storage ?? {});
  const sessionStore: KeyValueStore = memoryStore();
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: LOCAL_STORE, useValue: store },
      { provide: SESSION_STORE, useValue: sessionStore },
      { provide: ErrorHandler, useClass: KestoErrorHandler },
      ...(opts.invoke ? [{ provide: DESKTOP_NATIVE_INVOKE, useValue: opts.invoke }] : []),
    ],
  });
  const navigate = vi.spyOn(TestBed.inject(Router), 'navigate').mockResolvedValue(true);
  return { store, sessionStore, navigate, ctl: TestBed.inject(HttpTestingController) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
afterEach(() => {
  delete g['__KESTO_FORCE_DESKTOP__'];
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('inactivity sign-out', () => {
  const NOW = 10_000_000_000;

  it.each<[string, number, boolean, boolean]>([
    ['two hours and a minute idle, online', INACTIVITY_LIMIT_MS + 60_000, true, true],
    ['exactly two hours idle', INACTIVITY_LIMIT_MS, true, false],
    ['two hours and a minute idle, offline', INACTIVITY_LIMIT_MS + 60_000, false, false],
  ])('%s', (_n, idle, online, signsOut) => {
    const { store, navigate } = setup({ storage: { access_token: 't', last_activity: String(NOW - idle) } });
    const reach = TestBed.inject(ReachabilityService);
    if (!online) window.dispatchEvent(new Event('offline'));
    expect(reach.isOnline()).toBe(online);
    expect(TestBed.inject(InactivityService).check(NOW)).toBe(signsOut);
    expect(store.get('access_token')).toBe(signsOut ? null : 't');
    if (signsOut) expect(navigate).toHaveBeenCalledWith(['/login'], { queryParams: { reason: 'inactive' } });
  });

  it('goes by this tab\'s own activity when the storage keeps no activity time (a full quota)', () => {
    vi.useFakeTimers({ now: NOW });
    const { store } = setup({ storage: { access_token: 't' } });
    const set = store.set.bind(store);
    store.set = (key, value) => { if (key !== 'last_activity') set(key, value); };
    const svc = TestBed.inject(InactivityService);
    svc.start();
    expect(store.get('last_activity')).toBeNull();
    expect(svc.check(NOW + 60_000)).toBe(false);
    expect(store.get('access_token')).toBe('t');
    expect(svc.check(NOW + INACTIVITY_LIMIT_MS + 60_000)).toBe(true);
    svc.stop();
  });

  it('writes activity at most every five seconds, shared through storage', () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const { store } = setup();
    const svc = TestBed.inject(InactivityService);
    svc.start();
    expect(store.get('last_activity')).toBe('1000000');
    vi.advanceTimersByTime(3_000);
    window.dispatchEvent(new Event('keydown'));
    expect(store.get('last_activity')).toBe('1000000');
    vi.advanceTimersByTime(2_000);
    window.dispatchEvent(new Event('mousemove'));
    expect(store.get('last_activity')).toBe('1005000');
    svc.stop();
  });
});

describe('device heartbeat', () => {
  const ua = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';

  it('beats in web mode with the web payload', async () => {
    const { ctl } = setup({ storage: { kesto_web_device_id: 'web-abcdefg-1' } });
    void TestBed.inject(HeartbeatService).beat();
    const req = ctl.expectOne('/api/app-update/heartbeat/');
    expect(req.request.body).toMatchObject({ device_id: 'web-abcdefg-1', device_name: 'نقطة بيع الويب', app: 'web', is_native: false, app_version: '' });
    expect(req.request.body).not.toHaveProperty('flavor');
    req.flush({ update_available: true, latest_version: '9.9.9' });
    await settle();
    expect(TestBed.inject(HeartbeatService).updateNotice()).toBeNull();
  });

  it('does not beat on the desktop before a shop is chosen', async () => {
    const { ctl } = setup({ desktop: true });
    await TestBed.inject(HeartbeatService).beat();
    ctl.expectNone(() => true);
  });

  it('shows the desktop update notice unless that version was put off, and opens only safe downloads', async () => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: ua, onLine: true });
    const invoke = vi.fn(async () => '1.1.38') as unknown as NativeInvoke;
    const { ctl, store } = setup({ desktop: true, invoke, storage: { kesto_desktop_tenant_host: 'shop.example.com' } });
    const hb = TestBed.inject(HeartbeatService);
    await TestBed.inject((await import('../core/platform/app-version.service')).AppVersionService).load();
    void hb.beat();
    const req = ctl.expectOne('/api/app-update/heartbeat/');
    expect(req.request.body).toMatchObject({ device_name: 'كستو لسطح المكتب (Linux)', flavor: 'linux', app: 'desktop', is_native: true, app_version: '1.1.38', tenant: 'shop.example.com' });
    req.flush({ update_available: true, latest_version: '1.2.0', download_url: 'http://downloads.example.com/kesto.deb' });
    await settle();
    expect(hb.updateNotice()).toMatchObject({ currentVersion: '1.1.38', latestVersion: '1.2.0', message: 'يتوفر إصدار أحدث من تطبيق كستو لسطح المكتب.' });
    const open = vi.fn();
    vi.stubGlobal('open', open);
    expect(hb.downloadUpdate()).toBe(false);
    expect(open).not.toHaveBeenCalled();

    hb.later();
    expect(hb.updateNotice()).toBeNull();
    expect(JSON.parse(store.get('kesto_desktop_update_snooze_v1')!).version).toBe('1.2.0');
    void hb.beat();
    ctl.expectOne('/api/app-update/heartbeat/').flush({ update_available: true, latest_version: '1.2.0' });
    await settle();
    expect(hb.updateNotice()).toBeNull();
    void hb.beat();
    ctl.expectOne('/api/app-update/heartbeat/').flush({ update_available: true, latest_version: '1.2.1', download_url: 'https://downloads.example.com/kesto.deb' });
    await settle();
    expect(hb.updateNotice()?.latestVersion).toBe('1.2.1');
    expect(hb.downloadUpdate()).toBe(true);
    expect(open).toHaveBeenCalledWith('https://downloads.example.com/kesto.deb', '_blank', 'noopener');
    void hb.beat();
    ctl.expectOne('/api/app-update/heartbeat/').flush({ update_available: false });
    await settle();
    expect(hb.updateNotice()).toBeNull();
  });
});

describe('global error handler', () => {
  it('reports a failed request as a network report with its level', async () => {
    const { ctl } = setup();
    TestBed.inject(CrashTelemetryService).start();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const handler = TestBed.inject(ErrorHandler);
    handler.handleError(new HttpErrorResponse({ status: 503, statusText: 'Unavailable', url: 'http://x/api/a/?token=1' }));
    const [report] = ctl.match('/api/app-update/report-error/');
    expect(report.request.body).toMatchObject({ error_type: 'network', severity: 'warning', details: { status: 503, url: 'http://x/api/a/' } });
  });

  it('reloads once a minute at most for a screen whose files failed, and tells why otherwise', () => {
    const { sessionStore } = setup();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const reload = vi.fn();
    vi.stubGlobal('location', { ...location, reload, pathname: '/products' });
    const handler = TestBed.inject(ErrorHandler) as KestoErrorHandler;
    handler.handleError(new Error('Failed to fetch dynamically imported module: /chunk-ABC.js'));
    expect(reload).toHaveBeenCalledOnce();
    expect(Number(sessionStore.get('kesto_chunk_reload_at'))).toBeGreaterThan(0);
    handler.chunkFailed('Loading chunk 12 failed', true);
    expect(reload).toHaveBeenCalledOnce();
    expect(TestBed.inject(NoticeService).notices().map((n) => n.title)).toEqual(['تعذّر فتح هذه الشاشة في وضع الأوفلاين']);
  });

  it('reports a screen whose files failed to load once, however many hooks then see the failed navigation', async () => {
    const chunkError = new Error('Failed to fetch dynamically imported module: /chunk-XYZ.js');
    const failing = new Error('boom in a guard');
    g['__KESTO_FORCE_DESKTOP__'] = false;
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(),
        provideHttpClientTesting(),
        provideRouter([
          { path: 'broken', loadComponent: () => Promise.reject(chunkError) },
          { path: 'guarded', canActivate: [() => { throw failing; }], children: [] },
        ], withNavigationErrorHandler(handleNavigationError)),
        { provide: LOCAL_STORE, useValue: memoryStore() },
        { provide: SESSION_STORE, useValue: memoryStore() },
        { provide: ErrorHandler, useClass: KestoErrorHandler },
      ],
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const reload = vi.fn();
    vi.stubGlobal('location', { ...location, reload, pathname: '/' });
    const telemetry = TestBed.inject(CrashTelemetryService);
    telemetry.start();
    const report = vi.spyOn(telemetry, 'report');
    const router = TestBed.inject(Router);
    const handler = TestBed.inject(ErrorHandler);

    for (const [url, error] of [['/broken', chunkError], ['/guarded', failing]] as const) {
      // A router link hands the rejected navigation to the error handler; code that
      // drops the promise leaves it to the window's rejection hook.
      const rejected = await router.navigateByUrl(url).then(() => null, (e: unknown) => e);
      expect(rejected).toBe(error);
      handler.handleError(rejected);
      window.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: rejected }));
    }
    expect(report.mock.calls.map(([type, message, , level]) => [type, message, level])).toEqual([
      ['crash', chunkError.message, 'warning'],
      ['crash', failing.message, 'critical'],
    ]);
    expect(reload).toHaveBeenCalledOnce();
  });

  it('never throws, even for odd values', () => {
    setup();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const handler = TestBed.inject(ErrorHandler);
    for (const odd of [undefined, null, 42, 'Script error.', { rejection: { cause: new Error('deep') } }, Object.create(null)]) {
      expect(() => handler.handleError(odd)).not.toThrow();
    }
  });

  it('unwraps rejections and causes', () => {
    const inner = new Error('inner');
    expect(unwrapError({ rejection: inner })).toBe(inner);
    expect(unwrapError(new Error('', { cause: inner }))).toBe(inner);
    expect((unwrapError(new Error('outer', { cause: inner })) as Error).message).toBe('outer');
  });
});

describe('error reports', () => {
  it('sends stored reports one at a time, keeps them on a failure and drops them on 400', async () => {
    const { ctl, store } = setup();
    const telemetry = TestBed.inject(CrashTelemetryService);
    telemetry.start();
    telemetry.report('crash', 'first failure');
    ctl.expectOne('/api/app-update/report-error/').flush(null, { status: 503, statusText: 'x' });
    await settle();
    expect(JSON.parse(store.get('kesto_pending_error_reports')!)).toHaveLength(1);
    telemetry.report('printer', 'paper out', { printer: 'front' }, 'info');
    const second = ctl.expectOne('/api/app-update/report-error/');
    expect(second.request.body.message).toBe('first failure');
    second.flush(null, { status: 400, statusText: 'bad' });
    await settle();
    const third = ctl.expectOne('/api/app-update/report-error/');
    expect(third.request.body).toMatchObject({ error_type: 'printer', severity: 'info', details: { printer: 'front', app: 'web' } });
    third.flush({}, { status: 201, statusText: 'Created' });
    await settle();
    expect(JSON.parse(store.get('kesto_pending_error_reports')!)).toEqual([]);
    expect(JSON.parse(store.get('kesto_telemetry_outbound_timestamps')!)).toHaveLength(3);
  });

  it('hands native crash records over on the desktop and keeps the native side informed', async () => {
    const calls: [string, unknown][] = [];
    const invoke = vi.fn(async (cmd: string, args: unknown) => {
      calls.push([cmd, args]);
      return cmd === 'take_pending_crash_reports' ? [JSON.stringify({ kind: 'native_crash', message: 'boom' })] : null;
    }) as unknown as NativeInvoke;
    const { ctl } = setup({ desktop: true, invoke, storage: { kesto_desktop_tenant_host: 'shop.example.com' } });
    TestBed.inject(CrashTelemetryService).start();
    await vi.waitFor(() => expect(calls.map(([c]) => c)).toContain('take_pending_crash_reports'));
    expect(calls).toContainEqual(['mark_session_state', { inBackground: false }]);
    expect(calls).toContainEqual(['record_nav_breadcrumb', { route: '/' }]);
    await vi.waitFor(() => expect(ctl.match('/api/app-update/report-error/').map((r) => r.request.body.message)).toEqual(['Native crash: boom']));
  });
});
