import { HttpClient, HttpParams } from '@angular/common/http';
import { DestroyRef, Injectable, inject, signal } from '@angular/core';
import { Observable, Subject, TimeoutError, filter, firstValueFrom, timeout } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { listOf } from '../../core/session/all-pages';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { kestoDeviceId } from '../../offline/queue/kesto-device-id';
import { uuidV4 } from '../../offline/queue/uuid';
import {
  Draft, DraftAction, DraftHistory, DraftSaveInput, HandoffTarget, Reservation, ReservationDraft, ReserveMode, TakeoverPending,
  isTakeoverPending,
} from './draft';
import { DraftError, toDraftError } from './draft-error';
import { DraftNotifier } from './draft-notifications';
import { reservedFor } from './reservations';

const PATH = 'sales/drafts/';
/** Change notices this close together make one refresh. */
const NOTICE_SETTLE_MS = 250;

/** A draft that left the open list. */
const isClosed = (d: Draft): boolean => !!d.approved_at || !!d.is_deleted || !!d.archived_at;

/**
 * The shop's shared drafts (held invoices and proformas kept on the server):
 * the open list kept fresh by "DraftSale" notices, every call of the
 * `sales/drafts/` family with this device's id, the reservations other drafts
 * make, and the notices a colleague's change deserves. Failed calls reject
 * with a `DraftError`.
 */
