import { HttpClient, HttpParams } from '@angular/common/http';
import { DestroyRef, Injectable, inject } from '@angular/core';
import { Observable, Subject, firstValueFrom, merge } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { SENT_JOBS } from '../shifts/shift.service';
import { FundRow, balanceText, bySortOrder, fundRowOf, jobNamesFund } from './fund-row';

type Row = Record<string, unknown>;

/** How long one server answer serves every caller. */
export const SHARED_FOR_MS = 30_000;

/** Job types whose effect moves a fund's balance or changes a fund: the list is read anew after each. */
export const FUND_JOB_TYPES: ReadonlySet<string> = new Set([
  'sale', 'sale_edit', 'sale_cancel', 'sale_return', 'sale_return_edit', 'sale_return_cancel', 'payment', 'payment_edit', 'payment_cancel',
  'payment_mixed', 'supplier_payment', 'supplier_payment_edit', 'supplier_payment_cancel', 'supplier_payment_mixed', 'expense', 'expense_cancel',
  'purchase', 'purchase_edit', 'purchase_cancel', 'purchase_return_cancel', 'fund', 'fund_edit', 'fund_transfer', 'fund_transfer_cancel',
  'fund_deposit', 'fund_deposit_cancel', 'cash_movement', 'shift_open', 'shift_close',
]);

/** Server models whose change on the live feed moves a fund. */
export const FUND_FEED_MODELS: ReadonlySet<string> = new Set([
  'Fund', 'QuickSale', 'SaleReturn', 'ClientPayment', 'SupplierPayment', 'Expense', 'QuickPurchase', 'PurchaseReturn', 'FundTransfer',
  'FundDeposit', 'Shift', 'ShiftCashMovement', 'SalaryPayment', 'EmployeeAdvance',
]);

/**
 * The shop's funds for every screen that shows or pays out of one (the
 * funds screens, the till, vouchers, expenses, purchases): the server's
 * list shared for 30 s, the device's copy offline or when the server
 * cannot be reached, and the writes through the offline write path.
 */
