import { Injectable, computed, inject, signal } from '@angular/core';
import { Title } from '@angular/platform-browser';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { CatalogProduct, productKey } from '../../domain/catalog/catalog-product';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClients } from '../../domain/clients/till-clients';
import { CustomerEvent, Draft, DraftKind, isTakeoverPending } from './draft';
import { DraftError, draftErrorText } from './draft-error';
import { DraftService } from './draft.service';
import { DraftSession } from './draft-session';
import { HeldSnapshot } from './held-snapshot';
import { reservationMessage } from './reservation-message';
import { approvedText } from './session-rules';
import { cartLinesOf, heldSnapshotOf } from './till-snapshot';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';

/** Which shared draft the cart on screen belongs to. */
export interface DraftTarget {
  serverId: string;
  kind: DraftKind;
  number: string | number | null;
}

const kindWord = (kind: DraftKind): string => (kind === 'draft' ? 'المؤقتة' : 'المعلّقة');

/**
 * The standard till's side of the shared drafts: opening a draft into the
 * cart, saving the cart as a draft, the checks before a draft becomes a
 * sale, and the cart's guards (the session's edit guard, reservations).
 * Saves, completions and hand-overs make one request however often clicked.
 */
@Injectable({ providedIn: 'root' })
export class TillDrafts {
  private readonly drafts = inject(DraftService);
  private readonly session = inject(DraftSession);
  private readonly cart = inject(PosCartService);
  private readonly payment = inject(PosPaymentService);
  private readonly checkout = inject(TillCheckout);
  private readonly clients = inject(TillClients);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly title = inject(Title);
  private readonly printer = inject(ReceiptPrinter);
  private readonly catalog = inject(PosCatalogService);
  private clientUuid = '';
  private readonly warnedProducts = new Set<string>();

  readonly target = signal<DraftTarget | null>(null);
  readonly saving = signal(false);
  readonly handingOver = signal(false);
  readonly printing = signal(false);
  /** The session's draft when it is the one on screen. */
  readonly draft = computed(() => {
    const t = this.target();
    const d = this.session.draft();
    return t && d && String(d.id) === t.serverId ? d : null;
  });

  constructor() {
    this.cart.guard = {
      canEdit: () => this.session.guard(),
      allowAdd: (product, quantity) => this.reservationAllows(product, quantity),
    };
    this.checkout.draftStep = { before: () => this.beforeSale(), after: () => this.afterSale() };
  }

  /** Starts a screen visit: the reservation warnings are given again. */
  visit(): void {
    this.warnedProducts.clear();
    void this.drafts.refresh();
  }

  /** The till is left: the session ends and its lease is released; the cart stays as a fresh one. */
  leave(): void {
    this.target.set(null);
    this.clientUuid = '';
    void this.session.stop(true);
  }

  /** The held snapshot of the cart on screen. */
  snapshot(): HeldSnapshot {
    if (!this.clientUuid) this.clientUuid = uuidV4();
    const opened = this.cart.openedAt();
    return heldSnapshotOf({
      lines: this.cart.selectedItems(), client: this.checkout.selectedClient(), discount: this.cart.saleDiscount(),
      rounding: this.cart.roundingDirection(), miscellaneousAmount: this.cart.miscellaneousAmount(), paymentType: this.payment.salePaymentType(),
      fundId: null, note: this.payment.saleNote(), internalNote: this.payment.saleInternalNote(), recipient: this.payment.salePurchaser(),
      grandTotal: this.cart.grandTotal(), decimals: this.cart.activeInvoiceDecimals(), clientUuid: this.clientUuid,
      createdAt: opened ? Date.parse(opened) : Date.now(), now: Date.now(),
    });
  }

  /** The cart's identity, when a held invoice or a restored cart brings its own. */
  setClientUuid(uuid: string | null): void {
    this.clientUuid = uuid ?? '';
  }