@Injectable({ providedIn: 'root' })
export class DraftService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly feed = inject(LiveFeedService);
  private readonly notifier = new DraftNotifier();
  private readonly changes = new Subject<Draft>();
  private readonly inspect = new Set<string>();
  private settleTimer: ReturnType<typeof setTimeout> | null = null;
  private refreshing: Promise<void> | null = null;
  /** Drafts seen approved: they leave the list, but a till may still hold one. */
  private readonly approved = new Map<string, Draft>();

  /** The open drafts, newest first as the server lists them. */
  readonly drafts = signal<Draft[]>([]);
  /** Set when the last read failed; the list keeps its last content. */
  readonly offline = signal(false);
  readonly reservationRows = signal<ReservationDraft[]>([]);
  readonly reserveModes = signal<{ draft: ReserveMode; held: ReserveMode }>({ draft: 'warn', held: 'none' });
  /** Every draft seen changed: by a refresh, a read or an action. */
  readonly changes$: Observable<Draft> = this.changes.asObservable();

  readonly device = kestoDeviceId();

  constructor() {
    const sub = this.feed.events$.pipe(filter((e) => e.model === 'DraftSale')).subscribe((e) => this.noticeOf(e.id));
    const onFocus = () => {
      if (!this.reach.realtimeConnected()) void this.refresh();
    };
    globalThis.addEventListener?.('focus', onFocus);
    inject(DestroyRef).onDestroy(() => {
      sub.unsubscribe();
      globalThis.removeEventListener?.('focus', onFocus);
      if (this.settleTimer) clearTimeout(this.settleTimer);
    });
  }

  private url(path = ''): string {
    return apiUrl(API_PREFIX, PATH + path);
  }

  private params(extra: Record<string, string> = {}): HttpParams {
    return new HttpParams({ fromObject: { device: this.device, ...extra } });
  }

  private async call<T>(request: Observable<T>, timeoutMs?: number): Promise<T> {
    try {
      return await firstValueFrom(timeoutMs ? request.pipe(timeout(timeoutMs)) : request);
    } catch (error) {
      if (error instanceof TimeoutError) throw new DraftError('لا اتصال بالخادم', 0, 'offline', true, null);
      throw toDraftError(error);
    }
  }

  /** A draft's change notice: it is looked at after the refresh that follows the last notice by 250 ms. */
  noticeOf(id: string): void {
    if (id) this.inspect.add(String(id));
    if (this.settleTimer) clearTimeout(this.settleTimer);
    this.settleTimer = setTimeout(() => {
      this.settleTimer = null;
      void this.refresh();
    }, NOTICE_SETTLE_MS);
  }

  /** Reads the open drafts; one read at a time. */
  refresh(): Promise<void> {
    this.refreshing ??= this.readList().finally(() => (this.refreshing = null));
    return this.refreshing;
  }

  private async readList(): Promise<void> {
    let list: Draft[];
    try {
      list = listOf<Draft>(await this.call(this.http.get<unknown>(this.url(), { params: this.params(), context: silent() })));
    } catch {
      this.offline.set(true);
      return;
    }
    this.offline.set(false);
    this.drafts.set(list);
    const user = this.auth.currentUser();
    const policy = this.settings.settings().heldPolicy;
    for (const d of list) {
      const notice = this.notifier.check(d, { userId: user?.id ?? null, manager: this.auth.can('sales.held_view_all'), policy, now: Date.now() });
      if (notice) this.notices.info(notice);
    }
    const inspected = [...this.inspect];
    this.inspect.clear();
    for (const id of inspected) {
      const known = list.find((d) => String(d.id) === id);
      if (known) this.changes.next(known);
      else void this.get(id).catch(() => null);
    }
    await this.readReservations();
  }

  private async readReservations(): Promise<void> {
    const p = this.settings.settings().heldPolicy;
    if (!this.drafts().length || (p.draft_reserve === 'none' && p.held_reserve === 'none')) {
      this.reservationRows.set([]);
      return;
    }
    try {
      const r = await this.call(this.http.get<{ drafts?: ReservationDraft[]; draft_reserve?: ReserveMode; held_reserve?: ReserveMode }>(
        this.url('reservations/'), { params: this.params(), context: silent() }));
      this.reservationRows.set(Array.isArray(r?.drafts) ? r.drafts : []);
      this.reserveModes.set({ draft: r?.draft_reserve ?? 'warn', held: r?.held_reserve ?? 'none' });
    } catch {
      // The last reservations known stay.
    }
  }

  /** How much of a product the other drafts hold (never the one on screen). */
  reservedFor(productId: string | number, excludeDraftId: string | null = null): Reservation {
    return reservedFor(this.reservationRows(), this.reserveModes(), productId, excludeDraftId);
  }

  /** Drafts of a scope the open list leaves out. */
  async listScope(scope: 'archived' | 'deleted'): Promise<Draft[]> {
    return listOf<Draft>(await this.call(this.http.get<unknown>(this.url(), { params: this.params({ scope }), context: silent() })));
  }

  /** One draft; null when the server no longer has it. */
  async get(id: string, timeoutMs?: number): Promise<Draft | null> {
    try {
      const d = await this.call(this.http.get<Draft>(this.url(`${id}/`), { params: this.params(), context: silent() }), timeoutMs);
      this.place(d, false);
      return d;
    } catch (error) {
      if (error instanceof DraftError && error.status === 404) {
        this.forget(id);
        return null;
      }
      throw error;
    }
  }

  /**
   * Creates a draft, or saves over one against its revision. A create names
   * the cart's `client_uuid` and a save over names the revision it started
   * from, so a retry after a lost answer never makes a second draft.
   */
  async save(input: DraftSaveInput): Promise<Draft> {
    const s = input.snapshot;
    const body: Record<string, unknown> = {
      client: s.client_id === 'cash' || s.client_id === '' || s.client_id === null ? null : s.client_id,
      client_name: s.client_name, total: s.total, payload: s, kind: input.kind, auto: input.auto === true, device: this.device,
    };
    let d: Draft;
    if (input.id) {
      if (input.baseRev !== null && input.baseRev !== undefined) body['base_rev'] = input.baseRev;
      else if (input.expectedUpdatedAt) body['expected_updated_at'] = input.expectedUpdatedAt;
      d = await this.call(this.http.put<Draft>(this.url(`${input.id}/`), body, { context: silent() }));
    } else {
      // The cart's own identity: the server answers a repeated one with the draft it already made.
      body['client_uuid'] = s.client_uuid || (s.client_uuid = uuidV4());
      d = await this.call(this.http.post<Draft>(this.url(), body, { context: silent() }));
    }
    this.place(d, true);
    return d;
  }

  /** Deletes a draft with its reason. */
  async remove(id: string, reason: string): Promise<void> {
    await this.call(this.http.delete(this.url(`${id}/`), { body: { reason, device: this.device }, context: silent() }));
    this.forget(id);
  }

  /** One of the draft's actions; a takeover may answer that it waits for the holder. */
  async action(id: string, action: DraftAction, body: Record<string, unknown> = {}): Promise<Draft | TakeoverPending> {
    const reply = await this.call(this.http.post<Draft | TakeoverPending>(this.url(`${id}/${action}/`), { ...body, device: this.device }, { context: silent() }));
    if (!isTakeoverPending(reply) && reply && typeof reply === 'object' && 'id' in reply) this.place(reply, false);
    return reply;
  }

  async handoffTargets(): Promise<HandoffTarget[]> {
    return listOf<HandoffTarget>(await this.call(this.http.get<unknown>(this.url('handoff-targets/'), { params: this.params(), context: silent() })));
  }

  async history(id: string): Promise<DraftHistory> {
    return this.call(this.http.get<DraftHistory>(this.url(`${id}/history/`), { params: this.params(), context: silent() }));
  }

  /** The statement form's PDF, built by the server. */
  async shareDocument(input: { payload: object; total: string; reference: string }): Promise<Blob> {
    const { id: _id, ...payload } = input.payload as Record<string, unknown>;
    return this.call(this.http.post(this.url('share-document/'),
      { mode: 'statement', payload, total: input.total, reference: input.reference, device: this.device },
      { responseType: 'blob', context: silent() }));
  }

  /** A draft known on this device to be approved (seen so by a refresh, a read or an action), else null. */
  knownApproved(id: string | null | undefined): Draft | null {
    return id ? (this.approved.get(String(id)) ?? null) : null;
  }

  /** Drops a draft from the list. */
  forget(id: string): void {
    this.drafts.update((list) => list.filter((d) => String(d.id) !== String(id)));
  }

  /** Puts an answer into the list: a save at the top, an action in place; a closed draft leaves it. */
  private place(d: Draft, top: boolean): void {
    if (!d || typeof d !== 'object' || !('id' in d)) return;
    this.changes.next(d);
    const list = this.drafts().filter((x) => String(x.id) !== String(d.id));
    if (d.approved_at) this.approved.set(String(d.id), d);
    if (isClosed(d)) {
      this.drafts.set(list);
      return;
    }
    const at = this.drafts().findIndex((x) => String(x.id) === String(d.id));
    if (top || at < 0) this.drafts.set([d, ...list]);
    else this.drafts.set(this.drafts().map((x) => (String(x.id) === String(d.id) ? d : x)));
  }
}
