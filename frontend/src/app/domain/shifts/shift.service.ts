import { HttpClient, HttpParams } from '@angular/common/http';
import { DestroyRef, Injectable, InjectionToken, computed, effect, inject, signal, untracked } from '@angular/core';
import { Observable, firstValueFrom } from 'rxjs';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { currencyDecimals } from '../../core/currencies/currency-math';
import { isDesktop } from '../../core/platform/desktop-mode';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { currentTenantKey } from '../../offline/native/db-name';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { onlineOnlyPolicy } from '../../offline/queue/write-errors';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { SentJob } from '../../offline/sync/drain/drain-types';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';
import { WarehouseService } from '../inventory/warehouse.service';
import { CashAuditPayload } from './cash-audit/cash-audit-layout';
import { buildLocalShiftReport } from './local-shift-report';
import { computeLocalShiftTotals } from './local-shift-totals';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { TypedAmount, parseCountedCash, parseCountsByCurrency, parseMovementAmount, parseOpeningFloat } from './shift-inputs';
import { ShiftFilters, buildLocalShiftList, pageLocalShifts } from './shift-local-list';
import { RememberedShift, forgetRemembered, lastKnownKey, readRemembered, writeRemembered } from './shift-memory';
import { ALREADY_OPEN_TEXT, OfflineCloseResult, closeShiftOfflineOp, cashMovementOfflineOp, hasLocalOpenShift, openShiftOfflineOp } from './shift-offline-ops';
import { CashMovement, OpenShiftSummary, Shift, ShiftError, ShiftPage, ShiftReport } from './shift-types';
import { validateForceClose, ForceCloseBody } from './force-close';

/** The outbox drain's sent-job notices. */
export const SENT_JOBS = new InjectionToken<Observable<SentJob>>('SENT_JOBS', { factory: () => inject(OfflineSyncService).jobSent$ });

export const SHIFTS_DISABLED_TEXT = 'نظام الورديات غير مفعّل لهذا المحل — يمكنك تفعيله من صفحة الإعدادات';
export const NO_SHIFT_TO_CLOSE_TEXT = 'لا توجد وردية مفتوحة لإغلاقها';
export const NO_SHIFT_FOR_MOVEMENT_TEXT = 'لا توجد وردية مفتوحة لتسجيل حركة نقدية عليها';

type Rec = Record<string, unknown>;
const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));

export interface CloseRequest {
  counted: unknown;
  note?: string;
  heldAck?: boolean;
  sendHandoverToChat?: boolean;
  countedByCurrency?: Record<string, unknown> | null;
}

export type CloseResult = (Rec & { shift?: Shift; variance?: unknown; variance_label?: unknown; held_reminder?: { count?: number } }) | OfflineCloseResult;

/**
 * The shift of the signed-in user at this page: loading it, opening, moving
 * cash and closing (on the device when the server is out of reach), the gate
 * the tills ask, and the reports.
 */
