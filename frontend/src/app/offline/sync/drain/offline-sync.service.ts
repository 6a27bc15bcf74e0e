import { HttpClient, HttpContext, HttpErrorResponse, HttpHeaders } from '@angular/common/http';
import { DestroyRef, Injectable, effect, inject, signal, untracked } from '@angular/core';
import { Subject, firstValueFrom } from 'rxjs';
import { CurrenciesService } from '../../../core/currencies/currencies.service';
import { isDesktop } from '../../../core/platform/desktop-mode';
import { deviceId } from '../../../core/platform/device-id';
import { AuthService } from '../../../core/session/auth.service';
import { LONG_REQUEST, silent } from '../../../core/session/request-options';
import { ReachabilityService } from '../../../core/session/reachability.service';
import { ShopHostService } from '../../../core/session/shop-host.service';
import { ShopSwitchParticipant } from '../../../core/session/shop-switch.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../../core/storage/store-tokens';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from '../../../core/platform/native-invoke';
import { NATIVE_OFFLINE_COMMANDS } from '../../../core/platform/native-commands';
import { OfflineWriteService } from '../../queue/offline-write.service';
import { PendingSyncService } from '../../queue/pending-sync.service';
import { resolveConflictReapplyOp } from '../../effects/job-outcomes';
import { LOCAL_DATABASE } from '../../store/local-database';
import { SyncStartGate } from '../sync-start-gate';
import { DrainOptions, DrainOutcome, DrainResult, FailedJob, SentJob } from './drain-types';
import { DrainFailure } from './job-error-message';
import { DrainRequest, OutboxDrain } from './outbox-drain';

type Doc = Record<string, unknown>;

export const DRAIN_INTERVAL_MS = 8_000;

/** An Angular HTTP failure as the drain reads it. */
export function drainFailureOf(error: unknown): DrainFailure {
  if (error instanceof HttpErrorResponse) {
    return { status: error.status, statusText: error.statusText, error: error.error, message: error.message, url: error.url ?? undefined, retryAfter: error.headers?.get('Retry-After') ?? null };
  }
  if (error && typeof error === 'object' && (error as { name?: string }).name === 'TimeoutError') return { timeout: true, name: 'TimeoutError' };
  if (error instanceof Error) return { message: error.message, name: error.name };
  return { message: String(error) };
}

/**
 * The outbox drain of the page (see OutboxDrain): every 8 s while jobs wait,
 * when the server is back, after a fresh sign-in, and at once for a job a
 * write asks to send. `jobSent$` and `jobFailed` tell the rest of the
 * application what became of each job.
 */
