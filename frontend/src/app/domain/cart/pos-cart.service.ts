import { Injectable, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, fromNumber, invoiceDecimals, moneyToNumber } from '../../core/money';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CatalogProduct, ProductUnit, isVariantParent, productKey } from '../catalog/catalog-product';
import { CartLine, roundQuantity } from './cart-line';
import { cartPriceOf, factorOf, unitLabelOf } from './cart-price';
import { RoundingDirection, cartTotals, lineTotal, roundingStep } from './cart-totals';
import { variantSaleMode } from './variant-picker';

export interface AddOptions {
  unit?: ProductUnit | null;
  quantity?: number;
  price?: number;
  batch?: string;
  expiry?: string;
  adjustment?: number;
}

/** A client's special prices: keyed by product id and unit id joined by "|" (empty unit for the base unit). */
export interface ClientPriceBook {
  clientId: string;
  name: string;
  book: Record<string, { price: number; list_price?: number }>;
}

/** Later steps that may stop an add (a draft's edit guard, reservations); everything passes until they are there. */
export interface CartGuard {
  canEdit(): boolean;
  allowAdd(product: CatalogProduct, baseQuantity: number): boolean;
}

const PRICE_MATCH = 0.001;

/** The till's cart: its lines, currency, discount and rounding, and every total, one per application. */
@Injectable({ providedIn: 'root' })
export class PosCartService {
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  guard: CartGuard = { canEdit: () => true, allowAdd: () => true };

  readonly selectedItems = signal<CartLine[]>([]);
  readonly openedAt = signal<string | null>(null);
  readonly invoiceCurrencyCode = signal('');
  readonly invoiceExchangeRate = signal('1.000000');
  readonly clientPrices = signal<ClientPriceBook | null>(null);
  readonly miscellaneousAmount = signal<number | null>(null);
  readonly saleDiscount = signal(0);
  readonly roundingDirection = signal<RoundingDirection>(null);
  readonly activeLine = signal(-1);

  readonly activeInvoiceDecimals = computed<MoneyDecimals>(() =>
    invoiceDecimals({
      invoiceCurrency: this.invoiceCurrencyCode(),
      currencyDecimals: (code) => this.currencies.decimalsFor(code),
      shopDecimals: this.settings.shopDecimals(),
    }),
  );
  readonly totals = computed(() => cartTotals({
    lines: this.selectedItems(), miscellaneousAmount: this.miscellaneousAmount(), discount: this.saleDiscount(),
    direction: this.roundingDirection(), step: roundingStep(this.settings.settings().saleRoundingStep), decimals: this.activeInvoiceDecimals(),
  }));
  readonly subtotal = computed(() => this.totals().subtotal);
  readonly grandTotal = computed(() => this.totals().grandTotal);
  readonly effectiveActiveLine = computed(() => {
    const n = this.selectedItems().length;
    const a = this.activeLine();
    return a >= 0 && a < n ? a : n - 1;
  });
  readonly checkedItemsCount = computed(() => this.selectedItems().filter((l) => l.is_checked).length);
  readonly isEmpty = computed(() => this.selectedItems().length === 0 && !(this.miscellaneousAmount() ?? 0));

  private baseCurrency(): string {
    return this.currencies.baseCurrencyCode();
  }

  private convert = (amount: number, from: string, to: string): number | null => {
    const c = this.currencies.convertBetween(amount, from, to);
    return c ? Number(c.convertedAmount) : null;
  };

  private total(price: number, quantity: number): number {
    return moneyToNumber(lineTotal(price, quantity, this.activeInvoiceDecimals()));
  }

  /** The price of a product as the cart would add it now (the client's book first). */
  priceFor(product: CatalogProduct, unit: ProductUnit | null = null): { price: number; list: number; originalCurrency?: string; originalPrice?: number } {
    const cart = cartPriceOf(product, unit, this.invoiceCurrencyCode(), this.baseCurrency(), this.convert);
    const row = this.clientPrices()?.book[`${productKey(product) ?? ''}|${unit?.id ?? ''}`];
    return { ...cart, price: row ? row.price : cart.price, list: cart.price };
  }

