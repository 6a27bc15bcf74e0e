import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { DestroyRef, Injectable, effect, inject } from '@angular/core';
import { NavigationEnd, Router } from '@angular/router';
import { Subscription, filter, firstValueFrom } from 'rxjs';
import { NATIVE_OFFLINE_COMMANDS } from '../platform/native-commands';
import { DESKTOP_NATIVE_INVOKE, NativeInvoke, resolveNativeInvoke } from '../platform/native-invoke';
import { BUILD_SHA, BUILD_TIME } from '../config/build-info';
import { AppVersionService } from '../platform/app-version.service';
import { isDesktop } from '../platform/desktop-mode';
import { API_PREFIX, apiUrl } from '../session/api-paths';
import { ReachabilityService } from '../session/reachability.service';
import { RequestErrorLog } from '../session/request-error-log';
import { silent } from '../session/request-options';
import { ShopHostService } from '../session/shop-host.service';
import { deviceId } from '../platform/device-id';
import { LOCAL_STORE } from '../storage/store-tokens';
import { isUsable } from '../storage/web-storage';
import { CrashBuffer, Severity } from './crash-buffer';
import { failureMessage, isBrowserExtensionError, isOpaqueCrossOriginScriptError, parseNativeCrashLines } from './crash-helpers';
import { sanitizeRoutePath } from './scrub';

const RATE_RETRY_MARGIN_MS = 250;
const RATE_RETRY_MIN_MS = 1_000;

/**
 * Collects the page's failures, the native half's crash records and the trail
 * of visited routes, and sends them one by one to the shop's error-report
 * endpoint, scrubbed and within the buffer's limits.
 */
@Injectable({ providedIn: 'root' })
export class CrashTelemetryService {
  private readonly http = inject(HttpClient);
  private readonly router = inject(Router);
  private readonly host = inject(ShopHostService);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly appVersion = inject(AppVersionService);
  private readonly requestErrors = inject(RequestErrorLog);
  private readonly invokeToken = inject(DESKTOP_NATIVE_INVOKE);
  private readonly reported = new WeakSet<object>();
  private buffer: CrashBuffer | null = null;
  private started = false;
  private sending = false;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private navigation: Subscription | null = null;
  private readonly removers: (() => void)[] = [];

  constructor() {
    effect(() => {
      const online = this.reach.isOnline();
      if (this.started && online && this.host.isConfigured()) void this.flush();
    });
    inject(DestroyRef).onDestroy(() => this.destroy());
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.buffer = new CrashBuffer({
      store: isUsable(this.store) ? this.store : null,
      deviceId: () => deviceId(this.store),
    });
    this.listen(globalThis as unknown as EventTarget, 'error', (e) => this.onWindowError(e as ErrorEvent));
    this.listen(globalThis as unknown as EventTarget, 'unhandledrejection', (e) => this.onRejection(e as PromiseRejectionEvent));
    this.listen(globalThis as unknown as EventTarget, 'online', () => void this.flush(true));
    this.listen(globalThis as unknown as EventTarget, 'pagehide', () => this.markBackground(true));
    this.listen(globalThis as unknown as EventTarget, 'pageshow', () => this.markBackground(false));
    if (globalThis.document) this.listen(document, 'visibilitychange', () => this.markBackground(document.visibilityState === 'hidden'));

    this.recordBreadcrumb(this.router.url || globalThis.location?.pathname || '/');
    this.navigation = this.router.events
      .pipe(filter((e): e is NavigationEnd => e instanceof NavigationEnd))
      .subscribe((e) => this.recordBreadcrumb(e.urlAfterRedirects));

    if (isDesktop()) {
      this.markBackground(globalThis.document?.visibilityState === 'hidden');
      void this.appVersion.load();
      void this.collectPendingNativeCrashes();
    }
    if (this.buffer.peekNext()) void this.flush();
  }

  /** Reports one failure; severity defaults to "critical" for crashes, else "warning". */
  report(errorType: string, message: string, details?: unknown, severity?: Severity): void {
    const buffer = this.buffer;
    if (!buffer) return;
    const level: Severity = severity ?? (errorType === 'crash' ? 'critical' : 'warning');
    const extra: Record<string, unknown> = { app: isDesktop() ? 'desktop' : 'web', build: BUILD_TIME, build_sha: BUILD_SHA };
    const version = this.appVersion.version();
    if (isDesktop() && version) extra['app_version'] = version;
    const recent = this.requestErrors.entries();
    if ((errorType === 'crash' || level === 'critical') && recent.length) extra['recent_request_errors'] = recent;
    buffer.enqueue({
      errorType,
      severity: level,
      message: message.trim() || 'Unknown error',
      details,
      extra,
      fallbackRoute: globalThis.location?.pathname || '/',
    });
    void this.flush();
  }

