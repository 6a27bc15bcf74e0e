import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { isDesktop } from '../platform/desktop-mode';
import { LOCAL_STORE } from '../storage/store-tokens';
import { apiUrl } from './api-paths';
import {
  PROBE_TIMEOUT_MS, ProbeOutcome, ReachabilityState, ReachabilityStatus, afterProbe, afterRequestFailure,
  clockOffsetFromDate, initialReachability, probeAfterSuccess, scheduleNext,
} from './reachability-rules';
import { SessionKeys } from './session-keys';
import { ShopHostService } from './shop-host.service';
import { shopScopedKey } from './shop-host';

function browserOnline(): boolean {
  return globalThis.navigator?.onLine !== false;
}

function pageHidden(): boolean {
  return globalThis.document?.visibilityState === 'hidden';
}

/**
 * Whether the shop server can be reached, and how well: "online", "slow" or
 * "offline", from health probes and from the application's own requests. Also
 * keeps the server clock's offset from the `Date` header.
 */
@Injectable({ providedIn: 'root' })
export class ReachabilityService {
  private readonly host = inject(ShopHostService);
  private readonly store = inject(LOCAL_STORE);
  private readonly state = signal<ReachabilityState>(initialReachability(browserOnline()));
  private timer: ReturnType<typeof setTimeout> | null = null;
  private probing = false;
  private offset = signal(this.readOffset());

  readonly status = computed<ReachabilityStatus>(() => this.state().status);
  readonly latencyMs = computed(() => this.state().latencyMs);
  /** The server can be reached (possibly slowly). */
  readonly isOnline = computed(() => this.state().status !== 'offline');
  readonly isSlow = computed(() => this.state().status === 'slow');
  /** The live feed is connected. */
  readonly realtimeConnected = computed(() => this.state().feedConnected);
  readonly clockOffsetMs = this.offset.asReadonly();

  constructor() {
    const onOnline = () => void this.probe();
    const onOffline = () => this.setState({ ...this.state(), status: 'offline' }, true);
    const onVisible = () => { if (!pageHidden()) void this.probe(); };
    globalThis.addEventListener?.('online', onOnline);
    globalThis.addEventListener?.('offline', onOffline);
    globalThis.document?.addEventListener('visibilitychange', onVisible);
    inject(DestroyRef).onDestroy(() => {
      globalThis.removeEventListener?.('online', onOnline);
      globalThis.removeEventListener?.('offline', onOffline);
      globalThis.document?.removeEventListener('visibilitychange', onVisible);
      this.clearTimer();
    });
  }

  /** Starts watching: one probe now, then on its schedule. */
  start(): void {
    void this.probe();
  }

  /** Probes the health endpoint once (not while hidden or while another probe runs). */
  async probe(): Promise<void> {
    if (this.probing || pageHidden()) return;
    if (isDesktop() && !this.host.isConfigured()) {
      this.setState({ ...this.state(), status: 'offline' }, false);
      this.reschedule();
      return;
    }
    this.probing = true;
    try {
      const outcome = await this.runProbe();
      this.setState(afterProbe(this.state(), outcome, Date.now()), false);
    } finally {
      this.probing = false;
      this.reschedule();
    }
  }

  /** An application request failed on the network (status 0, or a time-out). */
  noteRequestFailure(timeout: boolean): void {
    const { state, probe } = afterRequestFailure(this.state(), { timeout, browserOnline: browserOnline() }, Date.now());
    this.setState(state, !probe);
    if (probe) void this.probe();
  }

  /** An application request succeeded. */
  noteSuccess(): void {
    if (probeAfterSuccess(this.state(), Date.now())) void this.probe();
  }

  setRealtimeConnected(connected: boolean): void {
    if (this.state().feedConnected === connected) return;
    this.state.set({ ...this.state(), feedConnected: connected });
    if (this.state().status === 'online') this.reschedule();
  }

  /** Reads the stored offset again (after a change of shop). */
  reloadClockOffset(): void {
    this.offset.set(this.readOffset());
  }

  private async runProbe(): Promise<ProbeOutcome> {
    const url = `${apiUrl(this.host.apiBase(), 'health/')}?ngsw-bypass=true&t=${Date.now()}`;
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
    const started = performance.now();
    try {
      const response = await fetch(url, { cache: 'no-store', signal: abort.signal });
      const latencyMs = Math.round(performance.now() - started);
      if (isDesktop() && this.neverLeftMachine(response)) return { kind: 'failure' };
      const offset = clockOffsetFromDate(response.headers.get('Date'), Date.now());
      if (offset !== null) this.storeOffset(offset);
      return response.ok ? { kind: 'reply', latencyMs } : { kind: 'failure' };
    } catch {
      return abort.signal.aborted ? { kind: 'timeout' } : { kind: 'failure' };
    } finally {
      clearTimeout(timer);
    }
  }

  /** On the desktop a 404, an HTML page or an answer from the shell's own origin never reached a shop. */
  private neverLeftMachine(response: Response): boolean {
    if (response.status === 404) return true;
    if ((response.headers.get('content-type') ?? '').includes('text/html')) return true;
    const own = globalThis.location?.origin;
    return !!own && !!response.url && response.url.startsWith(own);
  }

  /** Applies a new state; a change of status resets the back-off and, when asked, the schedule. */
  private setState(next: ReachabilityState, rescheduleOnChange: boolean): void {
    const changed = next.status !== this.state().status;
    this.state.set(changed ? { ...next, backoff: 0 } : next);
    if (changed && rescheduleOnChange) this.reschedule();
  }

  private reschedule(): void {
    this.clearTimer();
    const { delayMs, state } = scheduleNext(this.state());
    this.state.set(state);
    this.timer = setTimeout(() => void this.probe(), delayMs);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private readOffset(): number {
    const n = Number(this.store.get(shopScopedKey(SessionKeys.clockOffset, this.store)));
    return Number.isFinite(n) ? n : 0;
  }

  private storeOffset(ms: number): void {
    this.offset.set(ms);
    this.store.set(shopScopedKey(SessionKeys.clockOffset, this.store), String(ms));
  }
}
