import { Effect } from '../effects/effect';
import {
  OptimisticOptions, applyOptimistic, offlinePurchaseDocument, optimisticExpenseEffect, optimisticPaymentEffect, optimisticPurchaseEffect,
  optimisticSaleEffect,
} from '../effects/optimistic';
import { Collection, Doc } from './collection';
import { CACHE_COLLECTIONS } from './collections';
import { OutboxJob } from './job-row';
import { QueueFileRecord } from './queue-files';

/** The collections of one transaction (the same handle on both backends). */
export interface OfflineTransaction {
  table<T extends Doc = Doc>(name: string): Collection<T>;
  putQueueFile(record: QueueFileRecord): Promise<void>;
  /** Drops the attachments of every job named by its mutation id, with the transaction's other writes. */
  deleteQueueFilesOfJobs(jobClientUuids: readonly string[]): Promise<void>;
  /** Stores each pair as its own row, with the transaction's other writes. */
  putIdAliases(pairs: readonly (readonly [string, string])[]): Promise<void>;
  /**
   * The queued jobs that name one of `names`, and those failed for good that
   * name one of `failedNames`, read afresh from the outbox's own index, in
   * outbox order. It may answer a job that names none of them: look.
   */
  jobsNaming(names: readonly string[], failedNames: readonly string[]): Promise<OutboxJob[]>;
}

/**
 * What a transaction's function touches through its handle: the tables it
 * asks for by name, and whether it writes attachments or aliases. Only those
 * are held for it in the browser database; every store when none is given.
 */
export interface TransactionScope {
  tables: readonly string[];
  files?: boolean;
  aliases?: boolean;
}

/** A cross-tab notice of a changed outbox or held invoices. */
export interface CrossTabChange {
  type: 'queue_changed';
  table: string;
  tenantKey: string;
  timestamp: number;
}

/**
 * The page's one local store: the keyed collections, the outbox and its
 * attachments, and a small key-value cache, in the browser database or the
 * shop's SQLite file.
 */
export interface OfflineDatabase {
  readonly mode: 'web' | 'desktop';
  readonly tenantKey: string;
  table<T extends Doc = Doc>(name: string): Collection<T>;
  readonly offlineQueue: Collection<OutboxJob & Doc>;
  /** The writes of `fn` made through its handle commit together or not at all; `scope`, when given, holds all it touches. */
  transaction<T>(fn: (tx: OfflineTransaction) => Promise<T>, scope?: TransactionScope): Promise<T>;
  /** Replaces a job only while it is still "pending"; answers whether it did. */
  updateJobIfPending(job: OutboxJob): Promise<boolean>;
  /** Deletes a job only while it is still "pending"; answers whether it did. */
  deleteJobIfPending(id: number): Promise<boolean>;
  /**
   * Marks each job "syncing" (since `since`) while it is still "pending", in
   * one write; answers the jobs it claimed, as stored, in the order given.
   */
  claimPendingJobs(ids: readonly number[], since: number): Promise<OutboxJob[]>;
  putQueueFile(record: QueueFileRecord): Promise<void>;
  getQueueFiles(jobClientUuid: string): Promise<QueueFileRecord[]>;
  getAllQueueFiles(): Promise<QueueFileRecord[]>;
  deleteQueueFiles(jobClientUuid: string): Promise<number>;
  kvGet(key: string): Promise<string | null>;
  kvSet(key: string, value: string | null): Promise<void>;
  /** The stored id aliases (local id -> server id): all of them, or those of the given local ids. */
  getIdAliases(locals?: readonly string[]): Promise<Record<string, string>>;
  /** Stores each pair as its own row (a known local id takes the new server id). */
  putIdAliases(pairs: readonly (readonly [string, string])[]): Promise<void>;
  deleteIdAliases(locals: readonly string[]): Promise<void>;
  /** Rows of the mirror's tables, read with the desktop's SQL (in a browser, from its copy of the mirror). */
  mirrorRows(sql: string, params?: unknown[]): Promise<Record<string, unknown>[]>;
  /** Whether this device keeps a copy of a mirror table to read while the server is away. */
  keepsLocalCopy(table: string): boolean;
  onCrossTabChange(listener: (change: CrossTabChange) => void): () => void;
  announceChange(table: string): void;
  clearAllCache(): Promise<void>;
  /** Each moves the cached stock and balances a saved document moves, in one transaction, and answers the effect (for the job's delta). */
  applyOptimisticSale(sale: Doc, options?: OptimisticOptions): Promise<Effect>;
  /** Also keeps the purchase in `purchases` until the server has it. */
  applyOptimisticPurchase(purchase: Doc, options?: OptimisticOptions): Promise<Effect>;
  applyOptimisticPayment(payment: Doc, options?: OptimisticOptions): Promise<Effect>;
  applyOptimisticExpense(expense: Doc, options?: OptimisticOptions): Promise<Effect>;
  isAvailable(): boolean;
  isDesktopSqliteActive(): boolean;
  getDesktopDbName(): string | null;
  ensureDesktopDbReady(): Promise<unknown>;
  checkDesktopDbHealth(): Promise<unknown>;
  checkpointDesktopWal(truncate?: boolean): Promise<unknown>;
  closeDesktopDbCleanly(): Promise<void>;
  createLocalBackup(name?: string): Promise<unknown>;
  switchDesktopTenant(tenantKey?: string): Promise<void>;
  close(): Promise<void>;
}

