import { HttpClient, HttpContext, HttpErrorResponse, HttpHeaders } from '@angular/common/http';
import { DestroyRef, Injectable, InjectionToken, effect, inject, signal, untracked } from '@angular/core';
import { Subject, Subscription, firstValueFrom } from 'rxjs';
import { isDesktop } from '../../../core/platform/desktop-mode';
import { deviceId } from '../../../core/platform/device-id';
import { AuthService } from '../../../core/session/auth.service';
import { LiveFeedService } from '../../../core/session/live-feed.service';
import { LONG_REQUEST, silent } from '../../../core/session/request-options';
import { ReachabilityService } from '../../../core/session/reachability.service';
import { ShopHostService } from '../../../core/session/shop-host.service';
import { ShopSwitchParticipant } from '../../../core/session/shop-switch.service';
import { LOCAL_STORE } from '../../../core/storage/store-tokens';
import { mirrorTable } from '../../layout';
import { MirrorDriver, MirrorQuery, MirrorRow } from '../../mirror-driver/mirror-driver';
import { desktopDbName } from '../../native/db-name';
import { NATIVE_OFFLINE_COMMANDS, NATIVE_OFFLINE_EVENTS } from '../../../core/platform/native-commands';
import { DESKTOP_NATIVE_INVOKE, DESKTOP_NATIVE_LISTEN, NativeInvoke, resolveNativeInvoke, resolveNativeListen } from '../../../core/platform/native-invoke';
import { OutboxJob } from '../../store/job-row';
import { LOCAL_DATABASE } from '../../store/local-database';
import { SyncStartGate } from '../sync-start-gate';
import { DeltaPullEngine } from './delta-pull-engine';
import { pendingIdSets, reconcileDesktopOverrides, reconcileWebCaches, writeSideLists } from './mirror-apply';
import { RealtimeDeltaBridge } from './realtime-delta-bridge';
import { MIRROR_SYNC_LABELS, displayNameOf } from './sync-labels';
import { SyncProgress, SyncResult } from './sync-types';
import { SyncTransport } from './sync-transport';

type Doc = Record<string, unknown>;

export const MIRROR_PULL_INTERVAL_MS = 60_000;
export const FEED_FRESH_MS = 300_000;
export const MIRROR_FLAG_PREFIX = 'kesto_mirror_bootstrapped::';
export const MIRROR_FAILED_TEXT = 'تعذّر إكمال مزامنة المرآة';
export const SESSION_EXPIRED_TEXT = 'انتهت صلاحية جلسة المزامنة، يرجى إعادة تسجيل الدخول.';
export const NO_BACKEND_TEXT = 'واجهة الخادم غير متاحة لمزامنة المرآة في هذا الوضع.';

/** Replaces the mirror's driver (tests, or a host of its own). */
export const MIRROR_DRIVER_FACTORY = new InjectionToken<((tenantKey: string) => Promise<MirrorDriver> | MirrorDriver) | null>('MIRROR_DRIVER_FACTORY', { factory: () => null });

interface Bundle {
  tenantKey: string;
  driver: MirrorDriver;
  engine: DeltaPullEngine;
  bridge: RealtimeDeltaBridge;
  native: boolean;
  unlisten: (() => void)[];
}

const realToken = (t: string | null) => !!t && !t.startsWith('offline-token-');

/**
 * Keeps the mirror of the shop's data: the native sync on the desktop, the
 * page's own pull engine in a browser; at start, every 60 s (not while the
 * feed is live and the data fresh), when the server is back, after a fresh
 * sign-in and on demand; single rows from the live feed in between.
 */
@Injectable({ providedIn: 'root' })
export class MirrorSyncService implements ShopSwitchParticipant {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly host = inject(ShopHostService);
  private readonly feed = inject(LiveFeedService);
  private readonly store = inject(LOCAL_STORE);
  private readonly gate = inject(SyncStartGate);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly driverFactory = inject(MIRROR_DRIVER_FACTORY);
  private readonly invoke: NativeInvoke | null = resolveNativeInvoke(inject(DESKTOP_NATIVE_INVOKE, { optional: true }));
  private readonly listen = resolveNativeListen(inject(DESKTOP_NATIVE_LISTEN, { optional: true }));

