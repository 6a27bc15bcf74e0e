import { Injectable, computed, inject, signal } from '@angular/core';
import { ConfirmService, countedChars } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ActiveCartSnapshot, SavedHold, TillMode } from '../active-cart/active-cart-snapshot';
import { ActiveCartStore } from '../active-cart/active-cart.store';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { Draft } from '../drafts/draft';
import { DraftService } from '../drafts/draft.service';
import { DraftSession } from '../drafts/draft-session';
import { HeldSnapshot, snapshotFingerprint } from '../drafts/held-snapshot';
import { TillDrafts } from '../drafts/till-drafts.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClients } from '../../domain/clients/till-clients';
import { FRESH_TARGET, HeldInvoiceService, HoldTarget, LocalHeldInvoice, UploadResult, failureOf } from './held-invoice.service';
import { WALK_IN_NAME } from './held-snapshot';
import { HOLD_PERMISSION, HoldEvent, NO_HOLD_RIGHT, autoHoldDecision, holdOutcomeText, resumedServerText, unavailableText } from './hold-rules';

export const MIN_DELETE_REASON = 10;

/** One row of the held panel: a held invoice on this device, or a shared draft on the server. */
export interface HeldRow {
  source: 'local' | 'server';
  key: string;
  localId: number | null;
  serverId: string | null;
  kind: 'held' | 'draft';
  number: string;
  snapshot: HeldSnapshot;
  draft?: Draft;
  local?: LocalHeldInvoice;
}

/**
 * The standard till's held invoices: holding the cart, automatic holds by
 * the shop's policy, resuming and deleting rows, and the cart kept in local
 * storage with the invoice it belongs to. The shared draft on screen is the
 * till's draft (`TillDrafts` and its session); this adds the held invoice
 * kept on the device.
 */
@Injectable({ providedIn: 'root' })
export class TillHolds {
  private readonly cart = inject(PosCartService);
  private readonly checkout = inject(TillCheckout);
  private readonly payment = inject(PosPaymentService);
  private readonly clients = inject(TillClients);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly confirm = inject(ConfirmService);
  private readonly reach = inject(ReachabilityService);
  private readonly activeCart = inject(ActiveCartStore);
  private readonly tillDrafts = inject(TillDrafts);
  private readonly session = inject(DraftSession);
  readonly held = inject(HeldInvoiceService);
  readonly drafts = inject(DraftService);

  /** The held invoice on this device the cart belongs to, with the server copy it knew. */
  private readonly local = signal<HoldTarget>(FRESH_TARGET);
  readonly panelOpen = signal(false);
  /** The till on screen: each keeps its own saved cart, and the supermarket asks its own question on leaving. */
  readonly mode = signal<TillMode>('classic');
  /** Which held invoice or draft the cart on screen belongs to. */
  readonly target = computed<HoldTarget>(() => {
    const d = this.tillDrafts.target();
    const l = this.local();
    if (!d) return l;
    const s = this.session.draft();
    const on = s && String(s.id) === d.serverId ? s : null;
    return { localId: l.localId, serverId: d.serverId, serverSeenAt: on?.updated_at ?? l.serverSeenAt, serverRev: on?.head_rev ?? l.serverRev, kind: d.kind };
  });
  readonly draftNumber = computed(() => {
    const n = this.tillDrafts.target()?.number;
    return n === undefined || n === null ? null : String(n);
  });
  readonly isAttached = computed(() => this.target().localId !== null || this.target().serverId !== null);
  /** The fingerprint a background hold saved, so that leaving with the same cart only releases the lease. */
  private savedFingerprint: string | null = null;
  private autoChain: Promise<unknown> = Promise.resolve();
  private holding = false;
  private resuming = false;
  /** Set when the cashier chose "hold" on leaving. */
  private leaveHold = false;

  constructor() {
    // A sale of the cart: the held invoice it came from goes, before the cart empties.
    const step = this.checkout.draftStep;
    this.checkout.draftStep = { before: () => step.before(), after: () => { this.saleCompleted(); step.after(); } };
  }

  canHold(): boolean {
    return this.auth.can(HOLD_PERMISSION);
  }

  snapshot(): HeldSnapshot {
    return this.tillDrafts.snapshot();
  }