@Injectable({ providedIn: 'root' })
export class ShiftService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);
  private readonly store = inject(LOCAL_STORE);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly warehouses = inject(WarehouseService);
  private readonly queue = inject(PendingSyncService);
  private readonly writes = inject(OfflineWriteService);

  /** The shop uses shifts, as the server says. */
  readonly enabled = signal(false);
  /** This user's open shift, or null. */
  readonly currentShift = signal<Shift | null>(null);
  readonly loading = signal(false);
  /** Reports built on this device at an offline close, by shift id. */
  readonly localReports = signal<Record<string, ShiftReport>>({});

  readonly hasOpenShift = computed(() => this.currentShift()?.status === 'open');
  /** The tills ask for a shift first. */
  readonly gateActive = computed(() => this.settings.settings().enableShifts && !this.hasOpenShift());
  /** The shift was opened for the cashier: the till asks to confirm its float. */
  readonly needsOpeningConfirmation = computed(() => this.currentShift()?.auto_opened === true);

  private loadingCurrent: Promise<boolean> | null = null;
  private readonly running = new Map<string, Promise<unknown>>();
  private userKey: string | null = null;

  constructor() {
    effect(() => {
      const id = str(this.auth.currentUser()?.id);
      untracked(() => this.onUser(id));
    });
    const sub = inject(SENT_JOBS).subscribe((sent) => this.onSentJob(sent));
    inject(DestroyRef).onDestroy(() => sub.unsubscribe());
  }

  // ---- state ------------------------------------------------------------

  private userId(): string | undefined {
    const id = str(this.auth.currentUser()?.id);
    return id || undefined;
  }

  private memoryKey(): string {
    return lastKnownKey(isDesktop() ? currentTenantKey(this.store) : 'web', this.userId());
  }

  private onUser(id: string): void {
    if (this.userKey === id) return;
    this.userKey = id;
    this.currentShift.set(null);
    this.enabled.set(false);
    this.localReports.set({});
    this.restore();
  }

  private restore(): RememberedShift | null {
    const remembered = readRemembered(this.store, this.memoryKey(), this.userId());
    if (remembered) {
      this.enabled.set(remembered.enabled);
      this.currentShift.set(remembered.shift);
    }
    return remembered;
  }

  private remember(): void {
    writeRemembered(this.store, this.memoryKey(), { enabled: this.enabled(), shift: this.currentShift() });
  }

  private setCurrent(shift: Shift | null): void {
    this.currentShift.set(shift);
    this.remember();
  }

  /** Forgets every remembered shift and this page's state (sign-out). */
  clearRemembered(): void {
    forgetRemembered(this.store);
    this.currentShift.set(null);
    this.enabled.set(false);
    this.localReports.set({});
  }

  private decimals(): number {
    return this.settings.shopDecimals();
  }

  private currencyDecimals = (code: string): number => {
    const row = this.currencies.currencies().find((c) => c.currency_code === code);
    return code === this.currencies.baseCurrencyCode() ? this.decimals() : currencyDecimals(code, row?.decimal_places);
  };

  /** Now on the server's clock. */
  private now(): number {
    return Date.now() + (this.reach.clockOffsetMs() ?? 0);
  }

  /** The call is made on the device: the server is offline, or the shift concerned was itself created offline. */
  private onDevice(shiftId?: unknown): boolean {
    if (!this.reach.isOnline()) return true;
    const current = this.currentShift();
    return shiftId !== undefined && !!current && str(current.id) === str(shiftId) && current.is_offline === true;
  }

  /** One run of an action at a time: a second call while the first runs gets the first's answer. */
  private once<T>(key: string, run: () => Promise<T>): Promise<T> {
    const running = this.running.get(key);
    if (running) return running as Promise<T>;
    const p = run().finally(() => this.running.delete(key));
    this.running.set(key, p);
    return p;
  }

  private async jobs(): Promise<OutboxJob[]> {
    return (await this.db.offlineQueue.toArray()) as OutboxJob[];
  }

  private async fundCurrencies(): Promise<Map<string, string>> {
    const funds = await this.db.table('funds').toArray().catch(() => []);
    return new Map(funds.map((f) => [str(f['id']), str(f['currency_code']).toUpperCase()]));
  }

  private opsDeps(uuid?: string) {
    return {
      addJob: (type: string, payload: Rec, extra: { user_id?: string; client_uuid?: string }) => this.queue.addJob(type, payload, extra),
      now: () => this.now(),
      uuid: () => uuid ?? uuidV4(),
    };
  }

  // The screens show their own texts for a failure: no general error notice.
  private get<T>(path: string, params?: HttpParams): Promise<T> {
    return firstValueFrom(this.http.get<T>(apiUrl(API_PREFIX, path), { params, context: silent() }));
  }

  private post<T>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.post<T>(apiUrl(API_PREFIX, path), body, { context: silent() }));
  }

  // ---- current shift ------------------------------------------------------

  /** Loads this user's current shift (one request at a time; callers share it). Answers whether the server's copy was read. */
  loadCurrent(): Promise<boolean> {
    if (!this.reach.isOnline()) {
      this.restore();
      if (this.settings.settings().enableShifts) this.enabled.set(true);
      return (this.currentShift()?.is_offline ? this.refreshLocalTotals() : Promise.resolve()).then(() => false);
    }
    this.loadingCurrent ??= (async () => {
      this.loading.set(true);
      try {
        const reply = await this.get<{ enabled?: boolean; shift?: Shift | null }>('shifts/current/');
        this.enabled.set(reply?.enabled === true);
        this.setCurrent(await this.reconcile(reply?.shift ?? null));
        return true;
      } catch (error) {
        this.restore();
        if (isNetworkFailure(error) && this.settings.settings().enableShifts) this.enabled.set(true);
        if (this.currentShift()?.is_offline) await this.refreshLocalTotals().catch(() => undefined);
        return false;
      } finally {
        this.loading.set(false);
        this.loadingCurrent = null;
      }
    })();
    return this.loadingCurrent;
  }

  /** The server's answer against what the outbox still holds: a shift opened or closed here and not sent yet wins. */
  private async reconcile(server: Shift | null): Promise<Shift | null> {
    const local = this.currentShift();
    const jobs = await this.jobs().catch(() => [] as OutboxJob[]);
    if (server && jobs.some((j) => j.type === 'shift_close' && str(j.payload['shift_id']) === str(server.id))) return null;
    if (server && server.user !== undefined && server.user !== null && this.userId() && str(server.user) !== this.userId()) return null;
    if (!server && local?.is_offline && jobs.some((j) => j.type === 'shift_open' && str(j.payload['id']) === str(local.id))) return local;
    return server;
  }

  /** Refreshes the on-device figures of a current shift that was opened offline. */
  async refreshLocalTotals(): Promise<void> {
    const shift = this.currentShift();
    if (!shift || shift.status !== 'open' || !shift.is_offline) return;
    const totals = computeLocalShiftTotals({
      shift, jobs: await this.jobs(), clockOffsetMs: this.reach.clockOffsetMs() ?? 0, movements: shift.cash_movements ?? [],
      funds: await this.fundCurrencies(), baseCurrency: this.currencies.baseCurrencyCode(), decimals: this.decimals(),
      currencyDecimals: this.currencyDecimals,
    });
    const latest = this.currentShift();
    if (!latest || str(latest.id) !== str(shift.id)) return;
    this.setCurrent({ ...latest, totals, expected_cash: totals.expected_cash, totals_by_currency: totals.totals_by_currency ?? null, documents_count: totals.documents_count });
  }

  /**
   * The current shift with its figures as they stand now, for its close:
   * the server's, or the device's when the server is out of reach or the
   * shift was opened offline. Offline, a shift the server knows starts from
   * the last figures the server gave and adds what still waits on the device.
   */
  async freshShift(): Promise<Shift | null> {
    const shift = this.currentShift();
    if (!shift || shift.status !== 'open') return shift;
    if (shift.is_offline) {
      await this.refreshLocalTotals();
      return this.currentShift();
    }
    if (this.reach.isOnline() && (await this.loadCurrent())) return this.currentShift();
    const latest = this.currentShift();
    if (!latest || str(latest.id) !== str(shift.id)) return latest;
    if (latest.is_offline) {
      await this.refreshLocalTotals();
      return this.currentShift();
    }
    const serverExpected = latest.totals?.expected_cash ?? latest.expected_cash ?? latest.opening_float;
    const jobs = (await this.jobs()).filter((j) => j.status !== 'failed');
    const totals = computeLocalShiftTotals({
      shift: { ...latest, opening_float: serverExpected }, jobs, clockOffsetMs: this.reach.clockOffsetMs() ?? 0,
      funds: await this.fundCurrencies(), baseCurrency: this.currencies.baseCurrencyCode(), decimals: this.decimals(),
      currencyDecimals: this.currencyDecimals,
    });
    return { ...latest, totals: { ...latest.totals, expected_cash: totals.expected_cash }, expected_cash: totals.expected_cash, totals_by_currency: totals.totals_by_currency ?? null };
  }

  private onSentJob({ job, record }: SentJob): void {
    if (job.type !== 'shift_open' || !record || typeof record !== 'object') return;
    const current = this.currentShift();
    if (!current?.is_offline) return;
    const ids = [str(job.payload['id']), str(job.payload['client_uuid']), str(job.client_uuid)].filter(Boolean);
    if (!ids.includes(str(current.id)) && !ids.includes(str(current.client_uuid))) return;
    this.setCurrent({ ...current, ...(record as Shift), is_offline: false });
  }

  // ---- writes -------------------------------------------------------------

  /** Opens a shift; on the device when the server cannot be reached. */
  openShift(float: unknown, note = '', warehouse?: number | string | null, fund?: number | string | null): Promise<Shift> {
    return this.once('open', async () => {
      if (!this.enabled() && !this.settings.settings().enableShifts) throw new ShiftError(SHIFTS_DISABLED_TEXT, 'SHIFTS_DISABLED');
      const amount = parseOpeningFloat(float, this.decimals());
      const clientUuid = uuidV4();
      if (this.onDevice()) return this.openOnDevice(amount, note, warehouse, fund, clientUuid);
      const body: Rec = { opening_float: amount.text, open_note: note, client_uuid: clientUuid };
      if (warehouse !== undefined && warehouse !== null && warehouse !== '') body['warehouse'] = warehouse;
      if (fund !== undefined && fund !== null && fund !== '') body['fund'] = fund;
      try {
        const shift = await this.post<Shift>('shifts/', body);
        this.enabled.set(true);
        this.setCurrent(shift);
        return shift;
      } catch (error) {
        if (isNetworkFailure(error)) return this.openOnDevice(amount, note, warehouse, fund, clientUuid);
        const b = errorBody(error);
        throw new ShiftError(fieldText(b, 'warehouse') ?? fieldText(b, 'error') ?? fieldText(b, 'detail') ?? 'فشل فتح الوردية', str(b['code']) || undefined, b);
      }
    });
  }

  private async openOnDevice(amount: TypedAmount, note: string, warehouse: unknown, fund: unknown, clientUuid: string): Promise<Shift> {
    if (this.writes.isBlockedOfflineByPolicy('shift_open')) throw onlineOnlyPolicy();
    if (this.hasOpenShift() || hasLocalOpenShift(await this.jobs(), this.userId())) throw new ShiftError(ALREADY_OPEN_TEXT, 'SHIFT_ALREADY_OPEN');
    const user = this.auth.currentUser();
    const shift = await openShiftOfflineOp({
      float: amount, note, warehouse: warehouse as Shift['warehouse'], fund: fund as Shift['fund'], userId: this.userId(),
      userName: user?.full_name || user?.username || '', decimals: this.decimals(),
    }, this.opsDeps(clientUuid));
    this.enabled.set(true);
    this.setCurrent(shift);
    return shift;
  }

  /** Closes the user's own shift with the count of the drawer. */
  closeShift(id: number | string, req: CloseRequest): Promise<CloseResult> {
    return this.once(`close:${id}`, async () => {
      const counted = parseCountedCash(req.counted, this.decimals());
      const byCurrency = req.countedByCurrency && Object.keys(req.countedByCurrency).length
        ? parseCountsByCurrency(req.countedByCurrency, this.currencyDecimals) : undefined;
      if (this.onDevice(id)) return this.closeOnDevice(id, counted, req.note ?? '', byCurrency);
      const body: Rec = { counted_cash: counted.text, close_note: req.note ?? '' };
      if (req.heldAck) body['held_ack'] = true;
      if (req.sendHandoverToChat !== undefined) body['send_handover_to_chat'] = req.sendHandoverToChat;
      if (byCurrency) body['counted_by_currency'] = Object.fromEntries(Object.entries(byCurrency).map(([k, v]) => [k, v.text]));
      try {
        const reply = await this.post<Rec & { shift?: Shift }>(`shifts/${encodeURIComponent(String(id))}/close/`, body);
        if (str(this.currentShift()?.id) === str(id)) this.setCurrent(null);
        return reply;
      } catch (error) {
        if (isNetworkFailure(error) && str(this.currentShift()?.id) === str(id)) return this.closeOnDevice(id, counted, req.note ?? '', byCurrency);
        const b = errorBody(error);
        if (b['code'] === 'SHIFT_HAS_HELD') throw new ShiftError(fieldText(b, 'error') ?? 'SHIFT_HAS_HELD', 'SHIFT_HAS_HELD', b);
        throw new ShiftError(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? 'فشل إغلاق الوردية', str(b['code']) || undefined, b);
      }
    });
  }

  private async closeOnDevice(id: number | string, counted: TypedAmount, note: string, byCurrency?: Record<string, TypedAmount>): Promise<OfflineCloseResult> {
    const shift = this.currentShift();
    if (!shift || str(shift.id) !== str(id) || shift.status !== 'open') throw new ShiftError(NO_SHIFT_TO_CLOSE_TEXT, 'NO_OPEN_SHIFT');
    if (this.writes.isBlockedOfflineByPolicy('shift_close')) throw onlineOnlyPolicy();
    const result = await closeShiftOfflineOp(await this.reportInput(shift), { counted, note, countedByCurrency: byCurrency, userId: this.userId() }, this.opsDeps());
    this.localReports.update((r) => ({ ...r, [str(id)]: result.report }));
    this.setCurrent(null);
    return result;
  }

  private async reportInput(shift: Shift) {
    return {
      shift, jobs: await this.jobs(), clockOffsetMs: this.reach.clockOffsetMs() ?? 0, movements: shift.cash_movements ?? [],
      funds: await this.fundCurrencies(), baseCurrency: this.currencies.baseCurrencyCode(), decimals: this.decimals(),
      currencyDecimals: this.currencyDecimals,
      canViewExpected: this.auth.can('shifts.view_expected'), canViewVariance: this.auth.can('shifts.view_variance'),
    };
  }

  /** A manager's close of another shift: on a count, or on the expected figure with a reason. Checked before any request. */
  forceClose(id: number | string, body: ForceCloseBody): Promise<Rec & { shift?: Shift }> {
    return this.once(`force:${id}`, async () => {
      const sent = validateForceClose(body, this.decimals(), this.currencyDecimals);
      try {
        const reply = await this.post<Rec & { shift?: Shift }>(`shifts/${encodeURIComponent(String(id))}/force-close/`, sent);
        if (str(this.currentShift()?.id) === str(id)) this.setCurrent(null);
        return reply;
      } catch (error) {
        const b = errorBody(error);
        throw new ShiftError(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? 'فشل الإغلاق القسري للوردية', str(b['code']) || undefined, b);
      }
    });
  }

  /** The cashier confirms the float of a shift opened for them. */
  confirmOpening(id: number | string, float: unknown, note = ''): Promise<Shift> {
    return this.once(`confirm:${id}`, async () => {
      const amount = parseOpeningFloat(float, this.decimals());
      try {
        const shift = await this.post<Shift>(`shifts/${encodeURIComponent(String(id))}/confirm-opening/`, { opening_float: amount.text, note });
        if (str(this.currentShift()?.id) === str(id)) this.setCurrent(shift);
        return shift;
      } catch (error) {
        const b = errorBody(error);
        throw new ShiftError(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? 'فشل تأكيد الرصيد الافتتاحي', str(b['code']) || undefined, b);
      }
    });
  }

  /**
   * Records cash put into the drawer or handed to the safe. The caller keeps
   * one `client_uuid` per movement, so that a retry is the same movement.
   */
  addCashMovement(id: number | string, m: { movement_type: string; amount: unknown; note?: string; client_uuid: string }): Promise<CashMovement | Rec> {
    return this.once(`movement:${m.client_uuid}`, async () => {
      const amount = parseMovementAmount(m.amount, this.decimals());
      const type = m.movement_type === 'add' ? 'add' : 'drop';
      if (this.onDevice(id)) return this.movementOnDevice(id, type, amount, m.note ?? '', m.client_uuid);
      try {
        const reply = await this.post<Rec>(`shifts/${encodeURIComponent(String(id))}/cash-movements/`,
          { movement_type: type, amount: amount.text, note: m.note ?? '', client_uuid: m.client_uuid });
        if (str(this.currentShift()?.id) === str(id)) await this.loadCurrent();
        return reply ?? {};
      } catch (error) {
        if (isNetworkFailure(error) && str(this.currentShift()?.id) === str(id)) return this.movementOnDevice(id, type, amount, m.note ?? '', m.client_uuid);
        const b = errorBody(error);
        // Without a text of the server's, the dialog that sent it shows its own.
        throw new ShiftError(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? '', str(b['code']) || undefined, b);
      }
    });
  }

  private async movementOnDevice(id: number | string, type: string, amount: TypedAmount, note: string, clientUuid: string): Promise<CashMovement> {
    const shift = this.currentShift();
    if (!shift || str(shift.id) !== str(id) || shift.status !== 'open') throw new ShiftError(NO_SHIFT_FOR_MOVEMENT_TEXT, 'NO_OPEN_SHIFT');
    if (this.writes.isBlockedOfflineByPolicy('cash_movement')) throw onlineOnlyPolicy();
    const queued = (await this.jobs()).find((j) => j.type === 'cash_movement' && (j.client_uuid === clientUuid || j.payload['client_uuid'] === clientUuid));
    if (queued) return (shift.cash_movements ?? []).find((c) => c.client_uuid === clientUuid) ?? { id: `offline-cm-${queued.id}`, movement_type: type, amount: amount.text };
    const movement = await cashMovementOfflineOp(shift, { movement_type: type, amount, note, client_uuid: clientUuid, userId: this.userId() }, this.opsDeps());
    const latest = this.currentShift() ?? shift;
    this.setCurrent({ ...latest, cash_movements: [...(latest.cash_movements ?? []), movement] });
    await this.refreshLocalTotals();
    return movement;
  }

  deleteCashMovement(id: number | string, movementId: number | string): Promise<void> {
    return this.once(`delete-movement:${movementId}`, async () => {
      try {
        await firstValueFrom(this.http.delete(apiUrl(API_PREFIX, `shifts/${encodeURIComponent(String(id))}/cash-movements/${encodeURIComponent(String(movementId))}/`), { context: silent() }));
      } catch (error) {
        const b = errorBody(error);
        throw new ShiftError(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? 'فشل حذف حركة النقد', str(b['code']) || undefined, b);
      }
      if (str(this.currentShift()?.id) === str(id)) await this.loadCurrent();
    });
  }

  settleVariance(id: number | string, body: { settlement_type: string; note?: string }): Promise<{ message?: string; settlement_type?: string }> {
    return this.once(`settle:${id}`, async () => {
      const sent: Rec = { settlement_type: body.settlement_type };
      if (body.note) sent['note'] = body.note;
      try {
        return await this.post<{ message?: string; settlement_type?: string }>(`shifts/${encodeURIComponent(String(id))}/settle-variance/`, sent);
      } catch (error) {
        const b = errorBody(error);
        throw new ShiftError(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? 'فشل إجراء تسوية فرق الوردية', str(b['code']) || undefined, b);
      }
    });
  }

  // ---- reads --------------------------------------------------------------

  /** A page of shifts; offline, or when the server cannot be reached, built on the device (`local` true). */
  async getShifts(filters: ShiftFilters): Promise<ShiftPage & { local?: boolean }> {
    if (!this.reach.isOnline()) return this.localShifts(filters);
    let params = new HttpParams();
    if (filters.status && filters.status !== 'all') params = params.set('status', filters.status);
    if (filters.user !== undefined && filters.user !== null && filters.user !== 'all') params = params.set('user', String(filters.user));
    if (filters.start_date) params = params.set('start_date', filters.start_date);
    if (filters.end_date) params = params.set('end_date', filters.end_date);
    if (filters.page && filters.page > 1) params = params.set('page', String(filters.page));
    try {
      return await this.get<ShiftPage>('shifts/', params);
    } catch (error) {
      if (isNetworkFailure(error)) return this.localShifts(filters);
      throw new ShiftError('فشل تحميل سجل الورديات', 'LIST_FAILED', errorBody(error));
    }
  }

  private async localShifts(filters: ShiftFilters): Promise<ShiftPage & { local: true }> {
    const mirror = await this.db.mirrorRows('SELECT * FROM "shifts" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []);
    const user = this.auth.currentUser();
    const list = buildLocalShiftList(mirror, await this.jobs(), this.currentShift(), user?.full_name || user?.username || '');
    const zone = this.settings.regionalSettings().timezone;
    const dateOf = (iso: string | null | undefined) => {
      const t = Date.parse(iso ?? '');
      return Number.isFinite(t) ? todayIn(zone, t) : '';
    };
    return { ...pageLocalShifts(list, filters, dateOf), local: true };
  }

  /** A shift's report; from this device for a shift closed here or when the server is out of reach. */
  async getReport(id: number | string): Promise<ShiftReport> {
    const local = this.localReports()[str(id)];
    if (local && (!this.reach.isOnline() || local.shift.is_offline)) return local;
    if (this.onDevice(id)) return this.deviceReport(id);
    try {
      return await this.get<ShiftReport>(`shifts/${encodeURIComponent(String(id))}/report/`);
    } catch (error) {
      if (isNetworkFailure(error)) return this.deviceReport(id);
      const b = errorBody(error);
      throw new ShiftError(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? 'فشل تحميل تقرير الوردية', str(b['code']) || undefined, b);
    }
  }

  private async deviceReport(id: number | string): Promise<ShiftReport> {
    const local = this.localReports()[str(id)];
    if (local) return local;
    const shift = this.currentShift();
    if (!shift || str(shift.id) !== str(id)) throw new ShiftError('تقرير هذه الوردية غير متاح دون اتصال', 'REPORT_OFFLINE');
    return buildLocalShiftReport(await this.reportInput(shift));
  }

  /**
   * The active showrooms a shift can open on (untyped warehouses count as
   * showrooms): the local mirror's at once where it holds them (the desktop),
   * else the warehouse list (the server's, or the one kept on the device).
   */
  async getShowrooms(): Promise<{ id: string; name: string; is_default: boolean }[]> {
    const rows = await this.db.mirrorRows('SELECT * FROM "warehouses" WHERE ("is_deleted" IS NULL OR "is_deleted" = 0)').catch(() => []);
    const yes = (v: unknown) => v === true || v === 1 || v === '1' || v === 'true';
    const mirrored = rows
      .filter((w) => (w['is_active'] === null || w['is_active'] === undefined || yes(w['is_active'])) && ['', 'showroom'].includes(str(w['warehouse_type'])))
      .map((w) => ({ id: str(w['id']), name: str(w['name']), is_default: yes(w['is_default']) }));
    if (mirrored.length) return mirrored;
    const list = await this.warehouses.list(true);
    return list.filter((w) => w.warehouse_type === 'showroom').map((w) => ({ id: str(w.id), name: w.name, is_default: w.is_default }));
  }

  /** The cash audit of a period (each date left out when empty). */
  getCashAudit(from: string, to: string): Promise<CashAuditPayload> {
    let params = new HttpParams();
    if (from) params = params.set('from', from);
    if (to) params = params.set('to', to);
    return this.get<CashAuditPayload>('reports/cash-audit/', params);
  }

  getSummary(): Promise<OpenShiftSummary> {
    return this.get<OpenShiftSummary>('shifts/summary/');
  }

  /** Every movement of a shift: the first page, then the others four at a time, joined in page order. */
  async getCashMovements(id: number | string): Promise<CashMovement[]> {
    const path = `shifts/${encodeURIComponent(String(id))}/cash-movements/`;
    const page = (n: number) => this.get<unknown>(path, new HttpParams().set('page', String(n)).set('page_size', '100'));
    const first = await page(1);
    if (Array.isArray(first)) return first as CashMovement[];
    const rec = (first ?? {}) as { count?: number; results?: CashMovement[] };
    const out = [...(rec.results ?? [])];
    const pages = Math.ceil((rec.count ?? out.length) / 100);
    for (let start = 2; start <= pages; start += 4) {
      const batch = await Promise.all(Array.from({ length: Math.min(4, pages - start + 1) }, (_, i) => page(start + i)));
      for (const p of batch) out.push(...(((p ?? {}) as { results?: CashMovement[] }).results ?? []));
    }
    return out;
  }
}
