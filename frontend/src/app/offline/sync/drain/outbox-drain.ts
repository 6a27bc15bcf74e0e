import { MoneyDecimals } from '../../../core/money';
import { pruneAliases, saveAliases, storedAliasesUsedBy } from '../../effects/aliases';
import { SentRecord, handleJobsSuccessOp, handleShiftAlreadyOpenOp } from '../../effects/job-outcomes';
import { NamedIdsIndex } from '../../effects/named-ids-index';
import { prepareJobRequest } from '../../effects/job-request';
import { OutboxJob } from '../../store/job-row';
import { OfflineDatabase } from '../../store/offline-database';
import { DrainOptions, DrainOutcome, DrainResult, FailedJob, SentJob } from './drain-types';
import { UNKNOWN_TYPE_TEXT, decideFailure } from './job-failure';
import { DrainFailure } from './job-error-message';
import { OutboxReferences, preparePushBatch, pushBatchRequest, selectOrderedJobs } from './job-selection';
import { DecimalRecovery } from './decimal-recovery';

type Doc = Record<string, unknown>;

export const BATCH_START = 8;
export const BATCH_MIN = 4;
export const BATCH_MAX = 25;
export const INTERRUPTED_AFTER_MS = 90_000;
export const DRAIN_LOCK_PREFIX = 'kesto_offline_drain_';
export const OFFLINE_TOKEN_PREFIX = 'offline-token-';
export const NATIVE_REJECTED_TEXT = 'رُفضت العملية من الخادم';

/** One HTTP request of the drain; rejects with a DrainFailure. */
export interface DrainRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: unknown;
}

/** The native outbox push (`sync_push_outbox`) as the drain calls it. */
export type NativePush = (config: Doc) => Promise<Doc>;

export interface DrainDeps {
  db: OfflineDatabase;
  apiBase(): string;
  isOnline(): boolean;
  userId(): string | undefined;
  token(): string | null;
  deviceId(): string | undefined;
  shopDecimals(): MoneyDecimals;
  currencyDecimals?(): Record<string, number>;
  send(request: DrainRequest): Promise<unknown>;
  /** The native push, when the desktop can take the drain. */
  nativePush?(): NativePush | null;
  /** The shop database's name, for the native push. */
  dbName?(): string;
  refreshToken?(): Promise<string | null>;
  locks?: LockManager | null;
  store?: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null;
  now?(): number;
  onSent?(sent: SentJob): void;
  onFailed?(failed: FailedJob): void;
  onAuthPaused?(paused: boolean): void;
}

const asFailure = (e: unknown): DrainFailure => (e && typeof e === 'object' ? (e as DrainFailure) : { message: String(e) });

/**
 * Sends the outbox to the server: one drain per page and per shop across
 * tabs (a Web Lock), the native push on the desktop, else the page's own
 * replay in dependency order, in batches where it can. Every job is claimed
 * (pending -> syncing) before it is sent, and only what was claimed is sent.
 */
export class OutboxDrain {
  private draining = false;
  private paused = false;
  private batchUnsupported = false;
  private batchSize = BATCH_START;
  private authPaused = false;
  private readonly streaks = new Map<number, number>();
  /** The jobs the running replay still holds (rewritten in place when a server id replaces a local one). */
  private rest: OutboxJob[] = [];
  /**
   * Which queued jobs name which ids, from the running replay's read of the
   * outbox and kept current by its own rewrites; dropped once another tab or
   * this page's writer changed the outbox (the drain lock does not cover
   * their writes): the outbox's own index, which follows every writer,
   * answers for the rest of the replay.
   */
  private names: NamedIdsIndex | null = null;
  /** The ids the running replay has sent, in order. */
  private sentIds: number[] = [];
  /** The mutation ids with stored attachments, as the running replay read them (null when unread or no longer sure). */
  private files: ReadonlySet<string> | null = null;
  private namesStale = false;
  readonly recovery: DecimalRecovery;

  constructor(private readonly deps: DrainDeps) {
    this.recovery = new DecimalRecovery({
      db: deps.db, store: deps.store ?? null, userId: deps.userId, now: () => this.now(), lockName: () => this.lockName(),
      shopDecimals: deps.shopDecimals, currencyDecimals: deps.currencyDecimals,
    });
  }

  private now(): number {
    return this.deps.now?.() ?? Date.now();
  }

  lockName(): string {
    return DRAIN_LOCK_PREFIX + this.deps.db.tenantKey;
  }

  isDraining(): boolean {
    return this.draining;
  }

  isAuthPaused(): boolean {
    return this.authPaused;
  }