  /** Puts a draft's (or held invoice's) payload on screen (without asking the edit guard: the stored copy is the truth). */
  applyPayload(payload: HeldSnapshot): void {
    const clientId = payload.client_id === 'cash' ? null : payload.client_id;
    const client = clientId === null ? null
      : (this.clients.clients().find((c) => String(c.id) === String(clientId)) ?? { id: clientId, name: payload.client_name });
    this.cart.clearCart();
    this.checkout.selectedClient.set(client);
    const products = this.catalog.productsById();
    this.cart.selectedItems.set(cartLinesOf(payload, this.cart.activeInvoiceDecimals(), (id) => products.get(String(id))?.product_type));
    this.cart.saleDiscount.set(Number(payload.discount) || 0);
    this.cart.roundingDirection.set(payload.rounding_direction === 'down' || payload.rounding_direction === 'up' ? payload.rounding_direction : null);
    this.cart.miscellaneousAmount.set(typeof payload.additional_amount === 'number' ? payload.additional_amount : null);
    this.cart.openedAt.set(payload.created_at ? new Date(payload.created_at).toISOString() : new Date().toISOString());
    this.payment.salePaymentType.set(payload.payment_type === 'mixed' || !payload.payment_type ? 'cash' : payload.payment_type);
    this.payment.saleNote.set(String(payload.notes ?? ''));
    this.payment.saleInternalNote.set(String(payload.internal_note ?? ''));
    this.payment.salePurchaser.set(String(payload.recipient ?? ''));
    this.clientUuid = typeof payload.client_uuid === 'string' ? payload.client_uuid : '';
    this.title.setTitle(client ? `${client.name} — كستو` : 'نقاط البيع — كستو');
  }

  /** Opens a server draft into the cart and starts its editing session. */
  async open(id: string): Promise<boolean> {
    if (!this.auth.can('sales.hold_invoice')) {
      this.notices.error('ليس لديك صلاحية تعليق واسترجاع الفواتير');
      return false;
    }
    // A cart of its own (or a changed draft) is never overwritten by another draft.
    if (!this.cart.isEmpty() && (!this.target() || this.session.changed(this.snapshot()))) {
      this.notices.warning('في السلة أصناف لم تُحفظ — احفظها مؤقتةً أو أفرغها قبل فتح فاتورة أخرى');
      return false;
    }
    let d: Draft | null;
    try {
      d = await this.drafts.get(id);
    } catch (error) {
      this.notices.error(draftErrorText(error, 'تعذّرت قراءة الفاتورة'));
      return false;
    }
    if (!d) {
      this.notices.warning('لم تعد هذه الفاتورة موجودة — حذفها أحد');
      return false;
    }
    if (d.is_deleted) {
      this.notices.warning('محذوفة — استرجعها من اللوحة أوّلاً');
      return false;
    }
    if (d.approved_at) {
      this.drafts.forget(id);
      this.notices.warning(approvedText(d));
      return false;
    }
    this.applyPayload(d.payload);
    this.target.set({ serverId: String(d.id), kind: d.kind, number: d.number });
    this.session.start(d, d.payload, (payload) => this.applyPayload(payload));
    const me = this.auth.currentUser()?.id;
    const by = d.created_by !== undefined && d.created_by !== null && String(d.created_by) !== String(me) ? ` — ${d.kind === 'draft' ? 'حفظها' : 'علّقها'} ${d.created_by_name ?? ''}` : '';
    this.notices.success(`فُتحت الفاتورة ${kindWord(d.kind)} ${d.number ?? ''}`.trim() + by);
    return true;
  }

  /** Clears the screen and forgets the draft (the session ends; the lease is released when asked). */
  async detach(release = true): Promise<void> {
    this.target.set(null);
    this.clientUuid = '';
    this.cart.clearCart();
    this.payment.resetPaymentForm();
    this.checkout.selectedClient.set(null);
    await this.session.stop(release);
  }

  /** Saves the cart as a proforma ("draft"): over its draft when it has one, else new. */
  async saveAsDraft(): Promise<void> {
    if (this.saving()) return;
    if (!this.auth.can('sales.hold_invoice')) {
      this.notices.error('ليس لديك صلاحية تعليق واسترجاع الفواتير');
      return;
    }
    if (this.cart.isEmpty()) {
      this.notices.warning('لا توجد أصناف لحفظها');
      return;
    }
    this.saving.set(true);
    try {
      await this.saveOnce(this.session.baseRev());
    } finally {
      this.saving.set(false);
    }
  }