  /** The cart as local storage keeps it. */
  activeSnapshot(): ActiveCartSnapshot {
    const t = this.target();
    return {
      items: this.cart.selectedItems(), selectedClient: this.checkout.selectedClient(), discount: this.cart.saleDiscount(), discountType: 'fixed',
      rounding: this.cart.roundingDirection(), notes: this.payment.saleNote(), internalNote: this.payment.saleInternalNote(),
      miscellaneousAmount: this.cart.miscellaneousAmount(), openedAt: this.cart.openedAt(), mode: this.mode(), savedAt: Date.now(),
      hold: { ...t, draftNumber: this.draftNumber(), clientUuid: this.cart.isEmpty() ? null : this.snapshot().client_uuid },
    };
  }

  /** After every change: saved while the cart has content, forgotten when it empties. */
  cartChanged(): void {
    if (this.cart.isEmpty()) {
      const attached = this.isAttached();
      this.activeCart.clear(this.mode());
      this.tillDrafts.setClientUuid(null);
      if (attached) {
        // Emptied by hand: the held invoice stays where it is.
        this.detach(true);
        this.notices.info('أُفرغت السلة — الفاتورة ما زالت في المعلّقة');
      }
      return;
    }
    this.activeCart.scheduleSave(() => this.activeSnapshot());
  }

  private unchangedOpenDraft(snapshot: HeldSnapshot): boolean {
    if (this.target().serverId === null) return false;
    if (this.savedFingerprint !== null && this.savedFingerprint === snapshotFingerprint(snapshot)) return true;
    return this.local().localId === null && !!this.session.draft() && !this.session.changed(snapshot);
  }

  /** Clears the screen (cart, saved cart, payment form, client, hold target, draft number); the session stops. */
  clearScreen(release = false): void {
    void this.tillDrafts.detach(release);
    this.cart.setClientPrices(null, false);
    this.activeCart.clear(this.mode());
    this.forgetLocal();
  }

  private forgetLocal(): void {
    this.local.set(FRESH_TARGET);
    this.held.activeLocalId.set(null);
    this.savedFingerprint = null;
  }

  /** The cart stays, but belongs to no held invoice or draft any more. */
  detach(release = false): void {
    this.tillDrafts.target.set(null);
    void this.session.stop(release);
    this.forgetLocal();
  }

  /** The hold button. */
  async holdCurrentInvoice(): Promise<void> {
    if (this.holding) return;
    if (!this.canHold()) {
      this.notices.error(NO_HOLD_RIGHT);
      return;
    }
    if (this.cart.isEmpty()) {
      this.setPanel(true);
      this.notices.info('لا توجد أصناف في الفاتورة لتعليقها');
      return;
    }
    this.holding = true;
    const snapshot = this.snapshot();
    const target = this.target();
    let localId: number;
    try {
      localId = await this.held.stage(snapshot, target, false);
    } catch (error) {
      console.warn('held invoice stage failed', error);
      this.notices.error('تعذّر تعليق الفاتورة على هذا الجهاز — بقيت كما هي');
      return;
    } finally {
      this.holding = false;
    }
    this.clearScreen(false);
    document.getElementById('mainProductSearchInput')?.focus();
    void this.held.upload(localId, target).then((r) => this.announce(false, r));
  }

  private announce(auto: boolean, r: UploadResult): void {
    if (r.saved && r.serverId !== null) void this.drafts.action(String(r.serverId), 'release').catch(() => undefined);
    if (r.saved || r.failure?.offline) {
      this.sounds.play('saved');
      this.notices.success(holdOutcomeText(auto, r));
    }
    else {
      console.warn('held invoice upload failed', r.failure);
      this.notices.error('تعذّر تعليق الفاتورة');
    }
  }

  /** An automatic hold by the shop's policy, of the cart as it is now; they run one after another. */
  autoHold(event: HoldEvent, options: { fallback?: ActiveCartSnapshot; leaving?: () => boolean } = {}): Promise<void> {
    if (!this.canHold() || this.cart.isEmpty()) return Promise.resolve();
    const snapshot = this.snapshot();
    const target = this.target();
    if (this.unchangedOpenDraft(snapshot) || (this.session.readOnly() && !this.session.changed(snapshot))) return Promise.resolve();
    const run = this.autoChain.then(() => this.autoHoldOnce(event, snapshot, target, options));
    this.autoChain = run.catch(() => undefined);
    return run;
  }