  /** Remembers an error (and its cause) as reported, so the page-wide hooks skip it. */
  markErrorReported(error: unknown): void {
    if (typeof error !== 'object' || error === null) return;
    this.reported.add(error);
    const cause = (error as { cause?: unknown }).cause;
    if (typeof cause === 'object' && cause !== null) this.reported.add(cause);
  }

  /** Whether an error was already reported (or handed to the error handler). */
  wasReported(error: unknown): boolean {
    return typeof error === 'object' && error !== null && this.reported.has(error);
  }

  recordBreadcrumb(url: string): string {
    const route = this.buffer ? this.buffer.pushBreadcrumb(url) : sanitizeRoutePath(url);
    const invoke = this.nativeInvoke();
    if (invoke) invoke(NATIVE_OFFLINE_COMMANDS.recordNavBreadcrumb, { route }).catch(() => undefined);
    return route;
  }

  /** Sends stored reports one at a time while the server can be reached and the hourly quota allows. */
  async flush(forced = false): Promise<void> {
    const buffer = this.buffer;
    if (!buffer || this.sending || globalThis.navigator?.onLine === false) return;
    if (!forced && !this.reach.isOnline()) return;
    if (!this.host.apiOrigin()) return;
    const entry = buffer.peekNext();
    if (!entry) return;
    const now = Date.now();
    const nextAt = buffer.nextAllowedSendAt(now);
    if (nextAt !== null) {
      this.retryTimer ??= setTimeout(() => {
        this.retryTimer = null;
        void this.flush();
      }, Math.max(RATE_RETRY_MIN_MS, nextAt - now + RATE_RETRY_MARGIN_MS));
      return;
    }
    this.sending = true;
    buffer.markInFlight(entry.id);
    buffer.recordRateHit(now);
    const body = { ...entry.payload, device_id: entry.payload.device_id || deviceId(this.store) };
    let again = false;
    try {
      await firstValueFrom(this.http.post(apiUrl(API_PREFIX, 'app-update/report-error/'), body, { context: silent() }));
      buffer.acknowledgeSent(entry.id, entry.dedup_key, Date.now(), false);
      again = true;
    } catch (error) {
      buffer.markInFlight(null);
      if (error instanceof HttpErrorResponse && error.status === 400) {
        buffer.dropEntry(entry.id);
        again = true;
      }
    } finally {
      this.sending = false;
    }
    if (again) await this.flush(forced);
  }

  private onWindowError(e: ErrorEvent): void {
    if (isOpaqueCrossOriginScriptError(e)) return;
    const error: unknown = e.error;
    const stack = error instanceof Error ? error.stack : undefined;
    if (isBrowserExtensionError(e.filename, stack)) return;
    if (this.wasReported(error)) return;
    this.markErrorReported(error);
    this.report('crash', failureMessage(error, e.message || 'Uncaught window error'), {
      source: 'window.error',
      filename: sanitizeRoutePath(e.filename),
      lineno: e.lineno,
      colno: e.colno,
      stack,
    }, 'critical');
  }

  private onRejection(e: PromiseRejectionEvent): void {
    const reason: unknown = e.reason;
    const stack = reason instanceof Error ? reason.stack : undefined;
    if (isBrowserExtensionError(null, stack)) return;
    if (this.wasReported(reason)) return;
    this.markErrorReported(reason);
    this.report('crash', failureMessage(reason, 'Unhandled promise rejection'), { source: 'window.unhandledrejection', stack }, 'critical');
  }

  private async collectPendingNativeCrashes(): Promise<void> {
    const invoke = this.nativeInvoke();
    if (!invoke) return;
    try {
      const lines = await invoke<unknown>(NATIVE_OFFLINE_COMMANDS.takePendingCrashReports, {});
      if (!Array.isArray(lines) || lines.length === 0) return;
      for (const r of parseNativeCrashLines(lines)) this.report(r.errorType, r.message, r.details, r.severity);
    } catch { /* native telemetry is optional */ }
  }

  private markBackground(inBackground: boolean): void {
    const invoke = this.nativeInvoke();
    if (invoke) invoke(NATIVE_OFFLINE_COMMANDS.markSessionState, { inBackground }).catch(() => undefined);
  }

  private nativeInvoke(): NativeInvoke | null {
    return isDesktop() ? resolveNativeInvoke(this.invokeToken) : null;
  }

  private listen(target: EventTarget, type: string, handler: (e: Event) => void): void {
    target.addEventListener(type, handler);
    this.removers.push(() => target.removeEventListener(type, handler));
  }

  private destroy(): void {
    this.removers.splice(0).forEach((remove) => remove());
    this.navigation?.unsubscribe();
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.started = false;
  }
}