  readonly bootstrapped = signal(false);
  readonly syncing = signal(false);
  readonly lastSyncAt = signal<number | null>(null);
  readonly lastError = signal<string | null>(null);
  readonly syncedLabels = signal<ReadonlySet<string>>(new Set());
  readonly storageDriver = signal<'sqlite' | 'indexeddb' | 'memory'>(isDesktop() ? 'sqlite' : typeof indexedDB === 'undefined' ? 'memory' : 'indexeddb');
  readonly progress = signal<SyncProgress | null>(null);
  readonly updated$ = new Subject<string[]>();

  private bundle: Promise<Bundle | null> | null = null;
  private bundleKey = '';
  private inFlight: Promise<SyncResult | null> | null = null;
  private applyChain: Promise<void> = Promise.resolve();
  private started = false;
  private alive = true;
  private timer: ReturnType<typeof setInterval> | null = null;
  private feedSub: Subscription | null = null;
  private servedByEvent = false;

  constructor() {
    let wasOnline = this.reach.isOnline();
    let wasLive = this.reach.realtimeConnected();
    let epoch = this.auth.signInEpoch();
    effect(() => {
      const online = this.reach.isOnline();
      const live = this.reach.realtimeConnected();
      const now = this.auth.signInEpoch();
      const back = online && !wasOnline;
      const reconnected = live && !wasLive && this.lastSyncAt() !== null;
      const signedIn = now !== epoch;
      wasOnline = online;
      wasLive = live;
      epoch = now;
      if (this.started && (back || reconnected || signedIn)) untracked(() => void this.pullNow());
    });
    // A page going away stops a native run, so that the program's exit can close the database.
    const onLeave = () => void this.cancelNativeRun();
    globalThis.addEventListener?.('pagehide', onLeave);
    inject(DestroyRef).onDestroy(() => {
      globalThis.removeEventListener?.('pagehide', onLeave);
      void this.destroy();
    });
  }

  private async cancelNativeRun(): Promise<void> {
    const bundle = await this.bundle?.catch(() => null);
    if (bundle?.native && this.invoke) await this.invoke(NATIVE_OFFLINE_COMMANDS.syncCancel, { dbName: bundle.driver.dbName }).catch(() => undefined);
  }

  private tenantKey(): string {
    return this.db.tenantKey;
  }

  private flagKey(): string {
    return MIRROR_FLAG_PREFIX + this.tenantKey();
  }

  private wasLoaded(): boolean {
    return this.store.get(this.flagKey()) === '1';
  }

  /**
   * Whether the device holds a loaded mirror, opening it first when an earlier
   * run loaded it: a screen read offline right after start-up must not take the
   * mirror for absent only because its database is not open yet.
   */
  async openForReading(): Promise<boolean> {
    if (this.bootstrapped()) return true;
    if (!this.wasLoaded()) return false;
    await this.gate.opened;
    await this.ensureEngine().catch(() => null);
    return this.bootstrapped();
  }

  /** Called once the signed-in frame exists; every call pulls when it can (or opens the mirror for offline reads). */
  start(): void {
    void this.gate.opened.then(() => this.startNow());
  }

  private startNow(): void {
    if (!this.started) {
      this.started = true;
      this.feedSub = this.feed.syncEvents$.subscribe((e) => void this.onFeedEvent(e));
      this.timer = setInterval(() => this.onTimer(), MIRROR_PULL_INTERVAL_MS);
    }
    if (this.canSyncOnline()) void this.pullNow();
    else if (this.wasLoaded()) void this.ensureEngine();
  }

  private onTimer(): void {
    if (globalThis.document?.visibilityState === 'hidden' || this.syncing() || !this.canSyncOnline()) return;
    if (this.reach.realtimeConnected() && this.isFresh(FEED_FRESH_MS)) return;
    void this.pullNow();
  }

  canSyncOnline(): boolean {
    if (!this.alive || !this.reach.isOnline() || !realToken(this.auth.getToken())) return false;
    if (isDesktop()) return !!this.invoke && this.host.isConfigured();
    return true;
  }

  isFresh(ms: number): boolean {
    const at = this.lastSyncAt();
    return at !== null && Date.now() - at < ms;
  }

  getDesktopDbName(): string | null {
    return isDesktop() ? desktopDbName(this.tenantKey()) : null;
  }

  /** One mirror round, single-flight; null on failure (the text in `lastError`). */
  pullNow(): Promise<SyncResult | null> {
    this.inFlight ??= this.runPull().finally(() => {
      this.inFlight = null;
      this.syncing.set(false);
    });
    return this.inFlight;
  }