@Injectable({ providedIn: 'root' })
export class FundService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly currencies = inject(CurrenciesService);
  private readonly writes = inject(OfflineWriteService);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly changed = new Subject<void>();
  /** Fires whenever the funds may have changed (their cache was dropped). */
  readonly fundsChanged$: Observable<void> = this.changed.asObservable();

  private shared: { at: number; request: Promise<FundRow[]> } | null = null;
  private lastKnown: FundRow[] | null = null;
  private readonly snapshots = new Map<string, FundRow>();

  constructor() {
    const feed = inject(LiveFeedService);
    const sent = inject(SENT_JOBS);
    const subs = [
      feed.events$.subscribe((e) => { if (FUND_FEED_MODELS.has(String(e?.model ?? ''))) this.drop(); }),
      merge(this.writes.mutationCommitted$, sent).subscribe((c) => {
        const type = 'jobType' in c ? c.jobType : c.job?.type;
        if (FUND_JOB_TYPES.has(String(type ?? ''))) this.drop();
      }),
    ];
    inject(DestroyRef).onDestroy(() => subs.forEach((s) => s.unsubscribe()));
  }

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  private drop(): void {
    this.shared = null;
    this.changed.next();
  }

  /** The funds, the server's when it answers (`force` skips the shared answer), else the device's copy. */
  async getFunds(force = false): Promise<FundRow[]> {
    if (!this.reach.isOnline()) return this.localFunds();
    if (!force && this.shared && Date.now() - this.shared.at < SHARED_FOR_MS) return this.shared.request;
    const request = this.fetch();
    this.shared = { at: Date.now(), request };
    request.catch(() => { if (this.shared?.request === request) this.shared = null; });
    try {
      return await request;
    } catch (error) {
      const local = await this.localFunds();
      if (local.length) return local;
      throw error;
    }
  }

  /** On a slow server the device's copy first (when it has funds), then the server's answer; an error after local data ends quietly. */
  watchFunds(force = false): Observable<FundRow[]> {
    return new Observable<FundRow[]>((sub) => {
      let gave = false;
      void (async () => {
        if (this.reach.isSlow() && !force) {
          const local = await this.localFunds();
          if (local.length) { sub.next(local); gave = true; }
        }
        try {
          sub.next(await this.getFunds(force));
        } catch (e) {
          if (!gave) { sub.error(e); return; }
        }
        sub.complete();
      })();
    });
  }

  private async fetch(): Promise<FundRow[]> {
    const list = listOf<Row>(await firstValueFrom(this.http.get<unknown>(this.url('funds/')))).map(fundRowOf).sort(bySortOrder);
    this.lastKnown = list;
    for (const f of list) this.snapshots.set(f.id, f);
    await this.keepLocal(list);
    return list;
  }

  /** Keeps the server's funds on the device, except those a waiting job still moves (their optimistic balance stays). */
  private async keepLocal(list: readonly FundRow[]): Promise<void> {
    const jobs = await this.pendingJobs();
    const docs = list.filter((f) => !jobs.some((j) => jobNamesFund(j, f.id)));
    if (docs.length) await this.db.table('funds').bulkPut(docs.map((f) => ({ ...f, name: f.fund_name }))).catch(() => undefined);
  }

  private async pendingJobs(): Promise<OutboxJob[]> {
    const jobs = ((await this.db.offlineQueue.toArray().catch(() => [])) as OutboxJob[]);
    return jobs.filter((j) => j.status !== 'failed');
  }

  /** The device's copy: its fund documents, else the mirror's live rows, else the last list of this session, else none. */
  async localFunds(): Promise<FundRow[]> {
    const docs = (await this.db.table('funds').toArray().catch(() => [])) as Row[];
    if (docs.length) return docs.filter((d) => d['is_deleted'] !== true).map(fundRowOf).sort(bySortOrder);
    const mirror = await this.db.mirrorRows('SELECT * FROM "funds" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []);
    if (mirror.length) return mirror.map(fundRowOf).sort(bySortOrder);
    return this.lastKnown ?? [];
  }

  /** The fund as it was last read (the before-image of an edit). */
  snapshot(id: string): FundRow | null {
    return this.snapshots.get(String(id)) ?? this.lastKnown?.find((f) => f.id === String(id)) ?? null;
  }

  createFund(fields: Row): Promise<Row> {
    return firstValueFrom(this.writes.executeCreate({ url: this.url('funds/'), payload: { ...fields, client_uuid: uuidV4() }, jobType: 'fund' }));
  }

  /** PUT online, PATCH when queued, against the fund as it was loaded. */
  async updateFund(id: string, fields: Row, before?: Row, quiet = false): Promise<Row> {
    const loaded = before ?? this.snapshot(id) ?? {};
    const reply = await firstValueFrom(this.writes.executeEdit({
      url: this.url(`funds/${encodeURIComponent(id)}/`), payload: fields, jobType: 'fund_edit', entityId: id, beforeDoc: loaded,
      expectedUpdatedAt: String(loaded['updated_at'] ?? '') || undefined, computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH', silent: quiet,
    }));
    this.drop();
    return reply;
  }

  transferFunds(body: Row): Promise<Row> {
    const clientUuid = uuidV4();
    return firstValueFrom(this.writes.executeCreate({ url: this.url('funds/transfers/'), payload: { ...body, client_uuid: clientUuid }, jobType: 'fund_transfer', silent: true }))
      .then((r) => (r['is_offline'] ? { ...r, client_uuid: clientUuid } : r));
  }

  createDeposit(body: Row): Promise<Row> {
    return firstValueFrom(this.writes.executeCreate({ url: this.url('funds/deposits/'), payload: { ...body, client_uuid: uuidV4() }, jobType: 'fund_deposit' }))
      .then((r) => (r['is_offline']
        ? { ...r, deposit_type: 'manual', fund_name: '', fund_balance: '0.00', is_cancelled: false, requires_review: false }
        : r));
  }

  cancelTransfer(id: string): Promise<Row> {
    return firstValueFrom(this.writes.executeCancel({ url: this.url(`funds/transfers/${encodeURIComponent(id)}/cancel/`), jobType: 'fund_transfer_cancel', entityId: id }));
  }

  getFundStatement(id: string, params: Record<string, string> = {}): Promise<Row> {
    return firstValueFrom(this.http.get<Row>(this.url(`funds/${encodeURIComponent(id)}/statement/`), { params: new HttpParams({ fromObject: params }) }));
  }

  /**
   * After a statement was read online: the fund's balance on the list and on
   * the device becomes the statement's (at its currency's decimals), unless a
   * waiting job still moves it.
   */
  async syncFundBalance(id: string, balance: unknown): Promise<boolean> {
    const fundId = String(id);
    if ((await this.pendingJobs()).some((j) => jobNamesFund(j, fundId))) return false;
    const table = this.db.table('funds');
    const doc = (await table.get(fundId).catch(() => undefined)) as Row | undefined;
    const code = String(doc?.['currency_code'] ?? this.snapshot(fundId)?.currency_code ?? '');
    const text = balanceText(balance, this.currencies.decimalsFor(code));
    if (this.lastKnown) this.lastKnown = this.lastKnown.map((f) => (f.id === fundId ? { ...f, balance: text } : f));
    if (doc) await table.put({ ...doc, balance: text }).catch(() => undefined);
    return true;
  }

  /** A shop switch: `all` also drops the last known list. */
  forgetFunds(all = false): void {
    this.shared = null;
    this.snapshots.clear();
    if (all) this.lastKnown = null;
  }
}