  /** Adds a product or merges it into the line of the same product, unit, price and batch. */
  addProductToInvoice(product: CatalogProduct, options: AddOptions = {}): boolean {
    if (!this.guard.canEdit()) return false;
    const name = String(product.product_name ?? '');
    if (isVariantParent(product)) {
      // The group's own mode, else the shop's: a strict group sells only its children.
      if (variantSaleMode(product, this.settings.settings().groupSettings.variant_sale_mode) === 'strict') {
        this.notices.warning(`اختر المقاس أو اللون من «${name}» أولاً`);
        return false;
      }
    }
    const quantity = options.quantity ?? 1;
    if (!Number.isFinite(quantity) || quantity <= 0) {
      this.notices.warning('الكمية يجب أن تكون أكبر من صفر');
      return false;
    }
    const unit = options.unit ?? null;
    const factor = factorOf(unit);
    if (!this.guard.allowAdd(product, quantity * factor)) return false;
    const resolved = this.priceFor(product, unit);
    const price = options.price ?? resolved.price;
    this.stockNotice(product, unit);

    const label = unitLabelOf(product, unit);
    const batch = options.batch ?? '';
    const lines = this.selectedItems();
    const at = lines.findIndex((l) => l.product !== undefined && String(l.product) === productKey(product) && l.unit_name === label
      && Math.abs(l.price - price) < PRICE_MATCH && (l.batch_number ?? '') === batch);
    let next: CartLine[];
    let index: number;
    if (at >= 0) {
      const line = lines[at];
      const q = roundQuantity(line.quantity + quantity);
      const adjustment = moneyToNumber(fromNumber((line.amount_adjustment ?? 0) + (options.adjustment ?? 0)));
      const merged: CartLine = { ...line, quantity: q, total_price: this.total(line.price, q) };
      if (adjustment) merged.amount_adjustment = adjustment;
      else delete merged.amount_adjustment;
      next = lines.map((l, i) => (i === at ? merged : l));
      index = at;
    } else {
      const line: CartLine = {
        product: product.id ?? undefined, product_name: name, unit_name: label, conversion_factor: factor,
        quantity: roundQuantity(quantity), price, list_price: resolved.list, total_price: this.total(price, roundQuantity(quantity)), is_checked: false,
      };
      if (product.product_type) line.product_type = product.product_type;
      if (unit?.id !== undefined) line.product_unit = unit.id;
      if (options.adjustment) line.amount_adjustment = options.adjustment;
      if (options.batch) line.batch_number = options.batch;
      if (options.expiry) line.expiry_date = options.expiry;
      if (options.price === undefined && resolved.originalCurrency) {
        line.original_price_currency = resolved.originalCurrency;
        line.original_foreign_price = resolved.originalPrice;
      }
      next = [...lines, line];
      index = next.length - 1;
    }
    this.selectedItems.set(next);
    if (!this.openedAt()) this.openedAt.set(new Date().toISOString());
    this.activeLine.set(index);
    this.sounds.play('added');
    return true;
  }

  /** A line of no product (quantity 1 at this price), such as a calculator's result. */
  addFreeLine(name: string, price: number): boolean {
    if (!this.guard.canEdit() || !(price > 0)) return false;
    const line: CartLine = { product_name: name, unit_name: 'حبة', conversion_factor: 1, quantity: 1, price, total_price: this.total(price, 1), is_checked: false };
    this.selectedItems.set([...this.selectedItems(), line]);
    if (!this.openedAt()) this.openedAt.set(new Date().toISOString());
    this.activeLine.set(this.selectedItems().length - 1);
    this.sounds.play('added');
    return true;
  }

  private stockNotice(product: CatalogProduct, unit: ProductUnit | null): void {
    const s = this.settings.settings();
    const stock = Number(product.stock_quantity);
    // A variant parent's stock is its children's.
    if (!s.enableInventory || product.track_stock === false || product.product_type === 'service' || product.product_type === 'manufactured' || isVariantParent(product)) return;
    if (product.stock_quantity === null || product.stock_quantity === undefined || !Number.isFinite(stock) || stock > 0) return;
    this.notices.warning(`«${product.product_name ?? ''}» رصيده ${stock} ${unit?.unit_name || (product['unit'] as string) || 'حبة'}`,
      'البيع سيزيد الرصيد بالسالب — راجع الجرد إن لم يكن هذا مقصوداً');
  }

  /** quantity + delta; at or below zero the line goes. */
  updateItemQuantity(index: number, delta: number): void {
    const line = this.selectedItems()[index];
    if (!line || !this.guard.canEdit()) return;
    this.setItemQuantity(index, roundQuantity(line.quantity + delta));
  }

  /** False when the line is not there or the cart may not be changed (a draft's edit guard). */
  setItemQuantity(index: number, quantity: number): boolean {
    const line = this.selectedItems()[index];
    if (!line || !this.guard.canEdit()) return false;
    const q = roundQuantity(quantity);
    if (q <= 0) {
      this.removeProductFromInvoice(index);
      return true;
    }
    const { amount_adjustment: _a, ...rest } = line;
    this.replace(index, { ...rest, quantity: q, total_price: this.total(line.price, q) });
    return true;
  }

  /** The line sold in another unit of its product (null: the base unit), at that unit's price; the quantity stays. */
  setItemUnit(index: number, product: CatalogProduct, unit: ProductUnit | null): void {
    const line = this.selectedItems()[index];
    if (!line || !this.guard.canEdit()) return;
    const resolved = this.priceFor(product, unit);
    const { amount_adjustment: _a, original_price_currency: _c, original_foreign_price: _f, product_unit: _u, ...rest } = line;
    const next: CartLine = {
      ...rest, unit_name: unitLabelOf(product, unit), conversion_factor: factorOf(unit), price: resolved.price, list_price: resolved.list,
      total_price: this.total(resolved.price, line.quantity),
    };
    if (unit?.id !== undefined) next.product_unit = unit.id;
    this.replace(index, next);
  }