  private async runPull(): Promise<SyncResult | null> {
    this.syncing.set(true);
    this.lastError.set(null);
    try {
      const bundle = await this.ensureEngine();
      if (!bundle) throw new Error(NO_BACKEND_TEXT);
      const result = bundle.native ? await this.nativeRound(bundle) : await this.webRound(bundle);
      return result;
    } catch (error) {
      this.lastError.set(error instanceof Error && error.message ? error.message : MIRROR_FAILED_TEXT);
      return null;
    }
  }

  private async webRound(bundle: Bundle): Promise<SyncResult> {
    const result = await bundle.engine.sync();
    if (!(await this.current(bundle))) return result;
    this.markLoaded(result.lastSyncAt, result.mode === 'bootstrap' || result.mode === 'rebootstrap');
    if (result.appliedLabels.length || result.mode !== 'pull') this.enqueueApplied(result.appliedLabels.length ? result.appliedLabels : [...MIRROR_SYNC_LABELS], result.mode, result.changedIds, result.deletedIds);
    return result;
  }

  private markLoaded(at: number, all: boolean): void {
    this.bootstrapped.set(true);
    this.lastSyncAt.set(at);
    if (all) this.syncedLabels.set(new Set(MIRROR_SYNC_LABELS));
    this.store.set(this.flagKey(), '1');
    this.progress.set({ phase: 'ready', label: null, displayName: null, rowsFetched: this.progress()?.rowsFetched ?? 0, completedLabels: MIRROR_SYNC_LABELS.length, totalLabels: MIRROR_SYNC_LABELS.length, percent: 100 });
  }

  private async current(bundle: Bundle): Promise<boolean> {
    return this.alive && (await this.bundle) === bundle;
  }

  // ---- the desktop's native round ----

  private async nativeRound(bundle: Bundle): Promise<SyncResult | null> {
    const invoke = this.invoke!;
    if (!realToken(this.auth.getToken())) return null;
    const config = (token: string): Doc => {
      const c: Doc = { db_name: bundle.driver.dbName, api_base_url: `${this.host.apiOrigin()}/api`, access_token: token, labels: [...MIRROR_SYNC_LABELS], refresh_anchors: true };
      const device = deviceId(this.store);
      if (device) c['device_id'] = device;
      return c;
    };
    const command = this.bootstrapped() ? NATIVE_OFFLINE_COMMANDS.syncPull : NATIVE_OFFLINE_COMMANDS.syncBootstrap;
    this.servedByEvent = false;
    let answer = await invoke<Doc>(command, { config: config(this.auth.getToken()!) });
    const expired = (a: Doc) => a['auth_expired'] === true || a['http_status'] === 401;
    if (expired(answer)) {
      const fresh = await this.auth.refreshToken().catch(() => null);
      if (fresh && realToken(fresh)) answer = await invoke<Doc>(command, { config: config(fresh) });
    }
    if (expired(answer)) {
      this.lastError.set(SESSION_EXPIRED_TEXT);
      return null;
    }
    const mode = answer['mode'] === 'pull' ? 'pull' : 'bootstrap';
    const result: SyncResult = {
      mode, changed: answer['changed'] === true, appliedLabels: Array.isArray(answer['applied_labels']) ? (answer['applied_labels'] as string[]) : [],
      rowsFetched: Number(answer['rows_fetched'] ?? 0), rowsUpserted: Number(answer['rows_upserted'] ?? 0), rowsDeleted: Number(answer['rows_deleted'] ?? 0),
      skippedPending: Number(answer['skipped_pending'] ?? 0), anchorsRefreshed: Number(answer['anchors_refreshed'] ?? 0),
      serverTime: (answer['server_time'] as string) ?? null, minValidCursor: (answer['min_valid_cursor'] as string) ?? null,
      lastSyncAt: Number(answer['last_sync_at']) || Date.now(),
    };
    if (answer['cancelled'] === true || !(await this.current(bundle))) return result;
    this.markLoaded(result.lastSyncAt, true);
    if (result.appliedLabels.length && !this.servedByEvent) this.enqueueApplied(result.appliedLabels, result.mode);
    return result;
  }