  currentBatchSize(): number {
    return this.batchSize;
  }

  /** The outbox was written by someone other than this drain (a new job, a folded edit): its own index answers from now on. */
  noteQueueChanged(): void {
    this.namesStale = true;
  }

  isBatchUnsupported(): boolean {
    return this.batchUnsupported;
  }

  setAuthPaused(paused: boolean): void {
    if (this.authPaused === paused) return;
    this.authPaused = paused;
    this.deps.onAuthPaused?.(paused);
  }

  pause(): void {
    this.paused = true;
  }

  resume(): void {
    this.paused = false;
  }

  isPaused(): boolean {
    return this.paused;
  }

  private async jobs(): Promise<OutboxJob[]> {
    return (await this.deps.db.offlineQueue.toArray()) as OutboxJob[];
  }

  /**
   * Rewrites, in one write, the jobs of one status that `change` answers a
   * new form for (null: left as they are); read in the same transaction, so
   * that nothing written meanwhile is lost. Answers how many changed.
   */
  private async rewriteJobs(status: OutboxJob['status'], change: (job: OutboxJob) => OutboxJob | null): Promise<number> {
    const changed = await this.deps.db.transaction(async (tx) => {
      const queue = tx.table<OutboxJob & Doc>('offlineQueue');
      const next: OutboxJob[] = [];
      for (const job of (await queue.where('status').equals(status).toArray()) as OutboxJob[]) {
        const out = change(job);
        if (out) next.push(out);
      }
      if (next.length) await queue.bulkPut(next as (OutboxJob & Doc)[]);
      return next.length;
    });
    if (changed) this.deps.db.announceChange('offlineQueue');
    return changed;
  }

  /** Jobs left "syncing" by a drain that died (over 90 s, or without a time) go back to "pending". */
  releaseInterruptedJobs(): Promise<number> {
    const now = this.now();
    return this.rewriteJobs('syncing', (job) => {
      if (job.syncing_since !== undefined && now - job.syncing_since <= INTERRUPTED_AFTER_MS) return null;
      const { syncing_since: _s, ...rest } = job;
      return { ...rest, status: 'pending', updated_at: now };
    });
  }

  /** Failed jobs that may go again (network, retryable, or old ones at the limit) back to "pending", then a drain. */
  async resumeAfterConnection(): Promise<DrainResult> {
    const now = this.now();
    await this.rewriteJobs('failed', (job) => {
      const kind = job.failure_kind;
      if (!(kind === 'network' || kind === 'retryable' || (!kind && (job.retry_count ?? 0) >= 10))) return null;
      const { failure_kind: _k, blocked_reason: _b, ...rest } = job;
      return { ...rest, status: 'pending', retry_count: 0, error: '', next_attempt_at: now, updated_at: now };
    });
    await this.recovery.run();
    return this.drain({ ignoreBackoff: true });
  }

  /**
   * THE entry point for sending queued jobs: the timer, reconnection, sign-in,
   * the manual sync and `flush` all come here, so two sends of one job never
   * run side by side.
   */
  async drain(options: DrainOptions = {}): Promise<DrainResult> {
    const result: DrainResult = new Map();
    if (this.paused || this.draining || !this.deps.isOnline()) return result;
    const token = this.deps.token();
    if (!token || token.startsWith(OFFLINE_TOKEN_PREFIX)) {
      if ((await this.jobs()).some((j) => j.status === 'pending')) this.setAuthPaused(true);
      return result;
    }
    this.draining = true;
    try {
      const run = async () => {
        await this.recovery.run();
        if (await this.handOverToNative(options, result)) return;
        await this.replay(options, result);
      };
      const locks = this.locks();
      if (locks) await locks.request(this.lockName(), { ifAvailable: true }, async (lock) => (lock ? run() : undefined));
      else await run();
    } finally {
      this.draining = false;
    }
    return result;
  }

  /**
   * Drops the id aliases no queued job names (a page keeps them while it runs,
   * for screens that still show a sent document's local id). Under the shop's
   * drain lock, so that no drain saving an alias meanwhile loses it; skipped
   * while one runs.
   */
  async pruneUnusedAliases(): Promise<number> {
    if (this.draining) return 0;
    const locks = this.locks();
    if (!locks) return pruneAliases(this.deps.db);
    return locks.request(this.lockName(), { ifAvailable: true }, async (lock) => (lock && !this.draining ? pruneAliases(this.deps.db) : 0));
  }

  private locks(): LockManager | null {
    return this.deps.locks === undefined ? globalThis.navigator?.locks ?? null : this.deps.locks;
  }

