import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { ApplicationRef, ChangeDetectionStrategy, Component, DestroyRef, ElementRef, Injector, afterNextRender, computed, inject, signal, viewChild } from '@angular/core';
import { Router } from '@angular/router';
import { Thousandths, fromNumber, moneyToNumber, moneyToText, toThousandthsOr } from '../../core/money';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { AuthService } from '../../core/session/auth.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from '../../core/platform/native-invoke';
import { SHELL_COMMANDS } from '../../core/platform/native-commands';
import { KitDialogService, KitQuantityInput } from '../../shared';
import { CatalogProduct, ProductUnit, isVariantParent, productUnits } from '../../domain/catalog/catalog-product';
import { parseGs1 } from '../../domain/catalog/gs1';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { CartQuantityField } from '../cart/cart-quantity-field';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { cashLine } from '../payment/cash-lines';
import { PaymentLine, TOLERANCE } from '../../domain/payment/payment-line';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillExchangeBanner, TillReturns } from '../returns/till-returns';
import { TillBankFeed } from '../bank-feed/bank-feed-strip';
import { BankFeedService } from '../bank-feed/bank-feed.service';
import { analyseDebt } from '../client-panel/client-debt';
import { DraftBar } from '../drafts/draft-bar';
import { TillDrafts } from '../drafts/till-drafts.service';
import { TillHeldBarComponent } from '../held/held-bar.component';
import { TillHolds } from '../held/till-holds.service';
import { CustomerDisplayService } from '../customer-display/customer-display.service';
import { TillPaymentDialogs } from '../payment/till-payment-dialogs';
import { TillPaymentType, paymentMethodEnabled } from '../till/till-payment-types';
import { TillToolsMenu, runTillMenuItem } from '../till/tools-menu/till-tools-menu';
import { TILL_MENU_ITEMS } from '../till/tools-menu/till-menu-items';
import { EMPTY_CART_TEXT, PayButton } from './pay-buttons';
import { PayButtonsPanel } from './pay-buttons-panel';
import { SupermarketPayButtons } from './supermarket-pay-buttons';
import { ShiftService } from '../../domain/shifts/shift.service';
import { PosShortcutService } from '../shortcuts/pos-shortcut.service';
import { ShortcutsGuideDialog } from '../shortcuts/shortcuts-guide-dialog';
import { itemOf } from '../shortcuts/shortcut-catalogue';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClients } from '../../domain/clients/till-clients';
import { isTextField } from '../till/text-field';
import { ScanError, TenderBurst, multiplierOf, splitCode, supermarketScan, tenderOf, trailingMultiplier } from './supermarket-scan';

/** The actions this till answers; any other key keeps its default. */
const HANDLED = new Set(['pay.cash', 'pay.cash_print', 'pay.card', 'pay.credit', 'pay.mixed', 'pay.bank_transfer', 'pay.clearing', 'pay.cash_bank_return',
  'pay.focus_tendered', 'invoice.hold', 'invoice.held_list', 'invoice.clear_cart', 'invoice.discount', 'invoice.fractional_discount',
  'cart.line_next', 'cart.line_prev', 'cart.qty_inc', 'cart.qty_dec', 'cart.remove_line', 'cart.change_unit', 'client.search', 'client.clear',
  'catalog.focus_search', 'tools.calculator', 'tools.help', 'tools.customize', 'tools.quick_expense', 'tools.open_shift', 'tools.close_shift',
  'tools.shift_report', 'tools.return', 'tools.last_sales', 'tools.print_last', 'tools.mute', 'tools.back_home', 'notify.dismiss']);

/** Tools the supermarket runs through the till's tools menu entries. */
const MENU_TOOLS: Record<string, string> = {
  'tools.quick_expense': 'quick-expense', 'tools.open_shift': 'open-shift', 'tools.close_shift': 'close-shift', 'tools.shift_report': 'shift-report',
  'tools.return': 'last-sales', 'tools.last_sales': 'last-sales', 'tools.print_last': 'reprint-last', 'tools.back_home': 'back-home',
};