  private async attachNativeListeners(bundle: Bundle): Promise<void> {
    if (!this.listen) return;
    const mine = (p: Doc) => !p['db_name'] || p['db_name'] === bundle.driver.dbName;
    bundle.unlisten.push(await this.listen(NATIVE_OFFLINE_EVENTS.syncProgress, (raw) => {
      const p = (raw ?? {}) as Doc;
      if (!mine(p)) return;
      const label = typeof p['label'] === 'string' ? p['label'] : null;
      this.progress.set({
        phase: (p['phase'] as SyncProgress['phase']) ?? 'pulling', label, displayName: (p['display_name'] as string) ?? (label ? displayNameOf(label) : null),
        rowsFetched: Number(p['rows_fetched'] ?? 0), completedLabels: Number(p['completed_labels'] ?? 0), totalLabels: Number(p['total_labels'] ?? 0), percent: Math.round(Number(p['percent'] ?? 0)),
      });
      if (label) this.syncedLabels.set(new Set([...this.syncedLabels(), label]));
    }));
    bundle.unlisten.push(await this.listen(NATIVE_OFFLINE_EVENTS.mirrorChanged, (raw) => {
      const p = (raw ?? {}) as Doc;
      const labels = Array.isArray(p['applied_labels']) ? (p['applied_labels'] as string[]) : [];
      if (!mine(p) || !labels.length) return;
      this.servedByEvent = true;
      this.enqueueApplied(labels, String(p['mode'] ?? 'pull'), p['changed_ids'] as Record<string, string[]>, p['deleted_ids'] as Record<string, string[]>);
    }));
  }

  // ---- engine ----

  private ensureEngine(): Promise<Bundle | null> {
    const key = this.tenantKey();
    if (this.bundle && this.bundleKey !== key) void this.resetForTenantSwitch({ wipeCurrent: false });
    if (!this.bundle) {
      this.bundleKey = key;
      this.bundle = this.createBundle(key).catch((error) => {
        this.bundle = null;
        throw error;
      });
    }
    return this.bundle;
  }

  private async createBundle(tenantKey: string): Promise<Bundle | null> {
    let driver: MirrorDriver;
    let native = false;
    // Each platform loads only its own driver.
    if (this.driverFactory) driver = await this.driverFactory(tenantKey);
    else if (isDesktop() && this.invoke) {
      const { createNativeMirrorDriverOp } = await import('../../mirror-driver/native-sqlite-driver');
      driver = (await createNativeMirrorDriverOp(tenantKey, this.invoke, this.db)).driver;
      native = true;
    } else {
      if (typeof indexedDB === 'undefined') return null;
      const { WebIndexedDbDriver } = await import('../../mirror-driver/web-indexeddb-driver');
      driver = new WebIndexedDbDriver({ tenantKey });
      await driver.init();
    }
    const transport = new SyncTransport({
      request: (method, url, body, headers) => this.request(method, url, body, headers),
      apiBase: () => this.host.apiBase(),
      token: () => this.auth.getToken(),
      refreshToken: () => this.auth.refreshToken().catch(() => null),
      deviceId: () => deviceId(this.store) || undefined,
      web: !isDesktop(),
    });
    const engine = new DeltaPullEngine({ driver, transport, labels: MIRROR_SYNC_LABELS, anchors: true, onProgress: (p) => this.onProgress(p) });
    const bridge = new RealtimeDeltaBridge({
      fetchMissingRows: (label, ids) => engine.fetchMissingRows(label, ids),
      pullLabel: (label) => engine.pullLabel(label),
      deleteRows: (label, ids) => engine.deleteRows(label, ids),
      applied: (labels, changed, deleted) => this.enqueueApplied(labels, 'realtime', changed, deleted),
    });
    const bundle: Bundle = { tenantKey, driver, engine, bridge, native, unlisten: [] };
    if (native) await this.attachNativeListeners(bundle);
    if (await engine.isBootstrapped()) {
      this.bootstrapped.set(true);
      this.syncedLabels.set(new Set(MIRROR_SYNC_LABELS));
    } else this.syncedLabels.set(new Set(await engine.bootstrapDone()));
    this.lastSyncAt.set(await engine.lastSyncAt());
    return bundle;
  }

  private onProgress(p: SyncProgress): void {
    this.progress.set(p);
    if (p.label && (p.phase === 'bootstrapping' || p.phase === 'pulling')) this.syncedLabels.set(new Set([...this.syncedLabels(), p.label]));
  }

  private async request(method: 'GET' | 'POST', url: string, body: unknown, headers: Record<string, string>): Promise<unknown> {
    try {
      return await firstValueFrom(this.http.request(method, url, { body, headers: new HttpHeaders(headers), context: silent(new HttpContext().set(LONG_REQUEST, true)) }));
    } catch (error) {
      if (error instanceof HttpErrorResponse) throw { status: error.status, error: error.error, message: error.message };
      throw error;
    }
  }

