import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import {
  ApplicationRef, ChangeDetectionStrategy, Component, DestroyRef, ElementRef, Injector, afterNextRender, computed, effect, inject, signal, viewChild,
} from '@angular/core';
import { Router } from '@angular/router';
import { Thousandths, fromNumber, moneyToNumber, moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { CartQuantityField } from '../cart/cart-quantity-field';
import { SoundService } from '../../core/notices/sound.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineReadinessBadge } from '../../offline/readiness/offline-readiness-badge';
import { KitCell, KitColumn, KitDialogService, KitMoneyInput, KitQuantityInput, KitTouchKeypad, KitVirtualTable, TouchKeypadState } from '../../shared';
import { PosCatalogGridComponent } from '../catalog/catalog-grid.component';
import { CatalogProduct, ProductUnit, isVariantParent, isWeighedProduct } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { WeightDialog, WeightDialogData, WeightDialogResult } from '../cart/weight-dialog';
import { CartLine } from '../../domain/cart/cart-line';
import { clampDiscount } from '../cart/discount';
import { DiscountDialog, DiscountDialogData } from '../cart/discount-dialog';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { Substitute } from '../pharmacy/pharmacy-rules';
import { SubstitutesDialog } from '../pharmacy/substitutes-dialog';
import { TillPharmacyService } from '../pharmacy/till-pharmacy.service';
import { ClearingTargetsService } from '../../domain/payment/clearing-targets.service';
import { TillPaymentDialogs } from '../payment/till-payment-dialogs';
import { ConfirmService } from '../../core/notices/confirm.service';
import { AuthService } from '../../core/session/auth.service';
import { TillPaymentType, paymentMethodEnabled } from './till-payment-types';
import { PosShortcutService } from '../shortcuts/pos-shortcut.service';
import { ShortcutsGuideDialog } from '../shortcuts/shortcuts-guide-dialog';
import { TillLastSale } from './till-last-sale';
import { toolRefusal } from './till-tools';
import { isTextField } from './text-field';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { ShiftGateDialog } from '../shifts/shift-gate';
import { ShiftService } from '../../domain/shifts/shift.service';
import { DraftBar } from '../drafts/draft-bar';
import { TillDrafts } from '../drafts/till-drafts.service';
import { ScanBuffer } from '../../domain/cart/scan-buffer';
import { scanOutcome } from './scan-outcome';
import { TillCheckout } from './till-checkout.service';
import { TillClients } from '../../domain/clients/till-clients';
import { TillHeldBarComponent } from '../held/held-bar.component';
import { TillHolds } from '../held/till-holds.service';
import { TillCosts } from './till-costs';
import { BelowCostLine } from '../costing/below-cost';
import { TillPickers } from './till-pickers';
import { ClientPanelComponent } from '../client-panel/client-panel.component';
import { StaffAccountService } from '../client-panel/staff-account.service';
import { TillExchangeBanner, TillReturns } from '../returns/till-returns';
import { TillToolsMenu, runTillMenuItem } from './tools-menu/till-tools-menu';
import { TILL_MENU_ITEMS } from './tools-menu/till-menu-items';
import { itemOf } from '../shortcuts/shortcut-catalogue';
import { DevicePreferences } from '../../core/settings/device-preferences';
import { TillToolActions } from './tools/till-tool-actions';
import { TillSellers } from './till-sellers';
import { TillProfit } from './till-profit';
import { LineProfit, invoiceProfitTexts, lineProfitText } from '../costing/profit';
import { TillShiftBanners } from './header/shift-banners';
import { TillHeader } from './header/till-header';
import { TillBankFeed } from '../bank-feed/bank-feed-strip';
import { BankFeedService } from '../bank-feed/bank-feed.service';
import { convertedPriceText, stockBadge, stockShortfalls } from './line-badges';
import { ProductMenu, ProductMenuRequest } from './product-menu/product-menu';
import { TillProductActions } from './product-menu/product-menu-actions';
import { LineDetailsData, LineDetailsDialog } from './dialogs/line-details-dialog';
import { ProductMenuAction } from './product-menu/product-menu-rules';

/** The till's tools a key opens: the menu entry it runs (its permission checked there). */
const TOOL_KEYS: Readonly<Record<string, string>> = {
  'tools.calculator': 'calculator', 'tools.scale': 'scale', 'tools.quick_expense': 'quick-expense', 'tools.cash_movement': 'drawer-movement',
  'tools.shift_report': 'shift-report', 'tools.open_shift': 'open-shift', 'tools.close_shift': 'close-shift', 'tools.last_sales': 'last-sales',
  'tools.switch_cashier': 'switch-cashier', 'tools.back_home': 'back-home',
};

/** Each scan's notice replaces the previous scan's: fast scans never stack over the amount due. */
const SCAN_NOTICE = { topic: 'scan' } as const;

/** The till: catalogue and search on one side, the cart, its totals and the payment buttons on the other. */
@Component({
  selector: 'app-pos-dashboard',
  imports: [MoneyTextPipe, KitVirtualTable, KitCell, KitQuantityInput, KitMoneyInput, PosCatalogGridComponent, OfflineReadinessBadge, DraftBar, TillHeldBarComponent,
    TillToolsMenu, ClientPanelComponent, TillShiftBanners, ProductMenu, TillExchangeBanner, TillHeader, KitTouchKeypad, TillBankFeed],
  templateUrl: './pos-dashboard.component.html',
  styleUrl: './pos-dashboard.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PosDashboardComponent {
  protected readonly cartService = inject(PosCartService);
  /** The readiness badge's "open the sync centre" goes to the sync screen (its queue tab). */
  protected readonly router = inject(Router);
  protected readonly paymentService = inject(PosPaymentService);
  protected readonly checkout = inject(TillCheckout);
  protected readonly clients = inject(TillClients);
  protected readonly costs = inject(TillCosts);
  protected readonly profit = inject(TillProfit);
  private readonly pickers = inject(TillPickers);
  protected readonly catalogService = inject(PosCatalogService);
  private readonly shifts = inject(ShiftService);
  protected readonly drafts = inject(TillDrafts);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  protected readonly quantities = inject(CartQuantityField);
  private readonly sounds = inject(SoundService);
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly clearingTargets = inject(ClearingTargetsService);
  private readonly paymentDialogs = inject(TillPaymentDialogs);
  protected readonly lastSaleTools = inject(TillLastSale);
  private readonly holds = inject(TillHolds);
  /** After the drafts and held invoices: its exchange step wraps theirs. */
  protected readonly returns = inject(TillReturns);
  private readonly shortcuts = inject(PosShortcutService);
  private readonly staff = inject(StaffAccountService);
  protected readonly sellers = inject(TillSellers);
  protected readonly keypad = inject(TouchKeypadState);
  private readonly bankFeed = inject(BankFeedService);
  private readonly bankStrip = viewChild(TillBankFeed);
  private readonly clientPanel = viewChild(ClientPanelComponent);
  private readonly injector = inject(Injector);
  private readonly appRef = inject(ApplicationRef);
  private readonly device = inject(DevicePreferences);
  /** The bank-notification strip, for who may see the shop's bank notifications. */
  protected readonly canBankFeed = computed(() => {
    this.auth.currentUser();
    return this.auth.can('bank_alerts.view');
  });
  private readonly scan = new ScanBuffer();
  /** The line whose price was typed and not yet checked against its cost. */
  private priceTyped: number | null = null;
  private readonly grid = viewChild.required(PosCatalogGridComponent);
  /** The product whose actions menu is open, at the pointer. */
  protected readonly productMenu = signal<ProductMenuRequest | null>(null);
  private readonly productActions = inject(TillProductActions);
  /** What the last scanned code did, as the cashier reads it. */
  protected readonly lastCode = signal<{ ok: boolean; text: string } | null>(null);
  protected readonly inCartIds = computed(() => new Set(this.cartService.selectedItems().map((l) => String(l.product ?? ''))));
  protected readonly decimals = this.cartService.activeInvoiceDecimals;
  /** Lines asking for more than the stock, with their badge. */
  protected readonly shortfalls = computed(() => {
    const byId = this.catalogService.productsById();
    const short = stockShortfalls(this.cartService.selectedItems(), (id) => byId.get(id), this.settings.settings().enableInventory);
    return new Map([...short].map(([i, stock]) => [i, stockBadge(stock, (n) => String(Math.round(n * 1000) / 1000))]));
  });
  protected readonly converted = convertedPriceText;
  protected readonly totals = this.cartService.totals;
  protected readonly columns: KitColumn<CartLine>[] = [
    { key: 'name', header: 'الصنف', text: (l) => l.product_name + (l.unit_name ? ` (${l.unit_name})` : '') },
    { key: 'qty', header: 'الكمية', width: '76px' },
    { key: 'price', header: 'السعر', width: '88px' },
    { key: 'total', header: 'المجموع', width: '78px', align: 'end', text: (l) => moneyToText(fromNumber(l.total_price + (l.amount_adjustment ?? 0)), this.decimals()) },
    { key: 'remove', header: '', width: '28px' },
  ];

  private readonly shiftGate = inject(ShiftGateDialog);
  private readonly tools = inject(TillToolActions);
  /** Codes scanned while the shift gate was up. */
  private readonly gateCodes: string[] = [];
  /** The till was left: a dialog it asked for while reading is not opened over another screen. */
  private left = false;

  constructor() {
    void this.catalogService.loadCatalog();
    void this.pharmacy.load();
    void this.paymentService.load();
    void this.clients.load();
    this.staff.load().catch(() => undefined);
    void this.sellers.load();
    void this.shifts.loadCurrent().then(() => {
      if (this.shifts.gateActive()) void this.openShiftGate();
    });
    // The clearing suppliers, kept for a clearing sale made offline.
    void this.settings.whenLoaded(true).then(() => {
      if (paymentMethodEnabled('clearing', (m) => this.settings.isPaymentMethodAllowed(m))) void this.clearingTargets.load();
    });
    // Rates for foreign tenders; offline the kept ones serve.
    this.currencies.loadCurrencies().catch(() => undefined);
    const tools = this.tools;
    tools.setCardClick((p) => this.addProduct(p));
    const onKey = (e: KeyboardEvent) => this.onKey(e);
    document.addEventListener('keydown', onKey, true);
    this.holds.mode.set('classic');
    this.drafts.visit();
    inject(DestroyRef).onDestroy(() => {
      this.left = true;
      document.removeEventListener('keydown', onKey, true);
      tools.setCardClick(null);
      // Held first: the hold needs the draft the cart belongs to.
      this.holds.screenDestroyed();
      this.drafts.leave();
    });
    afterNextRender(() => this.grid().focusSearch());
    // The last dialog closed with the focus nowhere (its opener is gone): the search box takes it for the next scan.
    effect(() => {
      if (this.dialogs.openCount() > 0) return;
      setTimeout(() => {
        const at = document.activeElement;
        if (!this.left && this.dialogs.openCount() === 0 && (!at || at === document.body)) this.grid().focusSearch();
      });
    });
  }

  /** Leaving with a cart: the shop's held policy decides (hold, ask or confirm). */
  canLeave(): Promise<boolean> {
    return this.holds.canLeave();
  }

  private readonly pharmacy = inject(TillPharmacyService);
  protected readonly pharmacyOn = computed(() => this.settings.settings().enablePharmacy === true);

  /** A medicine's substitutes; the chosen one goes into the cart. */
  protected async openSubstitutes(product: CatalogProduct): Promise<void> {
    const chosen = await this.dialogs.open<Substitute, CatalogProduct>(SubstitutesDialog, product);
    if (!chosen) return;
    const found = this.catalogService.productsById().get(String(chosen.id));
    if (!found) return void this.notices.info(`الصنف المختار: ${chosen.product_name}`);
    await this.addProduct(found);
    this.notices.success(`تمت إضافة البديل: ${chosen.product_name}`);
  }

  /** The insurance sale is offered with the pharmacy and its insurance on. */
  protected readonly insuranceOn = computed(() => this.settings.settings().enablePharmacy && this.settings.settings().enableInsurance);

  protected discountText(): string {
    return moneyToText(fromNumber(this.cartService.saleDiscount()), this.decimals());
  }

  protected belowCostText(line: BelowCostLine): string {
    return this.costs.banner(line);
  }

  protected lineProfitText(p: LineProfit): string {
    return lineProfitText(p, (t) => moneyToText(t, this.settings.shopDecimals()));
  }

  protected invoiceProfitNotes() {
    return invoiceProfitTexts(this.profit.invoice(), (t) => moneyToText(t, this.settings.shopDecimals()));
  }

  protected linePrice(line: CartLine): number {
    return fromNumber(line.price);
  }

  /** A typed price replaces the line's at once; the cost check waits until the cashier is done with the field. */
  protected setPrice(index: number, value: number | null): void {
    if (value !== null && this.cartService.selectedItems()[index]?.price !== moneyToNumber(value)) {
      this.cartService.updateItemPrice(index, moneyToNumber(value));
      this.priceTyped = index;
    }
  }

  protected priceDone(index: number): void {
    if (this.priceTyped !== index) return;
    this.priceTyped = null;
    this.costs.priceEdited(index);
  }

  // ---- scanning and search ----

  private searchBox(): HTMLElement | null {
    return document.getElementById('mainProductSearchInput');
  }

  /** Every key of the page goes through the scanner buffer first, so a code is resolved once wherever the focus is. */
  private onKey(e: KeyboardEvent): void {
    // A confirmation takes every key while it is open.
    if (this.confirm.request()) return;
    if (this.dialogs.openCount() > 0) {
      if (this.shiftGate.shown() && !isTextField(e.target)) return this.keepGateScan(e);
      this.scan.clear();
      this.runKey(e, true);
      return;
    }
    // The key's own time, not the handling time: a busy page must not split a scanner's code.
    const code = this.scan.key(e, e.timeStamp);
    if (code === null) return void this.runKey(e, false);
    e.preventDefault();
    e.stopPropagation();
    // The scanner typed its code into the search box too.
    if (e.target === this.searchBox()) this.grid().clearSearch();
    this.resolveCode(code);
    // The line is drawn in the key's own task, as a plain field's echo is, so that the next frame
    // paints it instead of first running the whole till's change detection.
    this.appRef.tick();
  }

  /** A scanner's code while the shift gate is up: kept for the shift, and its Enter never reaches the dialog. */
  private keepGateScan(e: KeyboardEvent): void {
    const code = this.scan.key(e, e.timeStamp);
    if (code === null) return;
    e.preventDefault();
    e.stopPropagation();
    this.gateCodes.push(code);
  }

  /** Enter in the search box: a code is resolved, else the first result is added (with none, the text is tried as a code). */
  protected searchEnter(raw: string): void {
    const text = raw.trim();
    if (!text) return;
    const first = this.catalogService.search(text, 1)[0];
    if (this.catalogService.isScanCode(text) || !first) this.resolveCode(text);
    else void this.addProduct(first);
    this.grid().clearSearch();
  }

  protected resolveCode(raw: string): void {
    const code = raw.trim().slice(0, 200);
    if (!code) return;
    const outcome = scanOutcome(this.catalogService.findByCode(code), code, this.settings.settings().posScanAsksQuantity);
    switch (outcome.kind) {
      case 'refuse':
        this.lastCode.set({ ok: false, text: outcome.message });
        this.notices.show('error', outcome.message, null, undefined, SCAN_NOTICE);
        this.sounds.play('error');
        return;
      case 'unknown':
        this.lastCode.set({ ok: false, text: `الباركود غير معروف: ${code}` });
        void this.pickers.unknown(code).then(() => this.grid().focusSearch());
        return;
      case 'units':
        void this.openUnits(outcome.product, outcome.unit);
        return;
      case 'weigh':
        void this.addProduct(outcome.product);
        return;
      case 'add':
        if (this.cartService.addProductToInvoice(outcome.product, outcome.options)) {
          this.lastCode.set({ ok: true, text: outcome.notice });
          this.notices.show('success', outcome.notice, null, undefined, SCAN_NOTICE);
        }
    }
  }

  /** A line of a variant parent whose child the system is left to choose. */
  protected isParentLine(line: CartLine): boolean {
    const p = line.product === undefined ? undefined : this.catalogService.productsById().get(String(line.product));
    return p !== undefined && isVariantParent(p);
  }

  protected async chooseVariant(index: number): Promise<void> {
    await this.pickers.chooseVariantOf(index, (child) => this.addProduct(child));
    this.grid().focusSearch();
  }

  /** A line in full; deleting it from there asks first. */
  protected async openLineDetails(index: number): Promise<void> {
    const line = this.cartService.selectedItems()[index];
    if (!line || this.dialogs.openCount() > 0) return;
    const product = line.product === undefined ? undefined : this.catalogService.productsById().get(String(line.product));
    const factor = line.conversion_factor > 0 ? line.conversion_factor : 1;
    const base = Number(product?.['purchase_price'] ?? 0);
    const unit = product?.units?.find((u) => String(u.id) === String(line.product_unit ?? ''));
    const replacement = base > 0 ? base * factor : Number(unit?.['purchase_price'] ?? 0) || null;
    const answer = await this.dialogs.open<'delete', LineDetailsData>(LineDetailsDialog, {
      line, cost: this.costs.costs()[index] ?? null, replacement, viewProfit: this.auth.can('sales.view_profit'), decimals: this.decimals(),
    });
    if (answer === 'delete' && this.cartService.selectedItems()[index] === line) this.cartService.removeProductFromInvoice(index);
  }

  protected productAction(action: ProductMenuAction): void {
    const r = this.productMenu();
    this.productMenu.set(null);
    if (r) void this.productActions.run(action, r.product, (p) => void this.openUnits(p));
  }

  /** The unit picker; a code scanned while it was open is resolved once its picks are in the cart. */
  protected async openUnits(product: CatalogProduct, start?: ProductUnit | null): Promise<void> {
    const next = await this.pickers.units(product, start);
    if (next) this.resolveCode(next);
    else this.grid().focusSearch();
  }

  /** A card click: a variant parent asks for its children, a weighed product for its weight (or the amount) first. */
  protected async addProduct(product: CatalogProduct): Promise<void> {
    if (isVariantParent(product)) return this.pickers.variants(product, (child) => this.addProduct(child));
    if (!isWeighedProduct(product)) {
      this.cartService.addProductToInvoice(product);
      return;
    }
    if (this.dialogs.openCount() > 0) return;
    const price = this.cartService.priceFor(product).price;
    const r = await this.dialogs.open<WeightDialogResult, WeightDialogData>(WeightDialog, { name: String(product.product_name ?? ''), price, decimals: this.decimals() });
    if (r) this.cartService.addProductToInvoice(product, { quantity: r.weight, price: r.price, adjustment: r.adjustment || undefined });
    this.grid().focusSearch();
  }

  // ---- keyboard ----

  /** A till key runs its action (its default cancelled); Escape outside dialogs brings the focus back to the search box. */
  private runKey(e: KeyboardEvent, dialogOpen: boolean): void {
    const inTextField = isTextField(e.target);
    const value = inTextField ? (e.target as HTMLInputElement).value : undefined;
    const action = this.shortcuts.match(e, { dialogOpen, inTextField, fieldEmpty: !value });
    if (!action) {
      if (e.key === 'Escape' && !dialogOpen) this.grid().focusSearch();
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    void this.runAction(action);
  }

  private async runAction(action: string): Promise<void> {
    const cart = this.cartService;
    const active = cart.effectiveActiveLine();
    const count = cart.selectedItems().length;
    switch (action) {
      case 'pay.cash': return this.pay('cash');
      case 'pay.cash_print': return this.pay('cash', true);
      case 'pay.card': return this.pay('card');
      case 'pay.mixed': return this.pay('mixed');
      case 'pay.bank_transfer': return this.pay('bank_transfer');
      case 'pay.cash_bank_return': return this.pay('cash_bank_return');
      case 'pay.credit':
        if (!this.checkout.selectedClient()) return void this.notices.error('يتطلب البيع الآجل اختيار زبون أولاً');
        return this.pay('credit');
      case 'invoice.discount': return this.openDiscount();
      case 'invoice.hold': return this.holds.holdCurrentInvoice();
      case 'invoice.held_list': return this.holds.setPanel(!this.holds.panelOpen());
      case 'invoice.clear_cart': return this.clearCart();
      case 'cart.line_next':
      case 'cart.line_prev':
        if (count) cart.activeLine.set(((active < 0 ? (action === 'cart.line_next' ? -1 : 0) : active) + (action === 'cart.line_next' ? 1 : -1) + count) % count);
        return;
      case 'cart.qty_inc':
      case 'cart.qty_dec':
        if (active >= 0) cart.updateItemQuantity(active, action === 'cart.qty_inc' ? 1 : -1);
        return;
      case 'cart.remove_line': return this.removeActiveLine(active);
      case 'cart.edit_qty': return this.focusField(`posCartQty-${active}`);
      case 'client.search':
        if (this.checkout.selectedClient()) return void this.notices.warning('يوجد زبون مختار — ألغِ اختياره أولاً للبحث عن غيره');
        return this.focusField('posClientSearchInput');
      case 'client.add': return this.clientAction('add');
      case 'client.edit': return this.clientAction('edit');
      case 'client.clear': return this.clientAction('clear');
      case 'client.statement': return this.clientAction('statement');
      case 'client.debt_payment': return this.clientAction('debt_payment');
      case 'pay.focus_tendered': return this.pay('cash');
      case 'pay.clearing': return this.pay('clearing');
      case 'invoice.fractional_discount': return void cart.toggleRounding('down');
      case 'invoice.quick_mode':
        return void this.notices.info(this.device.toggleAutoFlow() ? 'تم تشغيل وضع البيع السريع' : 'تم إيقاف وضع البيع السريع');
      case 'cart.edit_price': return this.focusField(`posCartPrice-${active}`);
      case 'cart.reset_price':
        if (active >= 0) cart.resetItemPrice(active);
        return;
      case 'cart.change_unit': return this.nextUnit(active);
      case 'catalog.next_category': return this.stepCategory(1);
      case 'catalog.prev_category': return this.stepCategory(-1);
      case 'catalog.favorites': return this.catalogService.selectedCategory.set('favorites');
      case 'catalog.all': return this.catalogService.selectedCategory.set('all');
      case 'catalog.unit_picker':
      case 'catalog.toggle_favorite': return this.highlightedAction(action);
      case 'catalog.toggle_sort': return this.grid().cycleSort();
      case 'catalog.reorder_favorites': return this.grid().orderFavorites();
      case 'invoice.seller': return this.focusField('posSellerSelect');
      case 'catalog.focus_search': return this.grid().focusSearch();
      case 'tools.print_last': return this.lastSaleTools.reprint();
      case 'tools.cancel_last_sale': return this.lastSaleTools.cancelLast();
      case 'tools.return': return this.returns.openReturn();
      case 'tools.help': return this.openGuide();
      case 'tools.customize': return this.customizeKeys();
      case 'tools.touch_numpad': return this.keypad.toggle();
      case 'notify.dismiss': return this.bankFeed.setOpen(!this.bankFeed.open());
      case 'notify.use_ref':
      case 'notify.copy_ref':
      case 'notify.next':
      case 'notify.prev': return this.notifyAction(action);
      case 'tools.mute': return void (this.sounds.toggleMuted() ? this.notices.info('كتم الأصوات') : this.sounds.play('added'));
    }
    const tool = TOOL_KEYS[action];
    const entry = tool && TILL_MENU_ITEMS.find((i) => i.id === tool);
    if (entry) return runTillMenuItem(entry, this.injector);
    const item = itemOf(action);
    if (item) return this.itemAction(item);
  }

  /** A key bound to a shop item: a bank fund's transfer, a category, a product. */
  private itemAction(item: { kind: 'fund' | 'category' | 'product'; id: string }): Promise<void> | void {
    if (item.kind === 'fund') {
      if (!this.paymentService.bankFunds().some((f) => String(f.id) === item.id)) return void this.notices.error('الحساب البنكي لهذا الاختصار غير متاح');
      return this.pay('bank_transfer', false, item.id);
    }
    if (item.kind === 'category') {
      if (!this.catalogService.categories().some((c) => String(c.id) === item.id)) return void this.notices.error('الفئة لهذا الاختصار غير موجودة');
      return this.catalogService.selectedCategory.set(item.id);
    }
    const product = this.catalogService.productsById().get(item.id);
    if (!product) return void this.notices.error('الصنف لهذا الاختصار غير موجود');
    return this.addProduct(product);
  }

  private clientAction(action: 'add' | 'edit' | 'clear' | 'statement' | 'debt_payment'): void {
    const refusal = this.clientPanel()?.act(action);
    if (refusal) this.notices.error(refusal);
  }

  /** The tabs in their order: favourites, all, then the categories. */
  private stepCategory(step: 1 | -1): void {
    const tabs = ['favorites', 'all', ...this.catalogService.categories().map((c) => String(c.id))];
    const at = tabs.indexOf(this.catalogService.selectedCategory());
    this.catalogService.selectedCategory.set(tabs[((at < 0 ? 0 : at) + step + tabs.length) % tabs.length]);
  }

  /** The product Enter would add now: the first result of the search. */
  private highlighted(): CatalogProduct | null {
    const text = this.catalogService.productSearchQuery().trim();
    return text ? (this.catalogService.search(text, 1)[0] ?? null) : null;
  }

  private highlightedAction(action: 'catalog.unit_picker' | 'catalog.toggle_favorite'): Promise<void> | void {
    const product = this.highlighted();
    if (!product) return void this.notices.warning('لا يوجد صنف مظلّل — ابحث عن صنف أولاً');
    return action === 'catalog.unit_picker' ? this.openUnits(product) : this.grid().flipFavorite(product);
  }

  /** The active line in its next unit: the base unit, then each of the product's units in turn. */
  private nextUnit(index: number): void {
    const line = this.cartService.selectedItems()[index];
    if (!line) return;
    const product = line.product === undefined ? undefined : this.catalogService.productsById().get(String(line.product));
    const units = product?.units ?? [];
    if (!product || !units.length) return void this.notices.warning('هذا الصنف ليس له وحدات بيع إضافية');
    const at = units.findIndex((u) => String(u.id) === String(line.product_unit ?? ''));
    this.cartService.setItemUnit(index, product, at + 1 < units.length ? units[at + 1] : null);
  }

  /** A bank notification's reference as this sale's transfer reference; with lines in the cart the transfer starts. */
  protected useBankReference(reference: string): void {
    this.paymentService.transferReference.set(reference);
    this.notices.success(`تم تعيين مرجع التحويل: ${reference}`);
    if (this.cartService.selectedItems().length) void this.pay('bank_transfer');
  }

  private notifyAction(action: 'notify.use_ref' | 'notify.copy_ref' | 'notify.next' | 'notify.prev'): void {
    const n = this.bankFeed.current();
    if (!n) return void this.notices.info('لا يوجد إشعار بنكي جديد');
    if (!this.bankFeed.open()) this.bankFeed.setOpen(true);
    if (action === 'notify.next' || action === 'notify.prev') return this.bankFeed.step(action === 'notify.next' ? 1 : -1);
    if (action === 'notify.copy_ref') return void this.bankStrip()?.copy(n);
    this.bankStrip()?.use(n);
  }

  private async openGuide(): Promise<void> {
    const refusal = toolRefusal('shortcutsGuide', (p) => this.auth.can(p));
    if (refusal) return void this.notices.error(refusal);
    if (this.dialogs.openCount() > 0 && document.querySelector('[data-testid="shortcuts-guide"]')) return;
    await this.dialogs.open(ShortcutsGuideDialog);
  }

  private customizeKeys(): void {
    const refusal = toolRefusal('customizeShortcuts', (p) => this.auth.can(p));
    if (refusal) return void this.notices.error(refusal);
    void this.router.navigate(['/pos-shortcuts']);
  }

  /** Empties the cart once the cashier says so. */
  protected async clearCart(): Promise<void> {
    const refusal = toolRefusal('clearCart', (p) => this.auth.can(p));
    if (refusal) return void this.notices.error(refusal);
    if (!this.cartService.selectedItems().length) return void this.notices.info('السلة فارغة أصلاً');
    const answer = await this.confirm.ask({
      title: 'إفراغ السلة', message: 'هل تريد حذف كل الأصناف من السلة الحالية؟', confirmLabel: 'نعم، أفرغ السلة', cancelLabel: 'تراجع',
    });
    if (answer.choice === 'confirm') this.cartService.clearCart();
  }

  private focusField(id: string): void {
    const field = document.getElementById(id);
    if (!field) return void this.notices.warning('هذا الحقل غير ظاهر حالياً');
    field.focus();
  }

  private async removeActiveLine(index: number): Promise<void> {
    const line = this.cartService.selectedItems()[index];
    if (!line) return;
    const answer = await this.confirm.ask({ title: 'حذف الصنف من الفاتورة', message: `«${line.product_name}»`, confirmLabel: 'حذف الصنف', cancelLabel: 'تراجع' });
    if (answer.choice === 'confirm') this.cartService.removeProductFromInvoice(index);
  }

  // ---- discount and rounding ----

  protected async openDiscount(): Promise<void> {
    if (this.dialogs.openCount() > 0 || !this.cartService.guard.canEdit()) return;
    const t = this.totals();
    const d = this.decimals();
    const value = await this.dialogs.open<Thousandths, DiscountDialogData>(DiscountDialog, { discount: fromNumber(this.cartService.saleDiscount()), subtotal: t.subtotal, decimals: d });
    if (value === undefined) return;
    const { amount, cut } = clampDiscount(value, t.subtotal, d);
    if (cut) this.notices.warning(`الخصم لا يتجاوز مجموع الفاتورة (${moneyToText(t.subtotal, this.decimals())})`, 'تم ضبط الخصم على الحدّ الأقصى');
    this.cartService.saleDiscount.set(moneyToNumber(amount));
  }

  // ---- paying ----


  protected async pay(type: TillPaymentType, print = false, fund?: string): Promise<void> {
    if (this.checkout.busy() || this.dialogs.openCount() > 0 || this.confirm.request()) return;
    if (!paymentMethodEnabled(type, (m) => this.settings.isPaymentMethodAllowed(m))) {
      this.notices.error('طريقة الدفع هذه معطّلة في إعدادات المتجر');
      return;
    }
    if (type !== 'clearing' && this.shifts.gateActive()) {
      this.notices.error('يرجى فتح وردية أولاً للمتابعة');
      void this.openShiftGate();
      return;
    }
    const refusal = this.checkout.precheck(type);
    if (refusal) {
      this.notices.error(refusal);
      return;
    }
    const costVerdict = await this.costs.beforePayment();
    if (costVerdict === 'edit-discount') void this.openDiscount();
    if (costVerdict !== 'go') return;
    // "Cash + bank return" is a cash sale whose change goes back by bank; an insurance sale is mixed.
    const recorded = type === 'cash_bank_return' ? 'cash' : type === 'insurance' ? 'mixed' : type;
    this.paymentService.salePaymentType.set(recorded);
    const paid = await this.paymentDialogs.linesFor(type, fund === undefined ? {} : { fund });
    if (paid) await this.checkout.finalizeSale(recorded, paid.lines, { ...paid.extras, print });
    this.grid().focusSearch();
  }

  /**
   * The shift the shop requires before selling: the opening dialog, which only
   * an opened shift closes. Codes scanned while it was up go into the cart once
   * the shift is open.
   */
  private async openShiftGate(): Promise<void> {
    await this.shiftGate.ask(() => !this.left, () => this.tools.backHome());
    const codes = this.gateCodes.splice(0);
    if (this.left || !this.shifts.hasOpenShift()) return;
    for (const code of codes) this.resolveCode(code);
    this.grid().focusSearch();
  }

}