@Injectable({ providedIn: 'root' })
export class OfflineSyncService implements ShopSwitchParticipant {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly host = inject(ShopHostService);
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);
  private readonly pending = inject(PendingSyncService);
  private readonly writes = inject(OfflineWriteService);
  private readonly store = inject(LOCAL_STORE);
  private readonly gate = inject(SyncStartGate);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly invoke = resolveNativeInvoke(inject(DESKTOP_NATIVE_INVOKE, { optional: true }));

  readonly isDraining = signal(false);
  readonly authPaused = signal(false);
  /** The last job that failed for good (the frame shows it). */
  readonly jobFailed = signal<FailedJob | null>(null);
  readonly jobSent$ = new Subject<SentJob>();
  /** Every job refused for good, those of a send right after their write included (which no other notice tells). */
  readonly jobRejected$ = new Subject<FailedJob>();
  /** What the send of one job right after its write came to (sent, refused, or left waiting on the device). */
  readonly jobFlushed$ = new Subject<{ jobId: number; outcome: DrainOutcome }>();

  private readonly drainer = new OutboxDrain({
    db: this.db,
    apiBase: () => this.host.apiBase(),
    isOnline: () => this.reach.isOnline(),
    userId: () => {
      const id = this.auth.currentUser()?.id;
      return id === undefined || id === null ? undefined : String(id);
    },
    token: () => this.auth.getToken(),
    deviceId: () => deviceId(this.store) || undefined,
    shopDecimals: () => this.settings.shopDecimals(),
    currencyDecimals: () => this.currencyDecimalsMap(),
    send: (r) => this.send(r),
    nativePush: () => this.nativePush(),
    dbName: () => this.db.getDesktopDbName() ?? '',
    refreshToken: () => this.auth.refreshToken().catch(() => null),
    store: globalThis.localStorage ?? null,
    onSent: (s) => this.jobSent$.next(s),
    onFailed: (f) => {
      this.jobFailed.set(f);
      this.jobRejected$.next(f);
    },
    onAuthPaused: (p) => this.authPaused.set(p),
  });
  private timer: ReturnType<typeof setInterval> | null = null;
  private started = false;

  constructor() {
    this.writes.flushRequested$.subscribe((id) => void this.flushJob(id));
    this.writes.mutationCommitted$.subscribe(() => this.drainer.noteQueueChanged());
    let wasOnline = this.reach.isOnline();
    let epoch = this.auth.signInEpoch();
    effect(() => {
      const online = this.reach.isOnline();
      const back = online && !wasOnline;
      wasOnline = online;
      if (back) untracked(() => void this.resumeAfterConnection());
    });
    effect(() => {
      const now = this.auth.signInEpoch();
      if (now === epoch) return;
      epoch = now;
      untracked(() => this.afterSignIn());
    });
    inject(DestroyRef).onDestroy(() => this.stop());
  }

  /**
   * Releases jobs a dead drain left, recovers decimal refusals, forgets the id
   * aliases no queued job names any more, and starts the
   * 8 s timer: after the desktop start's database check, and on the desktop
   * only once a shop is chosen (a shop switch starts it then).
   */
  start(): void {
    if (this.started) return;
    this.started = true;
    void (async () => {
      await this.gate.opened;
      if (isDesktop() && !this.host.isConfigured()) {
        this.started = false;
        return;
      }
      await this.drainer.releaseInterruptedJobs().catch(() => 0);
      const recovered = await this.drainer.recovery.run().catch(() => 0);
      await this.drainer.pruneUnusedAliases().catch(() => 0);
      await this.pending.refresh().catch(() => undefined);
      if (this.reach.isOnline()) await this.resumeAfterConnection();
      else if (recovered) void this.drainOfflineQueue({ ignoreBackoff: true });
      this.startTimer();
    })();
  }

  private startTimer(): void {
    if (this.timer) return;
    this.timer = setInterval(() => {
      if (this.drainer.isPaused() || !this.reach.isOnline() || this.drainer.isDraining()) return;
      if (this.pending.jobs().some((j) => j.status === 'pending')) void this.drainOfflineQueue();
    }, DRAIN_INTERVAL_MS);
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    this.started = false;
  }

  private afterSignIn(): void {
    this.drainer.setAuthPaused(false);
    if (this.reach.isOnline() && !this.drainer.isPaused()) void this.drainOfflineQueue({ ignoreBackoff: true });
  }

  private currencyDecimalsMap(): Record<string, number> {
    const out: Record<string, number> = {};
    for (const c of this.currencies.currencies()) {
      if (c.currency_code && typeof c.decimal_places === 'number') out[c.currency_code.toUpperCase()] = c.decimal_places;
    }
    return out;
  }

  private async send(r: DrainRequest): Promise<unknown> {
    try {
      return await firstValueFrom(this.http.request(r.method, r.url, {
        body: r.body, headers: new HttpHeaders(r.headers), context: silent(new HttpContext().set(LONG_REQUEST, true)),
      }));
    } catch (error) {
      throw drainFailureOf(error);
    }
  }

  private nativePush() {
    const invoke = this.invoke;
    if (!invoke || !isDesktop() || !this.db.isDesktopSqliteActive() || !this.host.isConfigured()) return null;
    return async (config: Doc) => {
      await this.db.ensureDesktopDbReady();
      return invoke<Doc>(NATIVE_OFFLINE_COMMANDS.syncPushOutbox, { config });
    };
  }

  /** One drain (see OutboxDrain.drain); the job list is refreshed afterwards in every case. */
  async drainOfflineQueue(options: DrainOptions = {}): Promise<DrainResult> {
    if (this.drainer.isDraining()) return new Map();
    this.isDraining.set(true);
    try {
      return await this.drainer.drain(options);
    } finally {
      this.isDraining.set(this.drainer.isDraining());
      await this.pending.refresh().catch(() => undefined);
    }
  }

  /**
   * Sends one job now: what the till calls right after a local-first sale.
   * It goes through the one drain, never beside it.
   */
  async flushJob(jobId: number): Promise<DrainOutcome> {
    this.isDraining.set(true);
    try {
      const outcome = await this.drainer.flushJob(jobId);
      if (outcome.outcome === 'rejected') {
        const job = await this.db.offlineQueue.get(jobId).catch(() => undefined);
        if (job) this.jobRejected$.next({ job, error: outcome.error });
      }
      this.jobFlushed$.next({ jobId, outcome });
      return outcome;
    } finally {
      this.isDraining.set(this.drainer.isDraining());
      await this.pending.refresh().catch(() => undefined);
    }
  }

  resumeAfterConnection(): Promise<DrainResult> {
    return this.drainer.resumeAfterConnection().finally(() => this.pending.refresh().catch(() => undefined));
  }

  releaseInterruptedJobs(): Promise<number> {
    return this.drainer.releaseInterruptedJobs();
  }

  recoverDecimalPrecisionFailedJobs(): Promise<number> {
    return this.drainer.recovery.run();
  }

  // ---- the shop switch ----

  async pauseAndWaitIdle(): Promise<void> {
    await this.drainer.pauseAndAwaitIdle();
  }

  resume(): void {
    this.drainer.resume();
    this.start();
  }

  refreshPendingCounts(): Promise<void> {
    return this.pending.refresh();
  }

  // ---- conflicts ----

  /** A conflicted edit sent again over the server's current version. */
  async resolveConflictReapply(jobId: number): Promise<void> {
    const job = await resolveConflictReapplyOp(this.db, jobId);
    if (!job) return;
    this.drainer.recovery.clearMark(job);
    await this.pending.refresh();
    void this.drainOfflineQueue({ ignoreBackoff: true, jobId });
  }

  /** Removes a job and reverts its effect (refused while it is being sent). */
  discardAndRevert(jobId: number): Promise<void> {
    return this.pending.discard(jobId);
  }

  // ---- the server's sync endpoints ----

  getSyncStatus(): Promise<Doc> {
    return firstValueFrom(this.http.get<Doc>(`${this.host.apiBase()}/sync/status/`, { context: silent() }));
  }

  triggerSync(): Promise<Doc> {
    return firstValueFrom(this.http.post<Doc>(`${this.host.apiBase()}/sync/trigger/`, {}, { context: silent() }));
  }

  getConflicts(kind?: string, status = 'open'): Promise<unknown> {
    const params: Record<string, string> = { status };
    if (kind) params['kind'] = kind;
    return firstValueFrom(this.http.get(`${this.host.apiBase()}/sync/conflicts/`, { params, context: silent() }));
  }

  resolveConflict(id: string | number, { cancelId, status = 'resolved', note = '' }: { cancelId?: string | number | null; status?: string; note?: string }): Promise<unknown> {
    return firstValueFrom(this.http.post(`${this.host.apiBase()}/sync/conflicts/${encodeURIComponent(String(id))}/resolve/`, { cancel_id: cancelId ?? null, status, note }, { context: silent() }));
  }
}