  /** The cashier's review tick on a line. */
  toggleChecked(index: number): void {
    this.selectedItems.update((lines) => lines.map((l, i) => (i === index ? { ...l, is_checked: !l.is_checked } : l)));
  }

  updateItemPrice(index: number, price: number): void {
    const line = this.selectedItems()[index];
    if (!line || !this.guard.canEdit()) return;
    const p = Math.max(0, price);
    const { amount_adjustment: _a, original_price_currency: _c, original_foreign_price: _f, ...rest } = line;
    this.replace(index, { ...rest, price: p, total_price: this.total(p, line.quantity) });
  }

  /** The line back at its general price (the catalogue's, before a client's book or an edit). */
  resetItemPrice(index: number): void {
    const line = this.selectedItems()[index];
    if (line?.list_price !== undefined && Math.abs(line.price - line.list_price) >= PRICE_MATCH) this.updateItemPrice(index, line.list_price);
  }

  removeProductFromInvoice(index: number): void {
    if (!this.guard.canEdit()) return;
    const before = this.selectedItems().length;
    const lines = this.selectedItems().filter((_, i) => i !== index);
    this.selectedItems.set(lines);
    const a = this.activeLine();
    if (a >= lines.length || a > index) this.activeLine.set(Math.max(-1, a - 1));
    if (this.isEmpty()) this.openedAt.set(null);
    if (lines.length < before) this.sounds.play('removed');
  }

  toggleItemChecked(index: number): void {
    const line = this.selectedItems()[index];
    if (line && this.guard.canEdit()) this.replace(index, { ...line, is_checked: !line.is_checked });
  }

  private replace(index: number, line: CartLine): void {
    this.selectedItems.set(this.selectedItems().map((l, i) => (i === index ? line : l)));
  }

  /** Sets or clears the rounding; answers false (with its notice) when the total has nothing to round. */
  toggleRounding(direction: 'down' | 'up'): boolean {
    if (!this.guard.canEdit()) return false;
    const t = this.totals();
    if (direction !== this.roundingDirection() && (!t.roundingTargets || (direction === 'down' && t.roundingTargets.down <= 0))) {
      this.notices.info('الإجمالي بلا كسرٍ يُقرَّب');
      return false;
    }
    this.roundingDirection.set(direction === this.roundingDirection() ? null : direction);
    return true;
  }

  /** Installs a client's book and re-prices the lines still at their list price or the old book's price. */
  setClientPrices(book: ClientPriceBook | null, reprice = true): void {
    const old = this.clientPrices();
    this.clientPrices.set(book);
    if (!reprice) return;
    const lines = this.selectedItems().map((l) => {
      if (l.product === undefined || l.amount_adjustment) return l;
      const key = `${l.product}|${l.product_unit ?? ''}`;
      const list = l.list_price ?? l.price;
      const oldPrice = old?.book[key]?.price;
      if (Math.abs(l.price - list) >= PRICE_MATCH && (oldPrice === undefined || Math.abs(l.price - oldPrice) >= PRICE_MATCH)) return l;
      const price = book?.book[key]?.price ?? list;
      return { ...l, price, total_price: this.total(price, l.quantity) };
    });
    this.selectedItems.set(lines);
  }

  /** Changes the invoice currency and converts every line's price. */
  setInvoiceCurrency(code: string, rate?: string): void {
    const next = code.trim().toUpperCase() === this.baseCurrency() ? '' : code.trim().toUpperCase();
    const from = this.invoiceCurrencyCode() || this.baseCurrency();
    const to = next || this.baseCurrency();
    this.invoiceCurrencyCode.set(next);
    this.invoiceExchangeRate.set(rate ?? (next ? (this.currencies.rateFor(next) ?? '1.000000') : '1.000000'));
    const lines = this.selectedItems().map((l) => {
      if (l.original_price_currency === to && l.original_foreign_price !== undefined) {
        const { original_price_currency: _c, original_foreign_price: _f, ...rest } = l;
        return { ...rest, price: l.original_foreign_price, total_price: this.total(l.original_foreign_price, l.quantity) };
      }
      const price = this.convert(l.price, from, to) ?? l.price;
      return { ...l, price, original_price_currency: l.original_price_currency ?? from, original_foreign_price: l.original_foreign_price ?? l.price,
        total_price: this.total(price, l.quantity) };
    });
    this.selectedItems.set(lines);
  }

  clearCart(): void {
    this.selectedItems.set([]);
    this.openedAt.set(null);
    this.activeLine.set(-1);
    this.miscellaneousAmount.set(null);
    this.saleDiscount.set(0);
    this.roundingDirection.set(null);
    this.invoiceCurrencyCode.set('');
    this.invoiceExchangeRate.set('1.000000');
  }
}