/** The scan-first till: one box that keeps the focus, the cart, the cash tendered with its change, and one-key checkouts. */
@Component({
  selector: 'app-pos-supermarket',
  imports: [MoneyTextPipe, KitQuantityInput, TillExchangeBanner, TillHeldBarComponent, DraftBar, TillToolsMenu, PayButtonsPanel, TillBankFeed],
  templateUrl: './pos-supermarket.component.html',
  styleUrl: './pos-supermarket.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PosSupermarketComponent {
  protected readonly cart = inject(PosCartService);
  protected readonly quantities = inject(CartQuantityField);
  protected readonly checkout = inject(TillCheckout);
  protected readonly clients = inject(TillClients);
  protected readonly shortcuts = inject(PosShortcutService);
  protected readonly returns = inject(TillReturns);
  private readonly catalog = inject(PosCatalogService);
  private readonly payments = inject(PosPaymentService);
  private readonly shifts = inject(ShiftService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly confirm = inject(ConfirmService);
  private readonly router = inject(Router);
  private readonly invokeToken = inject(DESKTOP_NATIVE_INVOKE);
  private readonly display = inject(CustomerDisplayService);
  private readonly settings = inject(StoreSettingsService);
  private readonly paymentDialogs = inject(TillPaymentDialogs);
  private readonly injector = inject(Injector);
  private readonly appRef = inject(ApplicationRef);
  protected readonly holds = inject(TillHolds);
  private readonly drafts = inject(TillDrafts);
  protected readonly payButtons = inject(SupermarketPayButtons);
  protected readonly payPanelOpen = signal(false);
  private readonly auth = inject(AuthService);
  private readonly bankFeed = inject(BankFeedService);
  /** The bank-notification bar (the standard till's), for who may see the shop's bank notifications; it runs the feed while shown. */
  protected readonly canBankFeed = computed(() => {
    this.auth.currentUser();
    return this.auth.can('bank_alerts.view');
  });
  private readonly scanBox = viewChild.required<ElementRef<HTMLInputElement>>('scanBox');
  private readonly tenderBox = viewChild.required<ElementRef<HTMLInputElement>>('tenderBox');
  private readonly clientBox = viewChild.required<ElementRef<HTMLSelectElement>>('clientBox');
  private readonly discountBox = viewChild.required<ElementRef<HTMLInputElement>>('discountBox');

  protected readonly scanText = signal('');
  protected readonly multiplier = signal<number | null>(null);
  protected readonly scanError = signal<ScanError | null>(null);
  protected readonly results = signal<CatalogProduct[]>([]);
  protected readonly highlight = signal(0);
  protected readonly tendered = signal('');
  protected readonly lastScanned = signal<{ name: string; quantity: number; price: string } | null>(null);
  protected readonly fullscreen = signal(false);
  protected readonly pickerOpen = signal(false);
  protected readonly decimals = this.cart.activeInvoiceDecimals;
  protected readonly totals = this.cart.totals;
  protected readonly tender = computed(() => tenderOf(this.tendered(), this.totals().grandTotal, this.decimals()));
  private readonly burst = new TenderBurst();
  private fastRun = 0;
  private lastChar = -Infinity;
  private searchTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    void this.catalog.loadCatalog();
    void this.payments.load();
    void this.clients.load();
    void this.shifts.loadCurrent();
    // Before the held bar restores the saved cart: this till keeps its own.
    this.holds.mode.set('supermarket');
    this.drafts.visit();
    const onKey = (e: KeyboardEvent) => this.onKey(e);
    document.addEventListener('keydown', onKey, true);
    inject(DestroyRef).onDestroy(() => {
      document.removeEventListener('keydown', onKey, true);
      this.holds.screenDestroyed();
      this.drafts.leave();
    });
    afterNextRender(() => this.focusScan());
  }

  /** Leaving with lines in the cart: the shop's held policy, else the till's question. */
  canLeave(): Promise<boolean> {
    return this.holds.canLeave();
  }

  protected lineMoney(n: number): string {
    return moneyToText(fromNumber(n), this.decimals());
  }

  /** The box keeps the focus: lost to nothing (a print frame, the page itself), it takes it back. */
  protected onScanBlur(e: FocusEvent): void {
    if (e.relatedTarget === null) setTimeout(() => {
      const active = document.activeElement;
      if (this.dialogs.openCount() === 0 && !this.confirm.request() && (!active || active === document.body || active.tagName === 'IFRAME')) this.focusScan();
    }, 50);
  }

  protected focusScan(): void {
    this.scanBox().nativeElement.focus();
    this.scanBox().nativeElement.select();
  }

  // ---- the scan box ----

  protected onScanInput(e: Event): void {
    const box = e.target as HTMLInputElement;
    const at = e.timeStamp;
    this.fastRun = at - this.lastChar <= 65 ? this.fastRun + 1 : 0;
    this.lastChar = at;
    const text = box.value;
    this.scanText.set(text);
    const m = multiplierOf(text);
    if (m !== null) {
      this.multiplier.set(m);
      this.scanText.set('');
      box.value = '';
      return;
    }
    if (this.searchTimer) clearTimeout(this.searchTimer);
    // A scanner's run of characters, 4+ digits and "*N" are never searched.
    if (this.fastRun >= 3 || !text.trim() || /^\d{4,}$/.test(text.trim()) || trailingMultiplier(text) !== null) return this.results.set([]);
    this.searchTimer = setTimeout(() => {
      this.results.set(this.catalog.search(text.trim(), 8).filter((p) => !isVariantParent(p)));
      this.highlight.set(0);
    }, 150);
  }

  protected onScanEnter(): void {
    this.enter();
    // What the Enter added is drawn in the key's own task, as a plain field's echo is, so that the
    // next frame paints it instead of first running the till's change detection.
    this.appRef.tick();
  }

  private enter(): void {
    const text = this.scanText().trim();
    if (!text) {
      if (this.cart.selectedItems().length && this.tender().tendered !== null) void this.checkoutSingle('cash', false);
      return;
    }
    const star = trailingMultiplier(text);
    if (star !== null) {
      this.multiplier.set(star);
      return this.clearBox();
    }
    const pick = this.results()[this.highlight()];
    if (pick && !this.catalog.isScanCode(text) && !/^\d{4,}$/.test(text)) return this.add(pick, this.takeMultiplier());
    this.resolve(text);
  }

  private takeMultiplier(): number {
    const m = this.multiplier() ?? 1;
    this.multiplier.set(null);
    return m;
  }

  private clearBox(): void {
    this.scanText.set('');
    this.scanBox().nativeElement.value = '';
    this.results.set([]);
    if (this.searchTimer) clearTimeout(this.searchTimer);
  }

  /** A code: barcode, scale or GS1 label, else a text search with one match. */
  protected resolve(raw: string): void {
    const { multiplier, code } = splitCode(raw.slice(0, 200));
    const times = multiplier ?? this.multiplier() ?? 1;
    const match = this.catalog.findByCode(code);
    if (!match) {
      const gs1 = parseGs1(code);
      if (!gs1) {
        const found = this.catalog.search(code, 8).filter((p) => !isVariantParent(p));
        if (found.length === 1 && !/^\d{4,}$/.test(code)) {
          this.multiplier.set(null);
          return this.add(found[0], times);
        }
        if (found.length > 1 && !/^\d{4,}$/.test(code)) {
          this.results.set(found);
          this.highlight.set(0);
          return;
        }
      }
      return this.fail(supermarketScan(null, code, times, gs1?.gtin ?? null));
    }
    const outcome = supermarketScan(match, code, times);
    if (outcome.kind === 'error') return this.fail(outcome);
    this.multiplier.set(null);
    this.add(outcome.product, outcome.quantity, { price: outcome.price, unit: outcome.unit, batch: outcome.batch, expiry: outcome.expiry });
  }

  private fail(outcome: { kind: 'error'; error: ScanError } | { kind: 'add' }): void {
    if (outcome.kind !== 'error') return;
    this.scanError.set(outcome.error);
    this.sounds.play('error');
    this.clearBox();
  }

  protected add(product: CatalogProduct, quantity: number, o: { price?: number; unit?: ProductUnit | null; batch?: string; expiry?: string } = {}): void {
    const fresh = this.catalog.productsById().get(String(product.id)) ?? product;
    if (this.cart.addProductToInvoice(fresh, { quantity, price: o.price, unit: o.unit ?? null, batch: o.batch, expiry: o.expiry })) {
      const unitPrice = o.price ?? Number(o.unit?.sale_price ?? fresh.sale_price ?? 0);
      this.lastScanned.set({ name: `${fresh.product_name ?? ''}${o.unit?.unit_name ? ` (${o.unit.unit_name})` : ''}`, quantity, price: this.lineMoney(unitPrice) });
      this.cart.activeLine.set(this.cart.selectedItems().length - 1);
    }
    this.clearBox();
    this.focusScan();
  }

  // ---- keys ----

  private onKey(e: KeyboardEvent): void {
    if (this.confirm.request()) return;
    const dialogOpen = this.dialogs.openCount() > 0;
    if (this.scanError() && !dialogOpen) {
      if (e.key === 'Escape' || e.key === ' ') {
        e.preventDefault();
        this.scanError.set(null);
        return this.focusScan();
      }
      if (e.key.length === 1 || e.key === 'Enter') {
        e.preventDefault();
        this.sounds.play('error');
        return;
      }
    }
    if (!dialogOpen && e.altKey && !e.ctrlKey && !e.shiftKey && /^Digit[1-9]$/.test(e.code)) {
      const product = this.quickProducts()[Number(e.code.slice(5)) - 1];
      if (product) {
        e.preventDefault();
        this.add(product, this.takeMultiplier());
      }
      return;
    }
    if (!dialogOpen && e.key === 'Escape' && this.multiplier() !== null) return this.multiplier.set(null);
    const target = e.target as HTMLInputElement | null;
    const inTextField = isTextField(e.target);
    const action = this.shortcuts.match(e, { dialogOpen, inTextField, fieldEmpty: !target?.value });
    const item = action ? itemOf(action) : null;
    if (item && item.kind !== 'category') {
      e.preventDefault();
      e.stopPropagation();
      return this.runItem(item.kind, item.id);
    }
    if (!action || !HANDLED.has(action)) return;
    e.preventDefault();
    e.stopPropagation();
    void this.run(action);
  }

  protected async run(action: string): Promise<void> {
    const lines = this.cart.selectedItems().length;
    const active = this.cart.activeLine();
    switch (action) {
      case 'pay.cash': return this.checkoutSingle('cash', false);
      case 'pay.cash_print': return this.checkoutSingle('cash', true);
      case 'pay.card': return this.checkoutSingle('card', false);
      case 'pay.credit': return this.checkoutSingle('credit', false);
      case 'pay.mixed': return this.payDialog('mixed');
      case 'pay.bank_transfer': return this.payDialog('bank_transfer');
      case 'pay.clearing': return this.payDialog('clearing');
      case 'pay.cash_bank_return':
        if (this.methodEnabled('cash_bank_return')) return this.payDialog('cash_bank_return');
        return this.focusTender();
      case 'pay.focus_tendered': return this.focusTender();
      case 'invoice.hold': return this.hold();
      case 'invoice.held_list': return this.holds.setPanel(!this.holds.panelOpen());
      case 'invoice.clear_cart': return this.clearCart();
      case 'invoice.discount': return void this.discountBox().nativeElement.select();
      case 'invoice.fractional_discount': return void this.cart.toggleRounding('down');
      case 'cart.change_unit': return this.cycleUnit(active);
      case 'cart.line_next':
      case 'cart.line_prev':
        if (lines) this.cart.activeLine.set(((active < 0 ? 0 : active) + (action === 'cart.line_next' ? 1 : -1) + lines) % lines);
        return;
      case 'cart.qty_inc':
      case 'cart.qty_dec':
        if (active >= 0) this.cart.updateItemQuantity(active, action === 'cart.qty_inc' ? 1 : -1);
        return;
      case 'cart.remove_line':
        if (active >= 0) this.cart.updateItemQuantity(active, -this.cart.selectedItems()[active].quantity);
        return;
      case 'client.search': return this.togglePicker();
      case 'client.clear': return this.checkout.selectedClient.set(null);
      case 'catalog.focus_search':
      case 'tools.calculator': return this.focusScan();
      case 'tools.help': return void (document.querySelector('[data-testid="shortcuts-guide"]') ? undefined : this.dialogs.open(ShortcutsGuideDialog));
      case 'tools.customize': return void this.router.navigate(['/pos-shortcuts'], { queryParams: { from: 'supermarket' } });
      case 'tools.mute': return void this.sounds.toggleMuted();
      case 'notify.dismiss':
        if (this.canBankFeed()) void this.bankFeed.loadHistory();
        return;
    }
    const entry = TILL_MENU_ITEMS.find((i) => i.id === MENU_TOOLS[action]);
    if (entry) runTillMenuItem(entry, this.injector);
  }

  /** A bank notification's reference for this sale's transfer: with lines the transfer opens with it, else it waits for the transfer. */
  protected useBankReference(reference: string): void {
    this.payments.transferReference.set(reference);
    if (!this.cart.selectedItems().length) return void this.notices.success('تم حفظ مرجع التحويل — سيُعبّأ تلقائياً عند اختيار التحويل البنكي');
    this.notices.success(`تم تعيين مرجع التحويل: ${reference}`);
    void this.payDialog('bank_transfer');
  }

  /** A key bound to a shop item: a product is added, a bank fund opens the transfer on that account. */
  private runItem(kind: 'fund' | 'product', id: string): void {
    if (kind === 'product') {
      const product = this.catalog.productsById().get(id);
      if (!product) return void this.notices.warning('الصنف لهذا الاختصار غير موجود');
      return this.add(product, this.takeMultiplier());
    }
    // The transfer's own refusals (shift, method, empty cart) come first.
    if (!this.cart.selectedItems().length) return void this.payDialog('bank_transfer');
    const fund = this.payments.bankFunds().find((f) => String(f.id) === id);
    if (!fund) return void this.notices.warning('الحساب البنكي لهذا الاختصار غير متاح');
    void this.payDialog('bank_transfer', fund.id);
  }

  private focusTender(): void {
    this.tenderBox().nativeElement.focus();
    this.tenderBox().nativeElement.select();
  }

  /** The unit of the active line moves to the next of the base unit and the product's units. */
  private cycleUnit(index: number): void {
    const line = this.cart.selectedItems()[index];
    const units = line ? this.unitsOf(line.product) : [];
    if (!line || !units.length) return void this.notices.warning('هذا الصنف ليس له وحدات بيع إضافية');
    const product = this.catalog.productsById().get(String(line.product));
    if (!product) return;
    const at = units.findIndex((u) => String(u.id) === String(line.product_unit ?? ''));
    this.cart.setItemUnit(index, product, at + 1 < units.length ? units[at + 1] : null);
  }

  protected async hold(): Promise<void> {
    await this.holds.holdCurrentInvoice();
    this.focusScan();
  }

  protected onTenderKey(e: KeyboardEvent): void {
    const box = e.target as HTMLInputElement;
    if (e.key !== 'Enter') return this.burst.key(e.key, e.timeStamp, box.value);
    e.preventDefault();
    const scan = this.burst.enter(e.timeStamp);
    if (scan) {
      // A scanner read that landed in the box: the amount comes back and the digits are a code.
      box.value = scan.restore;
      this.tendered.set(scan.restore);
      this.resolve(scan.code);
      return;
    }
    void this.checkoutSingle('cash', false);
  }

  protected togglePicker(): void {
    this.pickerOpen.set(!this.pickerOpen());
    if (this.pickerOpen()) setTimeout(() => this.clientBox().nativeElement.focus());
    else this.focusScan();
  }

  protected pickClient(id: string): void {
    this.checkout.selectedClient.set(this.clients.clients().find((c) => String(c.id) === id) ?? null);
    this.pickerOpen.set(false);
    this.focusScan();
  }

  private async clearCart(): Promise<void> {
    if (!this.cart.selectedItems().length) return;
    const answer = await this.confirm.ask({ title: 'إفراغ الفاتورة الحالية', message: 'هل تريد حذف جميع الأصناف من السلّة الحالية؟', confirmLabel: 'إفراغ السلّة', cancelLabel: 'تراجع' });
    if (answer.choice === 'confirm') this.cart.clearCart();
    this.focusScan();
  }

  /** Nine quick buttons: favourites, then products without a barcode or weighed, then any, active and not variant parents. */
  protected readonly quickProducts = computed(() => {
    const ok = (p: CatalogProduct) => p.is_active !== false && !isVariantParent(p);
    const all = this.catalog.products().filter(ok);
    const byId = this.catalog.productsById();
    const favourites = this.catalog.favorites.ids().map((id) => byId.get(String(id))).filter((p): p is CatalogProduct => !!p);
    const picked: CatalogProduct[] = [];
    const take = (list: readonly CatalogProduct[]) => {
      for (const p of list) if (picked.length < 9 && ok(p) && !picked.some((x) => x.id === p.id)) picked.push(p);
    };
    take(favourites);
    take(all.filter((p) => !p.barcode || p.is_weighted));
    take(all);
    return picked;
  });

  // ---- paying ----

  /** One key, one sale: cash (with the tendered amount), card or credit. */
  async checkoutSingle(method: 'cash' | 'card' | 'credit', print: boolean): Promise<void> {
    if (this.checkout.busy() || !this.cart.selectedItems().length) return;
    this.clampDiscount();
    const refuse = (text: string) => {
      this.sounds.play('error');
      this.notices.error(text);
    };
    if (this.shifts.gateActive()) return refuse('يجب فتح وردية قبل إتمام البيع');
    if (!this.methodEnabled(method)) return refuse('طريقة الدفع هذه غير مفعّلة في إعدادات المحل');
    const total = this.totals().grandTotal;
    if (total <= 0) return refuse('لا يمكن إتمام بيع بقيمة صفر — راجع الخصم أو أسعار الأصناف');
    const d = this.decimals();
    const text = (t: Thousandths) => moneyToText(t, d);
    let payments: PaymentLine[];
    const tender = this.tender();
    if (method === 'credit') {
      if (!this.checkout.selectedClient()) {
        this.sounds.play('error');
        this.notices.warning(this.shortcuts.withLabel('اختر زبوناً أولاً للبيع بالذمم', 'client.search'));
        if (!this.pickerOpen()) this.togglePicker();
        return;
      }
      if (!(await this.debtLimitAllows(total))) return this.focusScan();
      payments = [{ method: 'credit', amount: text(total), fund: null }];
    } else if (method === 'card') {
      const fund = this.payments.bankFunds()[0];
      if (!fund) return refuse('لا يوجد حساب بنكي / محفظة مفعّلة');
      payments = [{ method: 'card', amount: text(total), fund: fund.id, card_type: 'visa' }];
    } else {
      if (tender.tendered !== null && tender.shortage > TOLERANCE) {
        refuse('المبلغ المستلم نقداً أقل من إجمالي الفاتورة');
        return void this.tenderBox().nativeElement.focus();
      }
      payments = [cashLine(total, total, this.payments.cashFunds()[0]?.id ?? null, null, d)];
    }
    const received = method === 'cash' && tender.tendered !== null ? tender.tendered : total;
    if (method === 'cash') this.display.noteTendered(moneyToNumber(received));
    const done = await this.checkout.finalizeSale(method, payments, { print, received, change: method === 'cash' ? tender.change : 0 });
    if (done) this.afterSale();
  }

  /** The order starts afresh: tendered amount, multiplier, last scanned item, client, the box focused. */
  private afterSale(): void {
    this.tendered.set('');
    this.tenderBox().nativeElement.value = '';
    this.multiplier.set(null);
    this.lastScanned.set(null);
    this.checkout.selectedClient.set(null);
    this.focusScan();
  }

  protected methodEnabled(type: TillPaymentType): boolean {
    return paymentMethodEnabled(type, (m) => this.settings.isPaymentMethodAllowed(m));
  }

  /** Credit past the client's positive debt limit goes on only when the cashier says so. */
  private async debtLimitAllows(total: Thousandths): Promise<boolean> {
    const client = this.checkout.selectedClient();
    if (!client) return false;
    const debt = analyseDebt(toThousandthsOr(client.balance ?? 0), toThousandthsOr(client.debt_limit ?? 0), total);
    if (debt.status !== 'exceeded') return true;
    const answer = await this.confirm.ask({
      title: 'تجاوز حدّ الدين للزبون', message: `رصيد «${client.name}» سيصبح ${moneyToText(debt.projected, this.decimals())} (الحدّ ${moneyToText(debt.limit, this.decimals())}). هل تريد متابعة البيع الآجل؟`,
      confirmLabel: 'متابعة البيع الآجل', cancelLabel: 'إلغاء', type: 'warning',
    });
    return answer.choice === 'confirm';
  }

  /** Mixed, transfer, clearing and cash with a bank return: their dialogs, as on the standard till. */
  async payDialog(type: keyof typeof EMPTY_CART_TEXT, fund?: string | number): Promise<void> {
    if (this.checkout.busy() || this.dialogs.openCount() > 0 || this.confirm.request()) return;
    const refuse = (text: string) => {
      this.sounds.play('error');
      this.notices.error(text);
    };
    if (this.shifts.gateActive()) return refuse('يجب فتح وردية قبل إتمام البيع');
    if (!this.methodEnabled(type)) return refuse('طريقة الدفع هذه غير مفعّلة في إعدادات المحل');
    if (!this.cart.selectedItems().length) return refuse(EMPTY_CART_TEXT[type]);
    this.clampDiscount();
    if (this.totals().grandTotal <= 0) return refuse('لا يمكن إتمام بيع بقيمة صفر — راجع الخصم أو أسعار الأصناف');
    if (type === 'bank_transfer' && !this.payments.bankFunds().length) return refuse('لا يوجد حساب بنكي / محفظة مفعّلة');
    const recorded = type === 'cash_bank_return' ? 'cash' : type;
    this.payments.salePaymentType.set(recorded);
    const paid = await this.paymentDialogs.linesFor(type, { fund });
    if (paid && (await this.checkout.finalizeSale(recorded, paid.lines, paid.extras ?? {}))) this.afterSale();
    this.focusScan();
  }

  protected runButton(b: PayButton): void {
    const r = b.run;
    if (r.kind === 'single') void this.checkoutSingle(r.method, r.print);
    else if (r.kind === 'hold') void this.hold();
    else void this.payDialog(r.type as keyof typeof EMPTY_CART_TEXT);
  }

  // ---- the discount ----

  protected discountText(): string {
    return moneyToText(fromNumber(this.cart.saleDiscount()), this.decimals());
  }

  /** The typed discount, between 0 and the subtotal. */
  protected setDiscount(raw: string): void {
    const value = toThousandthsOr(raw.trim().replace(',', '.') || 0);
    this.cart.saleDiscount.set(moneyToNumber(value < 0 ? 0 : value));
    this.clampDiscount();
    this.discountBox().nativeElement.value = this.discountText();
  }

  private clampDiscount(): void {
    const subtotal = this.totals().subtotal;
    if (fromNumber(this.cart.saleDiscount()) > subtotal) this.cart.saleDiscount.set(moneyToNumber(subtotal));
  }

  // ---- the rest ----

  protected async toggleFullscreen(): Promise<void> {
    const next = !this.fullscreen();
    try {
      const invoke = isDesktop() ? resolveNativeInvoke(this.invokeToken) : null;
      if (invoke) await invoke(SHELL_COMMANDS.setFullscreen, { value: next });
      else if (next) await document.documentElement.requestFullscreen();
      else if (document.fullscreenElement) await document.exitFullscreen();
      this.fullscreen.set(next);
    } catch {
      this.notices.error('تعذّر تبديل ملء الشاشة');
    }
    this.focusScan();
  }

  protected standardTill(): void {
    void this.router.navigate(['/'], { queryParams: { mode: 'standard' } });
  }

  protected unitsOf(productId: unknown) {
    const p = this.catalog.productsById().get(String(productId ?? ''));
    return p ? productUnits(p) : [];
  }
}