  private async autoHoldOnce(event: HoldEvent, snapshot: HeldSnapshot, target: HoldTarget,
    options: { fallback?: ActiveCartSnapshot; leaving?: () => boolean }): Promise<void> {
    try {
      const r = await this.held.holdShared(snapshot, target, true);
      if (event !== 'background') {
        this.announce(true, r);
        return;
      }
      // The cart stays on screen and becomes the draft's, unless the screen moved on meanwhile.
      const moved = options.leaving?.() || this.checkout.busy() || this.cart.isEmpty() || this.snapshot().client_uuid !== snapshot.client_uuid;
      if (moved) {
        if (r.serverId !== null) void this.drafts.action(String(r.serverId), 'release').catch(() => undefined);
        return;
      }
      this.local.set({ ...r, localId: r.localId });
      this.held.activeLocalId.set(r.localId);
      if (r.draft) {
        this.tillDrafts.target.set({ serverId: String(r.draft.id), kind: r.draft.kind, number: r.draft.number });
        this.session.adopt(r.draft, snapshot);
      }
      this.savedFingerprint = snapshotFingerprint(snapshot);
      this.activeCart.saveNow(this.activeSnapshot());
    } catch (error) {
      console.warn('automatic hold failed', error);
      if (options.fallback) this.activeCart.saveNow(options.fallback);
    }
  }

  /** The route guard's question when leaving the till with content; true to leave. */
  async canLeave(): Promise<boolean> {
    this.leaveHold = false;
    if (!this.canHold() || this.cart.isEmpty() || this.checkout.busy()) return true;
    if (this.unchangedOpenDraft(this.snapshot())) return true;
    const decision = autoHoldDecision(this.settings.heldPolicy(), 'leave', this.cart.selectedItems().length || 1);
    if (decision === 'hold' || decision === 'skip') return true;
    const draft = this.target().serverId !== null;
    if (this.mode() === 'supermarket') {
      const a = await this.confirm.ask({
        title: 'مغادرة كاشير السوبرماركت', message: 'توجد أصناف في الفاتورة الحالية. هل تريد تعليقها قبل المغادرة؟',
        confirmLabel: 'علّقها وغادر', extraLabel: 'احذفها وغادر', cancelLabel: 'ابقَ',
      });
      if (a.choice === 'cancel') return false;
      if (a.choice === 'extra') this.clearScreen(true);
      else this.leaveHold = true;
      return true;
    }
    if (decision === 'ask') {
      const a = await this.confirm.ask({
        title: 'تغادر نقطة البيع',
        message: draft ? 'في الفاتورة تعديلٌ لم يُحفظ. علّقه أم غادر بلا حفظه؟' : 'في السلّة أصناف. علّقها لتكملها لاحقاً أم احذفها؟',
        confirmLabel: 'علّقها', extraLabel: draft ? 'غادر بلا حفظ' : 'احذفها', cancelLabel: 'ابقَ',
      });
      if (a.choice === 'cancel') return false;
      if (a.choice === 'extra') this.clearScreen(true);
      else this.leaveHold = true;
      return true;
    }
    const a = await this.confirm.ask({
      title: 'تغادر بلا تعليق', message: draft ? 'تعديلك على هذه الفاتورة لن يُحفظ.' : 'السلّة ستضيع — إعدادات المحل لا تعلّقها تلقائياً.',
      confirmLabel: 'غادر', cancelLabel: 'ابقَ',
    });
    if (a.choice !== 'confirm') return false;
    this.clearScreen(true);
    return true;
  }

  /** The till's screen is going: hold by the policy, else keep the cart in local storage. */
  screenDestroyed(): void {
    const asked = this.leaveHold;
    this.leaveHold = false;
    if (this.cart.isEmpty() || this.checkout.busy() || !this.canHold()) {
      this.activeCart.flush();
      return;
    }
    const decision = autoHoldDecision(this.settings.heldPolicy(), 'leave', this.cart.selectedItems().length || 1);
    if (decision !== 'hold' && !asked) {
      this.activeCart.flush();
      return;
    }
    if (this.unchangedOpenDraft(this.snapshot())) {
      this.clearScreen(true);
      return;
    }
    // The hold takes its snapshot now, before the screen is cleared.
    void this.autoHold('leave', { fallback: this.activeSnapshot() });
    this.clearScreen(false);
  }

  // ---- resuming ----

  /** Holds the cart on screen before another one replaces it. */
  private switchAway(): void {
    if (this.cart.isEmpty()) return;
    const unchanged = this.unchangedOpenDraft(this.snapshot());
    if (!unchanged && autoHoldDecision(this.settings.heldPolicy(), 'switch', this.cart.selectedItems().length) === 'hold') void this.autoHold('switch');
    this.clearScreen(unchanged);
  }