  /** Sends one job soon (after a write): waits for a running drain up to 2.5 s, then drains that job alone. */
  async flushJob(jobId: number): Promise<DrainOutcome> {
    const deferred: DrainOutcome = { outcome: 'deferred' };
    if (this.paused || !this.deps.isOnline()) return deferred;
    for (let waited = 0; this.draining && waited < 2500; waited += 100) await new Promise((r) => setTimeout(r, 100));
    if (this.draining) return deferred;
    const result = await this.drain({ jobId, ignoreBackoff: true, quiet: true });
    return result.get(jobId) ?? deferred;
  }

  /** Waits (up to `ms`, in 50 ms steps) for a running drain, with new drains paused. */
  async pauseAndAwaitIdle(ms = 5000): Promise<void> {
    this.paused = true;
    for (let waited = 0; this.draining && waited < ms; waited += 50) await new Promise((r) => setTimeout(r, 50));
  }

  // ---- the desktop's native push ----

  private async handOverToNative(options: DrainOptions, result: DrainResult): Promise<boolean> {
    const push = this.deps.nativePush?.();
    if (!push) return false;
    try {
      await this.releaseInterruptedJobs();
      const snapshot = new Map((await this.jobs()).map((j) => [j.id!, j]));
      const due = options.jobId !== undefined ? [...snapshot.values()].filter((j) => j.id === options.jobId) : [...snapshot.values()];
      const config: Doc = {
        db_name: this.deps.dbName?.() ?? '', tenant_key: this.deps.db.tenantKey, api_base_url: this.deps.apiBase(), access_token: this.deps.token(),
        ignore_backoff: !!options.ignoreBackoff, aliases: await storedAliasesUsedBy(this.deps.db, due), batch_size: this.batchSize,
        treat_shift_required_as_permanent: true, shop_decimals: this.deps.shopDecimals(),
      };
      const user = this.deps.userId();
      if (user) config['user_id'] = user;
      const device = this.deps.deviceId();
      if (device) config['device_id'] = device;
      if (options.jobId !== undefined) config['job_id'] = options.jobId;
      let answer = await push(config);
      if (answer['auth_expired'] === true && this.deps.refreshToken) {
        try {
          const fresh = await this.deps.refreshToken();
          if (fresh && !fresh.startsWith(OFFLINE_TOKEN_PREFIX)) answer = await push({ ...config, access_token: fresh });
        } catch { /* the first answer stands */ }
      }
      const aliases = answer['new_aliases'];
      if (aliases && typeof aliases === 'object') await saveAliases(this.deps.db, Object.entries(aliases as Doc));
      if (answer['auth_expired'] === true) this.setAuthPaused(true);
      for (const o of Array.isArray(answer['outcomes']) ? (answer['outcomes'] as Doc[]) : []) this.nativeOutcome(o, snapshot, options, result);
      return true;
    } catch {
      // The page replays; the native run's claims keep it from sending what it still holds.
      return false;
    }
  }

  private nativeOutcome(o: Doc, snapshot: Map<number, OutboxJob>, options: DrainOptions, result: DrainResult): void {
    const id = Number(o['job_id']);
    const job = snapshot.get(id) ?? { id, type: String(o['job_type'] ?? ''), client_uuid: o['client_uuid'] as string, entity_id: o['entity_id'] as string, payload: {}, created_at: 0, status: 'pending' };
    const outcome = String(o['outcome'] ?? '');
    if (outcome === 'sent') {
      this.setAuthPaused(false);
      result.set(id, { outcome: 'sent', record: o['response_data'] });
      this.deps.onSent?.({ job, record: o['response_data'] });
    } else if (outcome === 'failed' || outcome === 'blocked' || outcome === 'conflict') {
      const error = typeof o['error'] === 'string' && o['error'] ? o['error'] : NATIVE_REJECTED_TEXT;
      result.set(id, { outcome: 'rejected', error });
      if (!options.quiet) this.deps.onFailed?.({ job, error });
    } else {
      result.set(id, { outcome: 'deferred', error: typeof o['error'] === 'string' ? o['error'] : undefined });
    }
  }

  // ---- the page's own replay ----

  /** The mutation ids of the jobs with stored attachments, or null when they cannot be read. */
  private async withFiles(): Promise<Set<string> | null> {
    try {
      return new Set((await this.deps.db.getAllQueueFiles()).map((f) => f.job_client_uuid));
    } catch {
      return null;
    }
  }