  private async saveOnce(baseRev: number | null): Promise<void> {
    const t = this.target();
    const snapshot = this.snapshot();
    let saved: Draft;
    try {
      saved = await this.drafts.save({ id: t?.serverId ?? null, kind: 'draft', snapshot, baseRev });
    } catch (error) {
      await this.saveFailed(error, t);
      return;
    }
    await this.detach(true);
    if (saved.outcome === 'conflict') this.notices.warning(`حُفظ تعديلك داخل المؤقتة ${saved.number} — عدّلها غيرك في الوقت نفسه، فتنتظر الحسم`);
    else if (saved.outcome === 'branched') this.notices.success(`حُفظت مؤقتةً ${saved.number} مربوطةً بأصلها`);
    else this.notices.success(`حُفظت الفاتورة المؤقتة ${saved.number} — غير معتمدة`);
  }

  private async saveFailed(error: unknown, t: DraftTarget | null): Promise<void> {
    const current = error instanceof DraftError ? error.current : null;
    if (current?.approved_at) {
      this.drafts.forget(String(current.id));
      await this.detach(false);
      this.notices.warning(approvedText(current));
      return;
    }
    if (current && error instanceof DraftError && !error.code && t) {
      const a = await this.confirm.ask({
        title: `الفاتورة ${current.number ?? ''}`.trim(),
        message: `${error.message}. «احفظ نسختي» يكتب ما على شاشتك فوق تعديله.`,
        confirmLabel: 'احفظ نسختي', cancelLabel: 'افتح نسخته',
      });
      if (a.choice === 'confirm') await this.saveOnce(current.head_rev);
      else this.session.applyFromServer(current);
      return;
    }
    this.notices.error(draftErrorText(error, 'تعذّر حفظ الفاتورة المؤقتة'));
  }

  /**
   * The cart before a customer copy: a saved draft (saved now unless it is an
   * unchanged open one; a fresh cart is left alone when customer copies
   * freeze nothing). Answers the draft's id, or null when there is none.
   */
  private async savedForCustomer(): Promise<string | null> {
    const t = this.target();
    const snapshot = this.snapshot();
    if (!t && this.settings.settings().heldPolicy.proforma_freezes === 'none') return null;
    if (t && !this.session.changed(snapshot)) return t.serverId;
    try {
      const saved = await this.drafts.save({ id: t?.serverId ?? null, kind: t?.kind ?? 'held', snapshot, baseRev: this.session.baseRev(), auto: true });
      const id = String(saved.id);
      this.target.set({ serverId: id, kind: saved.kind, number: saved.number });
      if (t && String(t.serverId) === id) this.session.adopt(saved, snapshot);
      else this.session.start(saved, snapshot, (payload) => this.applyPayload(payload));
      return id;
    } catch (error) {
      this.notices.warning(draftErrorText(error, 'تعذّر حفظ الفاتورة المؤقتة'));
      return null;
    }
  }

  /** The customer was sent the cart: it becomes a saved draft first, then the event is recorded on it. */
  async customerCopy(event: CustomerEvent): Promise<void> {
    if (await this.savedForCustomer()) await this.session.recordCustomerEvent(event);
  }

  /** Prints the cart as a proforma for the customer, as a saved draft; one print at a time. */
  async printProforma(): Promise<void> {
    if (this.printing()) return;
    if (this.cart.isEmpty()) {
      this.notices.warning('السلة فارغة');
      return;
    }
    this.printing.set(true);
    try {
      const id = await this.savedForCustomer();
      const user = this.auth.currentUser();
      const printed = await this.printer.printProforma(this.snapshot(), user?.full_name || user?.username || '', id);
      if (printed && id) await this.session.recordCustomerEvent('printed');
      else if (!printed) this.notices.error('تعذّرت طباعة الفاتورة المبدئية');
    } finally {
      this.printing.set(false);
    }
  }

  /** Frees a draft locked by a customer copy. */
  async unlock(): Promise<void> {
    const t = this.target();
    if (!t) return;
    try {
      const d = await this.drafts.action(t.serverId, 'unlock');
      if (!isTakeoverPending(d)) this.session.applyFromServer(d);
    } catch (error) {
      this.notices.error(draftErrorText(error, 'تعذّر فكّ القفل'));
    }
  }

  /** Hands a draft to a colleague; one on screen leaves the till. */
  async handOver(id: string, to: { id: string | number; name: string }, note = ''): Promise<boolean> {
    if (this.handingOver()) return false;
    this.handingOver.set(true);
    try {
      await this.drafts.action(id, 'handoff', { to: to.id, note });
      this.notices.success(`سُلّمت إلى ${to.name}`);
      if (this.target()?.serverId === id) await this.detach(false);
      return true;
    } catch (error) {
      this.notices.error(draftErrorText(error, 'تعذّر التسليم'));
      return false;
    } finally {
      this.handingOver.set(false);
    }
  }