  private show(s: HeldSnapshot): void {
    this.tillDrafts.applyPayload(s);
    this.cart.activeLine.set(this.cart.selectedItems().length - 1);
    const client = this.checkout.selectedClient();
    if (client) {
      void this.clients.priceBook(client).then((book) => {
        if (book !== 'stale') this.cart.setClientPrices(book, false);
      });
    }
  }

  /** Opens a held row on the till; one at a time, so a double click opens it once. */
  async resume(row: HeldRow): Promise<void> {
    if (this.resuming) return;
    if (!this.canHold()) {
      this.notices.error(NO_HOLD_RIGHT);
      return;
    }
    this.resuming = true;
    try {
      await this.resumeOnce(row);
    } finally {
      this.resuming = false;
    }
  }

  private async resumeOnce(row: HeldRow): Promise<void> {
    if (row.source === 'local' && row.local) {
      const record = await this.held.get(row.local.id);
      if (!record) {
        // Sold, removed or uploaded meanwhile (another tab of this device).
        await this.held.refresh();
        this.notices.warning('لم تعد هذه الفاتورة موجودة — حذفها أحد');
        return;
      }
      this.switchAway();
      this.show(record);
      this.cart.openedAt.set(new Date(record.created_at).toISOString());
      this.local.set({ localId: record.id, serverId: record.server_id ?? null, serverSeenAt: record.server_seen_at ?? null, serverRev: record.server_rev ?? null, kind: record.kind });
      this.held.activeLocalId.set(record.id);
      this.cartChanged();
      this.notices.success('فُتحت الفاتورة المعلّقة');
      return;
    }
    if (row.serverId === null) return;
    let draft: Draft | null;
    let offlineCopy = false;
    try {
      draft = await this.drafts.get(row.serverId);
    } catch (error) {
      const f = failureOf(error);
      if (!f.offline || !row.draft) {
        this.notices.error(f.message);
        return;
      }
      draft = row.draft;
      offlineCopy = true;
    }
    const refusal = unavailableText(draft);
    if (refusal || !draft) {
      if (draft?.approved_at) this.drafts.forget(String(draft.id));
      this.notices.warning(refusal ?? 'لم تعد هذه الفاتورة موجودة — حذفها أحد');
      return;
    }
    this.switchAway();
    const d = draft;
    this.show(d.payload ?? row.snapshot);
    this.cart.openedAt.set(d.created_at ?? new Date().toISOString());
    this.tillDrafts.target.set({ serverId: String(d.id), kind: d.kind === 'draft' ? 'draft' : 'held', number: d.number });
    this.session.start(d, this.snapshot(), (p) => this.show(p));
    this.cartChanged();
    if (offlineCopy) this.notices.warning('لا اتصال — فُتحت آخر نسخةٍ وصلت هذا الجهاز');
    else this.notices.success(resumedServerText(d, this.auth.currentUser()?.id, Date.now()));
  }

  // ---- deleting ----

  async deleteRow(row: HeldRow): Promise<void> {
    const kind = row.kind === 'draft' ? 'المؤقتة' : 'المعلّقة';
    const title = row.number ? `حذف الفاتورة ${kind} ${row.number}` : 'حذف الفاتورة المعلّقة';
    const lines = Array.isArray(row.snapshot.lines) ? row.snapshot.lines.length : 0;
    const answer = await this.confirm.ask({
      title, message: `${row.snapshot.client_name || WALK_IN_NAME} — ${lines} صنف. تُحذف من كل الأجهزة، وتبقى في المحذوفة يسترجعها المدير.`,
      confirmLabel: 'حذف', cancelLabel: 'تراجع', inputPlaceholder: 'سبب الحذف (إلزامي)', inputRequired: true, inputMinChars: MIN_DELETE_REASON,
    });
    if (answer.choice !== 'confirm') return;
    const reason = answer.input.trim();
    if (countedChars(reason) < MIN_DELETE_REASON) return;
    const t = this.target();
    const isOpen = (row.localId !== null && row.localId === t.localId) || (row.serverId !== null && row.serverId === String(t.serverId ?? ''));
    try {
      if (row.source === 'local' && row.localId !== null) await this.held.remove(row.localId);
      else if (row.serverId !== null) await this.drafts.remove(row.serverId, reason);
    } catch (error) {
      const f = failureOf(error);
      this.notices.error(!f.offline && f.status > 0 && f.message ? f.message : 'تعذّر الحذف — تحقّق من الاتصال');
      return;
    }
    if (isOpen) this.detach();
    this.notices.success('حُذفت الفاتورة');
  }

