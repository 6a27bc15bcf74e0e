import { Injectable, computed, inject, signal } from '@angular/core';
import { ConfirmService, countedChars } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { ActiveCartSnapshot, SavedHold } from '../active-cart/active-cart-snapshot';
import { ActiveCartStore } from '../active-cart/active-cart.store';
import { PosCartService } from '../cart/pos-cart.service';
import { PosPaymentService } from '../payment/pos-payment.service';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClient, TillClients } from '../till/till-clients';
import { HELD_DRAFTS, HELD_DRAFT_SESSION, HeldDraft, draftFailure } from './held-drafts';
import { FRESH_TARGET, HeldInvoiceService, HoldTarget, LocalHeldInvoice, UploadResult } from './held-invoice.service';
import { HeldSnapshot, WALK_IN_NAME, buildHeldSnapshot, linesFromSnapshot, snapshotFingerprint } from './held-snapshot';
import { HOLD_PERMISSION, HoldEvent, NO_HOLD_RIGHT, autoHoldDecision, holdOutcomeText, resumedServerText, unavailableText } from './hold-rules';

export const MIN_DELETE_REASON = 10;

/** One row of the held panel: a held invoice on this device, or a shared draft on the server. */
export interface HeldRow {
  source: 'local' | 'server';
  key: string;
  localId: number | null;
  serverId: string | number | null;
  kind: 'held' | 'draft';
  number: string;
  snapshot: HeldSnapshot;
  draft?: HeldDraft;
  local?: LocalHeldInvoice;
}