  // ---- the live feed ----

  private async onFeedEvent(e: { action: string; model: string; id: string }): Promise<void> {
    if (!e.model || !e.id) return;
    if (!this.bundle && !(this.bootstrapped() || this.wasLoaded())) return;
    const bundle = await this.ensureEngine().catch(() => null);
    bundle?.bridge.push(e);
  }

  // ---- change handling ----

  private enqueueApplied(labels: string[], mode: string, changedIds?: Record<string, string[]>, deletedIds?: Record<string, string[]>): void {
    this.applyChain = this.applyChain.then(async () => {
      const bundle = await this.bundle;
      if (!this.alive || !bundle) return;
      this.lastSyncAt.set(Date.now());
      this.syncedLabels.set(new Set([...this.syncedLabels(), ...labels]));
      let jobs: OutboxJob[] | null;
      try {
        jobs = (await this.db.offlineQueue.toArray()) as OutboxJob[];
      } catch {
        jobs = null;
      }
      const pending = pendingIdSets(jobs);
      if (bundle.native) await reconcileDesktopOverrides(this.db, labels, mode, changedIds, deletedIds, pending);
      else await reconcileWebCaches(this.db, bundle.driver, labels, changedIds, deletedIds, pending);
      await writeSideLists(this.db, bundle.driver, labels, this.store);
      this.updated$.next(labels);
    }).catch((error) => console.warn('تعذّر تطبيق تغييرات المرآة', error));
  }

  // ---- reads for the screens ----

  async readTable(table: string, query: MirrorQuery = {}): Promise<MirrorRow[]> {
    try {
      if (!mirrorTable(table)) return [];
      const bundle = await this.ensureEngine();
      return bundle ? await bundle.driver.query(table, query) : [];
    } catch {
      return [];
    }
  }

  async readRow(table: string, id: unknown): Promise<MirrorRow | null> {
    try {
      if (!mirrorTable(table)) return null;
      const bundle = await this.ensureEngine();
      return bundle ? await bundle.driver.get(table, id) : null;
    } catch {
      return null;
    }
  }

  /** A copy of the shop's database file (desktop only). */
  async createLocalBackup(name?: string): Promise<unknown> {
    const viaEngine = await this.db.createLocalBackup(name).catch(() => null);
    if (viaEngine) return viaEngine;
    const dbName = this.getDesktopDbName();
    return dbName && this.invoke ? this.invoke(NATIVE_OFFLINE_COMMANDS.dbBackup, { dbName, destFilename: name }) : null;
  }

  // ---- shop switch, corruption, end ----

  async resetForTenantSwitch({ wipeCurrent = false }: { wipeCurrent?: boolean } = {}): Promise<void> {
    const pending = this.bundle;
    this.bundle = null;
    this.bootstrapped.set(false);
    this.syncing.set(false);
    this.lastSyncAt.set(null);
    this.lastError.set(null);
    this.syncedLabels.set(new Set());
    this.progress.set(null);
    const bundle = await pending?.catch(() => null);
    if (!bundle) return;
    bundle.unlisten.forEach((u) => u());
    bundle.bridge.dispose();
    if (bundle.native && this.invoke) await this.invoke(NATIVE_OFFLINE_COMMANDS.syncCancel, { dbName: bundle.driver.dbName }).catch(() => undefined);
    if (wipeCurrent) {
      await bundle.engine.reset().catch(() => undefined);
      this.store.remove(MIRROR_FLAG_PREFIX + bundle.tenantKey);
    }
    if (bundle.native && this.invoke) await this.invoke(NATIVE_OFFLINE_COMMANDS.dbWalCheckpoint, { dbName: bundle.driver.dbName, truncate: true }).catch(() => undefined);
    await bundle.driver.close().catch(() => undefined);
  }

  async handleCorruptionRebootstrap(): Promise<void> {
    this.store.remove(this.flagKey());
    await this.resetForTenantSwitch({ wipeCurrent: false });
    await this.pullNow();
  }

  forgetCaches(): void {
    void this.resetForTenantSwitch({ wipeCurrent: false });
  }

  private async destroy(): Promise<void> {
    this.alive = false;
    if (this.timer) clearInterval(this.timer);
    this.feedSub?.unsubscribe();
    await this.resetForTenantSwitch({ wipeCurrent: false });
  }
}