  /**
   * Before the cart becomes a sale: a draft on screen must still be open and
   * approvable. Answers whether to go on and the draft the sale closes.
   */
  async beforeSale(): Promise<{ go: boolean; draft: string | null }> {
    const t = this.target();
    if (!t) return { go: true, draft: null };
    const mode = this.settings.offlineMode('sale');
    if (mode === 'local_first') {
      const known = this.drafts.knownApproved(t.serverId) ?? (this.session.draft()?.approved_at ? this.session.draft() : null);
      if (known) return this.approvedElsewhere(known);
      return { go: await this.session.approvalCheckAndFetch(true), draft: t.serverId };
    }
    const timeoutMs = mode === 'online_first' ? this.settings.settings().offlinePolicy.onlineFirstTimeoutSec * 1000 : undefined;
    let fresh: Draft | null;
    try {
      fresh = await this.drafts.get(t.serverId, timeoutMs);
    } catch {
      const a = await this.confirm.ask({
        title: 'لا اتصال', message: 'لا يمكن التأكّد أن أحداً لم يعتمد هذه الفاتورة بعد. اعتمدها على أي حال؟', confirmLabel: 'اعتماد', cancelLabel: 'إلغاء',
      });
      return a.choice === 'confirm' ? { go: await this.session.approvalCheckAndFetch(true), draft: t.serverId } : { go: false, draft: null };
    }
    if (fresh?.approved_at) return this.approvedElsewhere(fresh);
    if (!fresh) {
      const a = await this.confirm.ask({ title: 'حُذفت من القائمة', message: 'حذفها أحد. سجّل ما على الشاشة فاتورةً عادية؟', confirmLabel: 'تسجيل', cancelLabel: 'إلغاء' });
      if (a.choice !== 'confirm') return { go: false, draft: null };
      this.target.set(null);
      await this.session.stop(false);
      return { go: true, draft: null };
    }
    return { go: await this.session.approvalCheckAndFetch(true), draft: t.serverId };
  }

  private async approvedElsewhere(d: Draft): Promise<{ go: false; draft: null }> {
    this.drafts.forget(String(d.id));
    await this.detach(false);
    const serial = d.approved_sale_serial ? ` في الفاتورة ${d.approved_sale_serial}` : '';
    this.notices.show('warning', 'اعتُمدت من قبل', `اعتمدها ${d.approved_by_name || 'غيرك'}${serial} — لم تُسجَّل مرّةً ثانية.`, 9_000);
    return { go: false, draft: null };
  }

  /** After the sale: the server closed the draft; the screen forgets it. */
  private afterSale(): void {
    const t = this.target();
    if (t) this.drafts.forget(t.serverId);
    this.target.set(null);
    this.clientUuid = '';
    void this.session.stop(false);
  }

  /** The reservation guard before an add: other drafts' quantities of the product come off its stock. */
  private reservationAllows(product: CatalogProduct, baseQuantity: number): boolean {
    const stock = Number(product.stock_quantity);
    const id = productKey(product);
    if (!this.settings.settings().enableInventory || id === null || product.stock_quantity === null || product.stock_quantity === undefined || !Number.isFinite(stock)) return true;
    const reserved = this.drafts.reservedFor(id, this.target()?.serverId ?? null);
    if (reserved.mode === 'none' || reserved.quantity <= 0) return true;
    const inCart = this.cart.selectedItems().filter((l) => String(l.product ?? '') === id).reduce((s, l) => s + l.quantity * (l.conversion_factor || 1), 0);
    const left = stock - reserved.quantity;
    if (inCart + baseQuantity <= left + 1e-9) return true;
    const message = reservationMessage(String(product.product_name ?? ''), reserved, left);
    if (reserved.mode === 'block' && !this.auth.can('sales.reserved_sell')) {
      this.notices.error(`${message}. سياسة المحل تمنع بيع المحجوز إلا بصلاحية.`);
      return false;
    }
    if (!this.warnedProducts.has(id)) {
      this.warnedProducts.add(id);
      this.notices.warning(message);
    }
    return true;
  }
}