export const CROSS_TAB_CHANNEL_PREFIX = 'kesto_offline_sync_';

/** The cross-tab channel of one shop's local store (none where the platform has no broadcast channels). */
export class CrossTabChannel {
  private channel: BroadcastChannel | null = null;
  private readonly listeners = new Set<(change: CrossTabChange) => void>();

  constructor(private tenantKey: string) {
    this.open(tenantKey);
  }

  /** Listens on the channel of a shop (after a shop switch, the new one's). */
  open(tenantKey: string): void {
    this.channel?.close();
    this.tenantKey = tenantKey;
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(CROSS_TAB_CHANNEL_PREFIX + tenantKey) : null;
    if (this.channel) this.channel.onmessage = (event) => this.listeners.forEach((l) => l(event.data as CrossTabChange));
  }

  listen(listener: (change: CrossTabChange) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  announce(table: string): void {
    this.channel?.postMessage({ type: 'queue_changed', table, tenantKey: this.tenantKey, timestamp: Date.now() } satisfies CrossTabChange);
  }

  close(): void {
    this.channel?.close();
    this.channel = null;
  }
}

/** What both local stores share: the cross-tab notices, the emptying of the caches and the direct optimistic effects. */
export abstract class LocalStoreBase {
  protected abstract readonly changes: CrossTabChannel;
  abstract table<T extends Doc = Doc>(name: string): Collection<T>;
  abstract transaction<T>(fn: (tx: OfflineTransaction) => Promise<T>, scope?: TransactionScope): Promise<T>;

  onCrossTabChange(listener: (change: CrossTabChange) => void): () => void {
    return this.changes.listen(listener);
  }

  announceChange(table: string): void {
    this.changes.announce(table);
  }

  async clearAllCache(): Promise<void> {
    for (const name of CACHE_COLLECTIONS) await this.table(name).clear();
  }

  applyOptimisticSale(sale: Doc, options: OptimisticOptions = {}): Promise<Effect> {
    return this.transaction((tx) => applyOptimistic(tx, optimisticSaleEffect(sale), options));
  }

  applyOptimisticPurchase(purchase: Doc, options: OptimisticOptions = {}): Promise<Effect> {
    const document = offlinePurchaseDocument(purchase, options.now ?? Date.now(), options.timeZone);
    // The browser database ends a transaction that awaits anything but its own requests: the last step answers.
    return this.transaction(async (tx) => {
      await tx.table('purchases').put(document);
      return applyOptimistic(tx, optimisticPurchaseEffect(purchase), options);
    });
  }

  applyOptimisticPayment(payment: Doc, options: OptimisticOptions = {}): Promise<Effect> {
    return this.transaction((tx) => applyOptimistic(tx, optimisticPaymentEffect(payment), options));
  }

  applyOptimisticExpense(expense: Doc, options: OptimisticOptions = {}): Promise<Effect> {
    return this.transaction((tx) => applyOptimistic(tx, optimisticExpenseEffect(expense), options));
  }
}