  /** Marks jobs "syncing" only while they are still "pending", in one write; answers those claimed. */
  private claim(ids: number[]): Promise<OutboxJob[]> {
    return this.deps.db.claimPendingJobs(ids, this.now());
  }

  /** Claimed jobs back to "pending", in one write. */
  private async unclaim(jobs: readonly OutboxJob[]): Promise<void> {
    if (!jobs.length) return;
    await this.deps.db.transaction(async (tx) => {
      const queue = tx.table<OutboxJob & Doc>('offlineQueue');
      await queue.bulkPut(jobs.map(({ syncing_since: _s, ...rest }) => ({ ...rest, status: 'pending' }) as OutboxJob & Doc));
    });
  }

  private async replay(options: DrainOptions, result: DrainResult): Promise<void> {
    await this.releaseInterruptedJobs();
    const stopListening = this.deps.db.onCrossTabChange((change) => {
      if (change.table === 'offlineQueue') this.namesStale = true;
    });
    const all = await this.jobs();
    // Read after the jobs: a job's attachments are stored before the job itself.
    const files = await this.withFiles();
    const withFiles = files ?? new Set<string>();
    this.files = files;
    // The references between jobs, read once; the jobs sent since leave them before each batch.
    const references = new OutboxReferences(all);
    this.sentIds = [];
    let left = 0;
    const selected = selectOrderedJobs(all, { jobId: options.jobId, ignoreBackoff: options.ignoreBackoff, userId: this.deps.userId(), now: this.now(), withFiles });
    this.rest = selected;
    this.names = new NamedIdsIndex(all);
    this.names.hold(selected);
    this.namesStale = false;
    // Read once, for the ids the selected jobs name: what this drain learns
    // meanwhile is rewritten into the jobs it still holds.
    const aliases = await storedAliasesUsedBy(this.deps.db, selected);
    const base = this.deps.apiBase();
    const user = this.deps.userId();
    try {
      for (let i = 0; i < selected.length; i++) {
        if (this.paused || !this.deps.isOnline()) break;
        const next = selected[i];
        if (next.id === undefined || (next.user_id && user && next.user_id !== user)) continue;
        if (options.jobId === undefined && !this.batchUnsupported && selected.length - i >= 2) {
          for (; left < this.sentIds.length; left++) references.remove(this.sentIds[left]);
          const batch = preparePushBatch(selected, i, this.batchSize, {
            all, references, apiBase: base, userId: user, withFiles, urlOf: (j) => prepareJobRequest(j, base, aliases).url,
          });
          if (batch.length >= 2) {
            const step = await this.sendBatch(batch, aliases, options, result);
            if (step === 'stop') break;
            if (step === 'done') {
              i += batch.length - 1;
              continue;
            }
            // 'single': the batch endpoint is out; this job goes alone below.
          }
        }
        const [job] = await this.claim([next.id]);
        if (!job) continue;
        const step = await this.sendSingle(job, aliases, files, options, result);
        if (step === 'stop') break;
      }
    } finally {
      stopListening();
      this.names = null;
      this.files = null;
      this.deps.db.announceChange('offlineQueue');
    }
  }

  /** The replay's id index, until someone else wrote the outbox. */
  private namesIndex(): NamedIdsIndex | undefined {
    if (this.namesStale) this.names = null;
    return this.names ?? undefined;
  }

  private async sendSingle(
    job: OutboxJob, aliases: Readonly<Record<string, string>>, files: ReadonlySet<string> | null, options: DrainOptions, result: DrainResult,
  ): Promise<'go' | 'stop'> {
    const stored = !!job.client_uuid && (!files || files.has(job.client_uuid));
    const attachments = stored ? await this.deps.db.getQueueFiles(job.client_uuid!).catch(() => []) : [];
    const request = prepareJobRequest(job, this.deps.apiBase(), aliases, { attachments });
    if (!request.url) return this.fail(job, { status: 400, customMessage: UNKNOWN_TYPE_TEXT + job.type } as DrainFailure, options, result);
    try {
      const record = await this.deps.send({ method: request.method, url: request.url, headers: request.headers, body: request.form ?? request.body });
      await this.succeed([{ job, record }], result);
      return 'go';
    } catch (error) {
      return this.fail(job, asFailure(error), options, result);
    }
  }