/**
 * The standard till's held invoices: holding the cart, automatic holds by
 * the shop's policy, resuming and deleting rows, and the cart kept in local
 * storage with the invoice it belongs to.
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
  private readonly confirm = inject(ConfirmService);
  private readonly reach = inject(ReachabilityService);
  private readonly activeCart = inject(ActiveCartStore);
  readonly held = inject(HeldInvoiceService);
  readonly drafts = inject(HELD_DRAFTS);
  private readonly session = inject(HELD_DRAFT_SESSION);

  readonly target = signal<HoldTarget>(FRESH_TARGET);
  readonly draftNumber = signal<string | null>(null);
  readonly panelOpen = signal(false);
  /** The cart's identity, drawn once per cart. */
  private cartUuid: string | null = null;
  /** The fingerprint a background hold saved, so that leaving with the same cart only releases the lease. */
  private savedFingerprint: string | null = null;
  private autoChain: Promise<unknown> = Promise.resolve();
  private holding = false;
  readonly isAttached = computed(() => this.target().localId !== null || this.target().serverId !== null);

  canHold(): boolean {
    return this.auth.can(HOLD_PERMISSION);
  }

  clientUuid(): string {
    this.cartUuid ??= uuidV4();
    return this.cartUuid;
  }

  /** The held snapshot of the cart on screen. */
  snapshot(): HeldSnapshot {
    const client = this.checkout.selectedClient();
    return buildHeldSnapshot({
      client, lines: this.cart.selectedItems(), discount: this.cart.saleDiscount(), rounding: this.cart.roundingDirection(),
      miscellaneousAmount: this.cart.miscellaneousAmount(), paymentType: this.payment.salePaymentType(), fundId: null,
      notes: this.payment.saleNote(), internalNote: this.payment.saleInternalNote(), recipient: this.payment.salePurchaser(),
      grandTotal: this.cart.totals().grandTotal, decimals: this.cart.activeInvoiceDecimals(), clientUuid: this.clientUuid(), now: Date.now(),
    });
  }

  /** The cart as local storage keeps it. */
  activeSnapshot(): ActiveCartSnapshot {
    const t = this.target();
    return {
      items: this.cart.selectedItems(), selectedClient: this.checkout.selectedClient(), discount: this.cart.saleDiscount(), discountType: 'fixed',
      rounding: this.cart.roundingDirection(), notes: this.payment.saleNote(), internalNote: this.payment.saleInternalNote(),
      miscellaneousAmount: this.cart.miscellaneousAmount(), openedAt: this.cart.openedAt(), mode: 'classic', savedAt: Date.now(),
      hold: { ...t, draftNumber: this.draftNumber(), clientUuid: this.cartUuid },
    };
  }

  /** After every change: saved while the cart has content, forgotten when it empties. */
  cartChanged(): void {
    if (this.cart.isEmpty()) {
      this.activeCart.clear('classic');
      if (!this.isAttached()) this.cartUuid = null;
      return;
    }
    this.activeCart.scheduleSave(() => this.activeSnapshot());
  }

  private unchangedOpenDraft(snapshot: HeldSnapshot): boolean {
    const t = this.target();
    if (t.serverId === null) return false;
    if (this.savedFingerprint !== null && this.savedFingerprint === snapshotFingerprint(snapshot)) return true;
    return t.localId === null && !this.session.changed(snapshot);
  }

  /** Clears the screen: cart, saved cart, payment form, client, target and draft number. */
  clearScreen(): void {
    this.cart.clearCart();
    this.activeCart.clear('classic');
    this.payment.resetPaymentForm();
    this.checkout.selectedClient.set(null);
    this.cart.setClientPrices(null, false);
    this.detach();
    this.cartUuid = null;
  }

  /** The cart stays, but belongs to no held invoice any more. */
  detach(): void {
    this.target.set(FRESH_TARGET);
    this.draftNumber.set(null);
    this.held.activeLocalId.set(null);
    this.savedFingerprint = null;
  }

  private currentTarget(): HoldTarget {
    const t = this.target();
    return { ...t, serverRev: this.session.baseRev() ?? t.serverRev };
  }

  /** The hold button (and its key). */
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
    const target = this.currentTarget();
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
    this.session.stop(false);
    this.clearScreen();
    document.getElementById('mainProductSearchInput')?.focus();
    void this.held.upload(localId, target).then((r) => this.announce(false, r));
  }

  private announce(auto: boolean, r: UploadResult): void {
    if (r.saved && r.serverId !== null) void this.drafts.release(r.serverId).catch(() => undefined);
    if (r.saved || r.failure?.offline) this.notices.success(holdOutcomeText(auto, r));
    else this.notices.error('تعذّر تعليق الفاتورة');
  }

  /** An automatic hold by the shop's policy, of the cart as it is now; they run one after another. */
  autoHold(event: HoldEvent, options: { fallback?: ActiveCartSnapshot; leaving?: () => boolean } = {}): Promise<void> {
    if (!this.canHold() || this.cart.isEmpty()) return Promise.resolve();
    const snapshot = this.snapshot();
    const target = this.currentTarget();
    if (this.unchangedOpenDraft(snapshot)) return Promise.resolve();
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
      const moved = options.leaving?.() || this.checkout.busy() || this.cart.isEmpty() || this.cartUuid !== snapshot.client_uuid;
      if (moved) {
        if (r.serverId !== null) void this.drafts.release(r.serverId).catch(() => undefined);
        return;
      }
      this.target.set({ localId: r.localId, serverId: r.serverId, serverSeenAt: r.serverSeenAt, serverRev: r.serverRev, kind: r.kind });
      this.held.activeLocalId.set(r.localId);
      if (r.draft?.number !== undefined && r.draft.number !== null) this.draftNumber.set(String(r.draft.number));
      this.savedFingerprint = snapshotFingerprint(snapshot);
      this.activeCart.saveNow(this.activeSnapshot());
    } catch (error) {
      console.warn('automatic hold failed', error);
      if (options.fallback) this.activeCart.saveNow(options.fallback);
    }
  }

  /** The route guard's question when leaving the till with content; true to leave. */
  async canLeave(): Promise<boolean> {
    if (!this.canHold() || this.cart.isEmpty() || this.checkout.busy()) return true;
    if (this.unchangedOpenDraft(this.snapshot())) return true;
    const decision = autoHoldDecision(this.settings.heldPolicy(), 'leave', this.cart.selectedItems().length || 1);
    if (decision === 'hold' || decision === 'skip') return true;
    const draft = this.target().serverId !== null;
    if (decision === 'ask') {
      const a = await this.confirm.ask({
        title: 'تغادر نقطة البيع',
        message: draft ? 'في الفاتورة تعديلٌ لم يُحفظ. علّقه أم غادر بلا حفظه؟' : 'في السلّة أصناف. علّقها لتكملها لاحقاً أم احذفها؟',
        confirmLabel: 'علّقها', extraLabel: draft ? 'غادر بلا حفظ' : 'احذفها', cancelLabel: 'ابقَ',
      });
      if (a.choice === 'cancel') return false;
      if (a.choice === 'extra') this.discard();
      else this.leaveHold = true;
      return true;
    }
    const a = await this.confirm.ask({
      title: 'تغادر بلا تعليق', message: draft ? 'تعديلك على هذه الفاتورة لن يُحفظ.' : 'السلّة ستضيع — إعدادات المحل لا تعلّقها تلقائياً.',
      confirmLabel: 'غادر', cancelLabel: 'ابقَ',
    });
    if (a.choice !== 'confirm') return false;
    this.discard();
    return true;
  }

  /** Set when the cashier chose "hold" on leaving. */
  private leaveHold = false;

  private discard(): void {
    const t = this.target();
    this.session.stop(true);
    if (t.serverId !== null) void this.drafts.release(t.serverId).catch(() => undefined);
    this.clearScreen();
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
    if (decision !== 'hold' && !(decision === 'ask' && asked)) {
      this.activeCart.flush();
      return;
    }
    if (this.unchangedOpenDraft(this.snapshot())) {
      this.session.stop(true);
      this.clearScreen();
      return;
    }
    void this.autoHold('leave', { fallback: this.activeSnapshot() });
    this.session.stop(false);
    this.clearScreen();
  }

  // ---- resuming ----

  private applySnapshot(s: HeldSnapshot): void {
    const d = this.cart.activeInvoiceDecimals();
    this.cart.clearCart();
    const client = s.client_id === 'cash' || s.client_id === null || s.client_id === undefined ? null
      : this.clients.clients().find((c) => String(c.id) === String(s.client_id)) ?? ({ id: s.client_id, name: s.client_name } satisfies TillClient);
    this.checkout.selectedClient.set(client);
    this.payment.salePaymentType.set(s.payment_type === 'mixed' ? 'cash' : s.payment_type || 'cash');
    this.payment.saleNote.set(s.notes ?? '');
    this.payment.saleInternalNote.set(s.internal_note ?? '');
    this.payment.salePurchaser.set(s.recipient ?? '');
    this.cart.miscellaneousAmount.set(s.additional_amount ?? null);
    this.cart.saleDiscount.set(Number(s.discount) || 0);
    this.cart.roundingDirection.set(s.rounding_direction === 'down' || s.rounding_direction === 'up' ? s.rounding_direction : null);
    this.cart.selectedItems.set(linesFromSnapshot(s, d));
    this.cart.activeLine.set(this.cart.selectedItems().length - 1);
    this.cartUuid = s.client_uuid || null;
    void this.clients.priceBook(client).then((book) => {
      if (book !== 'stale') this.cart.setClientPrices(book, false);
    });
  }

  /** Holds the cart on screen before another one replaces it. */
  private async switchAway(): Promise<void> {
    if (this.cart.isEmpty()) return;
    const n = this.cart.selectedItems().length || 1;
    const unchanged = this.unchangedOpenDraft(this.snapshot());
    if (!unchanged && autoHoldDecision(this.settings.heldPolicy(), 'switch', n) === 'hold') void this.autoHold('switch');
    this.session.stop(unchanged);
    this.clearScreen();
  }

  async resume(row: HeldRow): Promise<void> {
    if (!this.canHold()) {
      this.notices.error(NO_HOLD_RIGHT);
      return;
    }
    if (row.source === 'local' && row.local) {
      await this.switchAway();
      const record = (await this.held.get(row.local.id)) ?? row.local;
      this.applySnapshot(record);
      this.cart.openedAt.set(new Date(record.created_at).toISOString());
      this.target.set({ localId: record.id, serverId: record.server_id ?? null, serverSeenAt: record.server_seen_at ?? null, serverRev: record.server_rev ?? null, kind: record.kind });
      this.held.activeLocalId.set(record.id);
      this.cartChanged();
      this.notices.success('فُتحت الفاتورة المعلّقة');
      return;
    }
    if (row.serverId === null) return;
    let draft: HeldDraft | null;
    let offlineCopy = false;
    try {
      draft = await this.drafts.get(row.serverId);
    } catch (error) {
      if (!draftFailure(error).offline || !row.draft) {
        this.notices.error(draftFailure(error).message);
        return;
      }
      draft = row.draft;
      offlineCopy = true;
    }
    const refusal = unavailableText(draft);
    if (refusal || !draft) {
      if (draft?.is_deleted) this.notices.warning(refusal!);
      else {
        this.notices.warning(refusal ?? 'لم تعد هذه الفاتورة موجودة — حذفها أحد');
        void this.drafts.refresh().catch(() => undefined);
      }
      return;
    }
    await this.switchAway();
    const payload = draft.payload ?? row.snapshot;
    this.applySnapshot(payload);
    this.cart.openedAt.set(draft.created_at ?? new Date().toISOString());
    this.target.set({ localId: null, serverId: draft.id, serverSeenAt: draft.updated_at ?? null, serverRev: draft.head_rev ?? null, kind: draft.kind ?? 'held' });
    this.draftNumber.set(draft.number !== undefined && draft.number !== null ? String(draft.number) : null);
    this.session.start(draft, this.snapshot(), (p) => this.applySnapshot(p));
    this.cartChanged();
    if (offlineCopy) this.notices.warning('لا اتصال — فُتحت آخر نسخةٍ وصلت هذا الجهاز');
    else this.notices.success(resumedServerText(draft, this.auth.currentUser()?.id, Date.now()));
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
    if (countedChars(reason) < MIN_DELETE_REASON) {
      this.notices.error('سبب الحذف (إلزامي)');
      return;
    }
    const t = this.target();
    const isOpen = (row.localId !== null && row.localId === t.localId) || (row.serverId !== null && String(row.serverId) === String(t.serverId ?? ''));
    try {
      if (row.source === 'local' && row.localId !== null) await this.held.remove(row.localId);
      else if (row.serverId !== null) {
        await this.drafts.remove(row.serverId, reason);
        void this.drafts.refresh().catch(() => undefined);
      }
    } catch (error) {
      const f = draftFailure(error);
      this.notices.error(f.status && f.message ? f.message : 'تعذّر الحذف — تحقّق من الاتصال');
      return;
    }
    if (isOpen) {
      this.session.stop(false);
      this.detach();
    }
    this.notices.success('حُذفت الفاتورة');
  }

  // ---- the saved cart ----

  /** When the till opens with an empty cart: the cart saved before, and the invoice it belonged to. */
  async restoreActiveCart(): Promise<void> {
    if (!this.cart.isEmpty()) return;
    const s = this.activeCart.restore('classic');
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
    if (s.hold.serverId !== null && this.reach.isOnline()) await this.recheckRestoredDraft(s.hold.serverId);
  }

  private adoptSaved(hold: SavedHold): void {
    this.cartUuid = hold.clientUuid;
    this.target.set({ localId: hold.localId, serverId: hold.serverId, serverSeenAt: hold.serverSeenAt, serverRev: hold.serverRev, kind: hold.kind });
    this.held.activeLocalId.set(hold.localId);
    this.draftNumber.set(hold.draftNumber);
  }

  private async recheckRestoredDraft(serverId: string | number): Promise<void> {
    const before = snapshotFingerprint(this.snapshot());
    let draft: HeldDraft | null;
    try {
      draft = await this.drafts.get(serverId);
    } catch {
      return;
    }
    const same = snapshotFingerprint(this.snapshot()) === before;
    if ((!draft || draft.approved_at || draft.is_deleted) && same) {
      this.session.stop(false);
      this.clearScreen();
      this.notices.info(draft?.approved_at ? 'اعتُمدت الفاتورة المعلّقة السابقة بالفعل' : 'حُذفت الفاتورة المعلّقة السابقة');
      return;
    }
    if (!draft) return;
    if (draft.number !== undefined && draft.number !== null) this.draftNumber.set(String(draft.number));
    if (draft.payload && snapshotFingerprint(draft.payload) === snapshotFingerprint(this.snapshot())) {
      this.target.update((t) => ({ ...t, serverSeenAt: draft.updated_at ?? t.serverSeenAt, serverRev: draft.head_rev ?? t.serverRev }));
    }
    this.session.start(draft, this.snapshot(), (p) => this.applySnapshot(p));
  }

  /** A sale completed the cart: the held invoice it came from goes. */
  saleCompleted(): void {
    const t = this.target();
    if (t.localId !== null) void this.held.markSold(t.localId, t.serverId);
    this.session.stop(false);
    this.detach();
    this.cartUuid = null;
    this.activeCart.clear('classic');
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