  /** Archives a server row, brings one back from the archive, or undeletes one. */
  async serverAction(row: HeldRow, action: 'archive' | 'unarchive' | 'undelete'): Promise<boolean> {
    if (row.serverId === null) return false;
    try {
      await this.drafts.action(row.serverId, action);
    } catch {
      this.notices.error(action === 'undelete' ? 'تعذّر الاسترجاع' : 'تعذّرت الأرشفة');
      return false;
    }
    if (action === 'archive') this.drafts.forget(row.serverId);
    else void this.drafts.refresh();
    if (action === 'archive' && String(this.target().serverId ?? '') === row.serverId) this.detach();
    this.notices.success(action === 'archive' ? 'أُرشفت — تجدها في الأرشيف' : action === 'unarchive' ? 'أُعيدت إلى المفتوحة' : 'استُرجعت');
    return true;
  }

  // ---- the saved cart ----

  /** When the till opens with an empty cart: the cart saved before, and the invoice it belonged to. */
  async restoreActiveCart(): Promise<void> {
    if (!this.cart.isEmpty()) return;
    const s = this.activeCart.restore(this.mode());
    if (!s) return;
    this.cart.selectedItems.set(s.items);
    this.cart.activeLine.set(s.items.length - 1);
    const client = s.selectedClient ? this.clients.clients().find((c) => String(c.id) === String(s.selectedClient!.id)) ?? s.selectedClient : null;
    this.checkout.selectedClient.set(client);
    if (client) {
      // Prices already in the cart are kept.
      void this.clients.priceBook(client).then((book) => {
        if (book !== 'stale') this.cart.setClientPrices(book, false);
      });
    }
    this.cart.saleDiscount.set(s.discount);
    this.cart.roundingDirection.set(s.rounding);
    this.cart.miscellaneousAmount.set(s.miscellaneousAmount);
    this.payment.saleNote.set(s.notes);
    this.payment.saleInternalNote.set(s.internalNote);
    this.cart.openedAt.set(s.openedAt ?? new Date().toISOString());
    this.adoptSaved(s.hold);
    this.notices.info('تمت استعادة السلة السابقة تلقائياً');
    if (s.hold.serverId !== null && this.reach.isOnline()) await this.recheckRestoredDraft(String(s.hold.serverId));
  }

  private adoptSaved(hold: SavedHold): void {
    this.tillDrafts.setClientUuid(hold.clientUuid);
    this.local.set({ localId: hold.localId, serverId: hold.serverId === null ? null : String(hold.serverId), serverSeenAt: hold.serverSeenAt, serverRev: hold.serverRev, kind: hold.kind });
    this.held.activeLocalId.set(hold.localId);
    if (hold.serverId !== null) this.tillDrafts.target.set({ serverId: String(hold.serverId), kind: hold.kind, number: hold.draftNumber });
  }

  private async recheckRestoredDraft(serverId: string): Promise<void> {
    const before = snapshotFingerprint(this.snapshot());
    let draft: Draft | null;
    try {
      draft = await this.drafts.get(serverId);
    } catch {
      return;
    }
    const same = snapshotFingerprint(this.snapshot()) === before;
    if ((!draft || draft.approved_at || draft.is_deleted) && same) {
      this.clearScreen(false);
      this.notices.info(draft?.approved_at ? 'اعتُمدت الفاتورة المعلّقة السابقة بالفعل' : 'حُذفت الفاتورة المعلّقة السابقة');
      return;
    }
    if (!draft || this.tillDrafts.target()?.serverId !== serverId) return;
    this.tillDrafts.target.set({ serverId, kind: draft.kind, number: draft.number });
    this.session.start(draft, snapshotFingerprint(draft.payload) === snapshotFingerprint(this.snapshot()) ? draft.payload : null, (p) => this.show(p));
  }

  /** A sale completed the cart: the held invoice it came from goes. */
  private saleCompleted(): void {
    const t = this.local();
    if (t.localId !== null) void this.held.markSold(t.localId, t.serverId);
    this.forgetLocal();
    this.activeCart.clear(this.mode());
  }

  // ---- the panel ----

  setPanel(open: boolean): void {
    this.panelOpen.set(open);
    if (open) {
      void this.drafts.refresh().catch(() => undefined);
      void this.held.pushPending();
    }
  }
}