  private async sendBatch(batch: OutboxJob[], aliases: Readonly<Record<string, string>>, options: DrainOptions, result: DrainResult): Promise<'done' | 'single' | 'stop'> {
    const claimed = await this.claim(batch.map((j) => j.id!));
    if (!claimed.length) return 'done';
    const request = pushBatchRequest(claimed, this.deps.apiBase(), aliases, this.deps.deviceId());
    const operations = request.body.operations;
    let answer: unknown;
    try {
      answer = await this.deps.send({ method: 'POST', url: request.url, headers: {}, body: request.body });
    } catch (error) {
      await this.unclaim(claimed);
      const f = asFailure(error);
      if (f.status === 400 || f.status === 404 || f.status === 405) {
        this.batchUnsupported = true;
        return 'single';
      }
      const first = { ...claimed[0], status: 'pending' };
      const step = await this.fail(first, f, options, result);
      if (this.authPaused) return 'stop';
      if (step === 'stop') {
        this.batchSize = Math.max(BATCH_MIN, Math.ceil(this.batchSize / 2));
        return 'stop';
      }
      this.batchUnsupported = true;
      return 'done';
    }
    const results = answer && typeof answer === 'object' && Array.isArray((answer as Doc)['results']) ? ((answer as Doc)['results'] as Doc[]) : null;
    if (!results || !results.length) {
      await this.unclaim(claimed);
      this.batchUnsupported = true;
      return 'single';
    }
    this.batchSize = Math.min(BATCH_MAX, this.batchSize * 2);
    // The jobs taken in a row leave the outbox together, before the refusal that ends the row is written.
    let taken: SentRecord[] = [];
    const untouched: OutboxJob[] = [];
    let stop = false;
    for (let k = 0; k < claimed.length; k++) {
      const job = claimed[k];
      const r = results[k];
      if (stop || !r || typeof r !== 'object') {
        untouched.push(job);
        continue;
      }
      const status = Number(r['status_code']);
      if (status >= 200 && status < 300) {
        taken.push({ job, record: r['data'] });
        continue;
      }
      await this.succeed(taken, result);
      taken = [];
      const step = await this.fail(job, { status, error: r['data'], url: String(operations[k]['path']) }, options, result);
      if (step === 'stop' || this.authPaused) stop = true;
    }
    await this.succeed(taken, result);
    // What the answer left out, and what follows a refusal that stops the drain, goes back to "pending".
    await this.unclaim(untouched);
    return stop ? 'stop' : 'done';
  }

  private sent(job: OutboxJob, record: unknown, result: DrainResult): void {
    this.recovery.clearMark(job);
    this.streaks.delete(job.id!);
    this.setAuthPaused(false);
    result.set(job.id!, { outcome: 'sent', record });
    this.sentIds.push(job.id!);
    this.deps.onSent?.({ job, record });
  }

  /** Out of the outbox in one write, their server ids in place of the local ones (also in the jobs this drain still holds). */
  private async succeed(taken: readonly SentRecord[], result: DrainResult): Promise<void> {
    if (!taken.length) return;
    // Once someone else wrote the outbox, a held job may have attachments the replay did not see: they are looked for.
    if (this.namesStale) this.files = null;
    try {
      await handleJobsSuccessOp(this.deps.db, taken, this.rest, this.now(), this.namesIndex(), this.files);
    } catch (error) {
      // The index may hold what the failed transaction did not store.
      this.namesStale = true;
      throw error;
    }
    for (const { job, record } of taken) this.sent(job, record, result);
  }

  private async fail(job: OutboxJob, f: DrainFailure, options: DrainOptions, result: DrainResult): Promise<'go' | 'stop'> {
    const id = job.id!;
    if (typeof f.status === 'number' && await handleShiftAlreadyOpenOp(this.deps.db, job, f.status, f.error, this.rest, this.now(), this.namesIndex())) {
      this.sent(job, (f.error as Doc)['shift'], result);
      return 'go';
    }
    const streak = (this.streaks.get(id) ?? 0) + 1;
    const decision = decideFailure(job, f, this.now(), streak, !this.deps.isOnline());
    if (decision.action === 'update' && decision.kind === 'transient') this.streaks.set(id, streak);
    else this.streaks.delete(id);
    await this.deps.db.offlineQueue.put(decision.job as OutboxJob & Doc);
    this.names?.put(decision.job);
    if (decision.action === 'auth_pause') {
      this.setAuthPaused(true);
      result.set(id, { outcome: 'deferred', error: decision.job.error });
      return 'stop';
    }
    if (decision.action === 'conflict' || decision.final) {
      result.set(id, { outcome: 'rejected', error: decision.error });
      if (!options.quiet) this.deps.onFailed?.({ job: decision.job, error: decision.error });
      return decision.action === 'update' && decision.stop ? 'stop' : 'go';
    }
    result.set(id, { outcome: 'deferred', error: decision.error });
    return decision.stop ? 'stop' : 'go';
  }
}
