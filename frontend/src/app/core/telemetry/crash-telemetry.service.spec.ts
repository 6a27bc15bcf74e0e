import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOCAL_STORE } from '../storage/store-tokens';
import { memoryStore } from '../storage/web-storage';
import { CrashTelemetryService } from './crash-telemetry.service';
import { isBrowserExtensionError, isChunkLoadErrorMessage, isOpaqueCrossOriginScriptError, tryAutoReloadForChunkError } from './crash-helpers';

const REPORTS = '/api/app-update/report-error/';

function setup(storage: Record<string, string> = {}) {
  const store = memoryStore(storage);
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), provideRouter([]), { provide: LOCAL_STORE, useValue: store }],
  });
  const svc = TestBed.inject(CrashTelemetryService);
  svc.start();
  return { store, svc, ctl: TestBed.inject(HttpTestingController) };
}

describe('error report service', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('waits for the oldest send of the hour to age out (plus 250 ms) before the eleventh', async () => {
    const now = Date.UTC(2026, 11, 21, 10, 0, 0);
    vi.useFakeTimers({ now, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const sent = Array.from({ length: 10 }, (_, i) => now - 59 * 60_000 + i * 1_000);
    const { ctl } = setup({ kesto_telemetry_outbound_timestamps: JSON.stringify(sent) });
    TestBed.inject(CrashTelemetryService).report('crash', 'over the quota');
    ctl.expectNone(REPORTS);
    await vi.advanceTimersByTimeAsync(60_000 + 249);
    ctl.expectNone(REPORTS);
    await vi.advanceTimersByTimeAsync(1);
    expect(ctl.match(REPORTS).map((r) => r.request.body.message)).toEqual(['over the quota']);
  });

  it('reports uncaught errors once, and ignores opaque and extension errors', () => {
    const { ctl, svc } = setup();
    const error = new Error('Bearer abcdefgh broke');
    svc.markErrorReported(error);
    window.dispatchEvent(new ErrorEvent('error', { error, message: error.message }));
    window.dispatchEvent(new ErrorEvent('error', { message: 'Script error.' }));
    window.dispatchEvent(new ErrorEvent('error', { message: 'x', filename: 'chrome-extension://abc/content.js', error: new Error('ext') }));
    window.dispatchEvent(new ErrorEvent('error', { message: 'real', filename: 'https://shop.test/main.js?v=1', lineno: 3, colno: 9, error: new Error('real failure for a@b.co') }));
    const [report] = ctl.match(REPORTS);
    expect(report.request.body).toMatchObject({
      error_type: 'crash', severity: 'critical', message: 'real failure for [REDACTED_EMAIL]',
      details: { source: 'window.error', filename: '/main.js', lineno: 3, colno: 9 },
    });
    ctl.expectNone(REPORTS);
  });
});

describe('error helpers', () => {
  it.each([
    ['ChunkLoadError: Loading chunk 7 failed.', true],
    ['Loading chunk app-pos failed', true],
    ['Failed to fetch dynamically imported module: https://x/chunk-A.js', true],
    ['importing a module script failed.', true],
    ['Loading chunk failed', false],
    ['TypeError: x is undefined', false],
  ])('chunk failure: %s', (message, chunk) => {
    expect(isChunkLoadErrorMessage(message)).toBe(chunk);
  });

  it('tells extension and opaque errors apart', () => {
    expect(isBrowserExtensionError(null, 'Error\n    at f (moz-extension://x/a.js:1:1)')).toBe(true);
    expect(isBrowserExtensionError('https://shop.test/main.js', 'Error\n    at f (https://shop.test/main.js:1:1)')).toBe(false);
    expect(isOpaqueCrossOriginScriptError({ message: 'Script error' })).toBe(true);
    expect(isOpaqueCrossOriginScriptError({ message: 'Script error.', lineno: 4 })).toBe(false);
  });

  it('reloads at most once a minute, and only online', () => {
    const store = memoryStore();
    const reload = vi.fn();
    expect(tryAutoReloadForChunkError({ sessionStore: store, online: false, now: 1_000_000, reload })).toBe(false);
    expect(tryAutoReloadForChunkError({ sessionStore: store, now: 1_000_000, reload })).toBe(true);
    expect(tryAutoReloadForChunkError({ sessionStore: store, now: 1_059_999, reload })).toBe(false);
    expect(tryAutoReloadForChunkError({ sessionStore: store, now: 1_060_000, reload })).toBe(true);
    expect(reload).toHaveBeenCalledTimes(2);
  });
});
