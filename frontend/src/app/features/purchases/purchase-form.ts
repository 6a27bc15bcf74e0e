import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { MoneyDecimals, Thousandths, invoiceDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { OnlineOnlyNotice } from '../../offline/readiness/online-only-notice';
import { ProductUnit, productUnits } from '../../domain/catalog/catalog-product';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { askToLeave, KitDateInput, KitDialogService, KitFileInput, KitForm, KitFormField, KitMoneyInput, KitQuantityInput, KitSaveKey, KitSubmit } from '../../shared';
import { CustomUnit, CustomUnitData, CustomUnitDialog } from './custom-unit-dialog';
import { NewProductData, NewProductDialog } from './new-product-dialog';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { uuidV4 } from '../../offline/queue/uuid';
import { HeldPurchasesDrawer } from './held-drawer';
import { HeldPurchase, isLocalHeld } from '../../domain/purchases/held-purchases';
import { Warehouse } from '../../domain/inventory/warehouse.service';
import { PurchaseCatalog } from './purchase-catalog';
import { PurchaseFund, PurchaseService } from '../../domain/purchases/purchase.service';
import {
  BodyOptions, EditContext, LinkAction, PaymentMode, PurchaseForm, baseAmount, defaultLinkAction, fieldsObject, isForeign, paymentsLocked, purchaseFields,
  readRate, saveProblem, supplierChanged,
} from './purchase-body';
import { PurchaseLine, PurchaseProduct, baseUnitCost, invoiceTotals, lineKey, lineTotal, newLine, occurrence, stepQuantity, unitPurchasePrice } from './purchase-lines';
import { documentReference, expiryOf } from '../../domain/purchases/purchase-rows';

type Row = Record<string, unknown>;

const FIELD_LABELS: readonly [string, string][] = [
  ['paid_cash', 'المدفوع نقداً'], ['paid_bank', 'المدفوع بنكياً'], ['paid_cash_fund', 'الصندوق النقدي'], ['paid_bank_fund', 'الحساب البنكي'], ['fund', 'الصندوق'],
  ['amount', 'إجمالي الفاتورة'], ['discount_amount', 'خصم الفاتورة'], ['supplier', 'المورد'], ['due_date', 'تاريخ الاستحقاق'], ['linked_payments_action', 'سندات الصرف المرتبطة'],
  ['linked_returns_action', 'مرتجعات المشتريات المرتبطة'], ['purchase_date', 'تاريخ الفاتورة'], ['warehouse', 'وجهة الاستلام'], ['payment_type', 'طريقة الدفع'],
  ['invoice_number', 'رقم الفاتورة / المرجع'], ['invoice_image', 'صورة الفاتورة'], ['note', 'الملاحظات'], ['currency_code', 'عملة الفاتورة'], ['exchange_rate', 'سعر الصرف'],
  ['base_amount', 'المعادل بعملة الأساس'],
];

/** The text shown for a refused save, in the order the server's answers are read. */
export function saveErrorText(error: unknown, editing: boolean): string {
  if (error instanceof OfflineWriteError) return error.message;
  const raw = (error as { error?: unknown })?.error;
  if (typeof raw === 'string' && raw.trim()) return raw;
  const body = errorBody(error);
  const nonField = body['non_field_errors'];
  if (Array.isArray(nonField) && nonField.length) return nonField.map(String).join(' ');
  for (const f of ['error', 'detail']) {
    const t = fieldText(body, f);
    if (t) return t;
  }
  for (const [f, label] of FIELD_LABELS) {
    const t = fieldText(body, f);
    if (t) return `${label}: ${t}`;
  }
  const items = body['items'];
  if (typeof items === 'string') return items;
  if (Array.isArray(items)) {
    const at = items.findIndex((e) => e && typeof e === 'object' && Object.keys(e).length);
    if (at >= 0) {
      const first = Object.values(items[at] as Row)[0];
      return `البند ${at + 1}: ${Array.isArray(first) ? first[0] : first}`;
    }
  }
  return editing ? 'فشل تعديل فاتورة المشتريات. يرجى التحقق من صحة المدخلات.' : 'فشل تسجيل فاتورة المشتريات. يرجى التحقق من صحة المدخلات.';
}

const MODES: readonly { id: PaymentMode; label: string }[] = [
  { id: 'credit', label: 'آجل' }, { id: 'cash', label: 'نقدي' }, { id: 'bank', label: 'بنكي' }, { id: 'split', label: 'مجزأ' },
];

/** The purchase invoice form: new, edited, or resumed from a held purchase. */
@Component({
  selector: 'app-purchase-form',
  imports: [KitDateInput, KitFormField, KitMoneyInput, KitQuantityInput, KitSaveKey, KitForm, KitSubmit, HeldPurchasesDrawer, OnlineOnlyNotice, KitFileInput],
  templateUrl: './purchase-form.html',
  styleUrls: ['../../shared/styles/screens.css', './purchase-form.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PurchaseFormComponent implements OnInit, LeaveCheck {
  private readonly route = inject(ActivatedRoute);
  protected readonly router = inject(Router);
  private readonly purchases = inject(PurchaseService);
  private readonly catalog = inject(PurchaseCatalog);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly money = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly dialogs = inject(KitDialogService);
  private readonly shortfall = inject(FundShortfallResolver);
  protected readonly currencies = inject(CurrenciesService);
  protected readonly modes = MODES;
  protected readonly editId = ((id) => (id && id !== 'new' ? id : null))(this.route.snapshot.paramMap.get('id'));

  protected readonly suppliers = signal<Row[]>([]);
  protected readonly funds = signal<PurchaseFund[]>([]);
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly products = signal<PurchaseProduct[]>([]);
  protected readonly form = signal<PurchaseForm>(this.emptyForm());
  protected readonly edit = signal<EditContext | null>(null);
  private loaded: Row | null = null;
  protected readonly heldId = signal<string | null>(null);
  private heldNumber: number | null = null;
  protected readonly photo = signal<File | null>(null);
  protected readonly photoUrl = signal<string | null>(null);
  protected readonly query = signal('');
  protected readonly busy = signal(false);
  protected readonly loading = signal(true);
  protected readonly error = signal<string | null>(null);
  protected readonly drawer = signal(false);
  private dirty = false;
  private leaving = false;
  protected readonly Math = Math;

  protected readonly baseCode = computed(() => this.currencies.baseCurrencyCode());
  protected readonly multiCurrency = computed(() => this.currencies.isMultiCurrencyEnabled());
  protected readonly decimals = computed<MoneyDecimals>(() => invoiceDecimals({
    invoiceCurrency: this.form().currency_code, shopDecimals: this.settings.shopDecimals(),
    currencyDecimals: (c) => (c === this.baseCode() ? this.settings.shopDecimals() : this.currencies.decimalsFor(c)),
  }));
  protected readonly totals = computed(() => invoiceTotals(this.form().lines, this.form().discount, this.decimals()));
  protected readonly locked = computed(() => paymentsLocked(this.form(), this.edit()));
  protected readonly changedSupplier = computed(() => supplierChanged(this.form(), this.edit()));
  protected readonly matches = computed(() => (this.query().trim() ? this.catalog.search(this.products(), this.query(), 12) : []));
  protected readonly currencyList = computed(() => {
    const list = this.currencies.activeCurrencies().map((c) => c.currency_code.toUpperCase());
    const codes = new Set(list.length ? list : [this.baseCode()]);
    if (this.form().currency_code) codes.add(this.form().currency_code!.toUpperCase());
    return [...codes];
  });
  protected readonly foreign = computed(() => isForeign(this.form(), { multiCurrency: this.multiCurrency(), baseCurrency: this.baseCode() }));
  protected readonly basePreview = computed(() => {
    if (!this.foreign()) return null;
    const rate = readRate(this.form().rate_text);
    return 'rate' in rate ? baseAmount(this.totals().net, rate.rate, this.decimals(), this.settings.shopDecimals()) : null;
  });

  private emptyForm(): PurchaseForm {
    return {
      supplier: null, supplier_name: '', warehouse: null, invoice_number: '', purchase_date: this.today(), due_date: '', mode: 'credit', fund: null,
      paid_cash: 0, paid_bank: 0, paid_cash_fund: null, paid_bank_fund: null, discount: 0, note: '', currency_code: null, rate_text: '', lines: [], opened_at: null,
    };
  }

  private today(): string {
    return todayIn(this.settings.regionalSettings().timezone || 'UTC');
  }

  async ngOnInit(): Promise<void> {
    const [suppliers, funds, warehouses, products] = await Promise.all([
      this.purchases.suppliers(), this.purchases.funds(), this.purchases.warehouses(), this.catalog.load().catch(() => [] as PurchaseProduct[]),
      this.currencies.loadCurrencies().catch(() => undefined),
    ]);
    this.suppliers.set(suppliers);
    this.funds.set(funds);
    this.warehouses.set(warehouses);
    this.products.set(products);
    this.patch({ fund: (funds.find((f) => f.isDefault) ?? funds[0])?.id ?? null });
    const held = this.route.snapshot.queryParamMap.get('held');
    try {
      if (this.editId) await this.loadInvoice(this.editId);
      if (held) await this.resumeHeld(held);
    } finally {
      this.loading.set(false);
    }
  }

  private async loadInvoice(id: string): Promise<void> {
    let p: Row;
    try {
      p = await this.purchases.getPurchase(id);
    } catch {
      this.notices.error('تعذر تحميل بيانات الفاتورة');
      this.leaving = true;
      await this.router.navigate(['/purchases']);
      return;
    }
    this.loaded = p;
    const info = (p['supplier_reassign_info'] as Row) ?? {};
    const supplier = String(p['supplier'] ?? '');
    if (!this.suppliers().some((s) => String(s['id']) === supplier)) this.suppliers.update((l) => [...l, { id: p['supplier'], supplier_name: p['supplier_name'], balance: '0.00' }]);
    const d = invoiceDecimals({ invoiceCurrency: (p['currency_code'] as string) || null, shopDecimals: this.settings.shopDecimals() });
    const m = (v: unknown) => toThousandthsOr(v, 0);
    const paidCash = m(p['paid_cash']);
    const paidBank = m(p['paid_bank']);
    const credit = p['payment_type'] === 'credit' || !p['payment_type'];
    const split = credit && (paidCash > 0 || paidBank > 0 || m(p['paid_amount']) > 0);
    const items = ((p['items'] as Row[]) ?? []).map((i, at) => ({ i, at })).sort((a, b) => (Number(a.i['sort_order'] ?? a.at) - Number(b.i['sort_order'] ?? b.at)) || a.at - b.at);
    const lines = items.map(({ i }) => {
      const product = this.products().find((x) => String(x.id) === String(i['product']));
      return {
        ...newLine(product ?? { id: String(i['product']), product_name: String(i['product_name'] ?? '') }, null, (i['warehouse'] as string) ?? null, d),
        id: i['id'] as string, product_name: String(i['product_name'] ?? product?.product_name ?? ''), quantity: Number(i['quantity'] ?? 1), price: m(i['price']), discount: m(i['discount']),
        update_cost: i['update_cost'] !== false, product_unit: i['product_unit'] ? String(i['product_unit']) : null, unit_name: String(i['unit_name'] || product?.unit || 'حبة'),
        conversion_factor: Number(i['conversion_factor'] ?? 1) || 1, expiry_date: (i['expiry_date'] as string) || null, is_checked: i['is_checked'] === true,
      } satisfies PurchaseLine;
    });
    this.form.set({
      supplier, supplier_name: String(p['supplier_name'] ?? ''), warehouse: (p['warehouse'] as string) || null, invoice_number: String(p['invoice_number'] ?? ''),
      purchase_date: String(p['purchase_date'] ?? '').slice(0, 10), due_date: String(p['due_date'] ?? ''), mode: split ? 'split' : credit ? 'credit' : (p['payment_type'] as PaymentMode),
      fund: p['fund'] ? String(p['fund']) : this.form().fund, paid_cash: paidCash, paid_bank: paidBank, paid_cash_fund: p['paid_cash_fund'] ? String(p['paid_cash_fund']) : null,
      paid_bank_fund: p['paid_bank_fund'] ? String(p['paid_bank_fund']) : null, discount: m(p['discount_amount']), note: String(p['note'] ?? ''),
      currency_code: (p['currency_code'] as string) || null, rate_text: p['exchange_rate'] ? String(Number(p['exchange_rate'])) : '', lines, opened_at: (p['opened_at'] as string) ?? null,
    });
    this.edit.set({
      loadedPaidCash: paidCash, loadedPaidBank: paidBank, paidAmount: m(p['paid_amount']), activePayments: Number(info['active_payments_count'] ?? 0),
      activeReturns: Number(info['active_returns_count'] ?? 0), loadedSupplier: supplier,
      paymentsAction: defaultLinkAction(info['can_move_payments']), returnsAction: defaultLinkAction(info['can_move_returns']),
    });
    this.fitSplitFunds();
  }

  private async resumeHeld(id: string): Promise<void> {
    try {
      this.apply(await this.purchases.getDraftPurchase(id));
    } catch {
      this.notices.warning('تعذّر تحميل الفاتورة المعلّقة، ربما أُلغيت أو اعتُمدت.');
    }
  }

  /** Lays a held purchase over the form. */
  protected apply(h: HeldPurchase): void {
    const p = h.payload ?? {};
    const m = (v: unknown) => toThousandthsOr(v, 0);
    const d = this.decimals();
    const lines = ((p['items'] as Row[]) ?? []).map((i) => {
      const product = this.products().find((x) => String(x.id) === String(i['product']));
      return { ...newLine(product ?? { id: String(i['product']), product_name: String(i['product_name'] ?? '') }, null, null, d), ...i, key: lineKey(),
        product: String(i['product']), quantity: Number(i['quantity'] ?? 1), price: m(i['price']), discount: m(i['discount']), unit_sale_price: i['unit_sale_price'] ? m(i['unit_sale_price']) : null,
        conversion_factor: Number(i['conversion_factor'] ?? 1) || 1, is_checked: i['is_checked'] === true } as PurchaseLine;
    });
    this.form.update((f) => ({
      ...f, supplier: (p['supplier'] as string) ?? h.supplier ?? null, supplier_name: String(p['supplier_name'] ?? h.supplier_name ?? ''), warehouse: (p['warehouse'] as string) || null,
      invoice_number: String(p['invoice_number'] ?? ''), purchase_date: String(p['purchase_date'] || f.purchase_date), due_date: String(p['due_date'] ?? ''),
      mode: (p['payment_type'] as PaymentMode) || 'credit', fund: (p['fund'] as string) ?? f.fund, paid_cash: m(p['paid_cash']), paid_bank: m(p['paid_bank']),
      discount: m(p['discount_amount']), note: String(p['note'] ?? h.note ?? ''), currency_code: (p['currency_code'] as string) || null, rate_text: String(p['exchange_rate'] ?? ''),
      lines, opened_at: this.editId ? f.opened_at : Number.isFinite(Date.parse(h.created_at)) ? h.created_at : f.opened_at,
    }));
    this.heldId.set(String(h.id));
    this.heldNumber = h.number;
    this.fitSplitFunds();
    if (!this.editId && !this.loading()) this.notices.success(`تم استكمال فاتورة الشراء المعلّقة #${h.number}`);
  }

  canLeave(): boolean | Promise<boolean> {
    return this.leaving || !this.dirty || askToLeave(this.confirm);
  }

  /** Ctrl+S while not saving or loading. */
  protected saveKey(): void {
    if (!this.busy() && !this.loading()) void this.save();
  }

  // ---- editing the form ----

  protected patch(changes: Partial<PurchaseForm>): void {
    this.dirty = true;
    this.error.set(null);
    this.form.update((f) => ({ ...f, ...changes }));
  }

  private touchOpened(): void {
    if (!this.editId && !this.form().opened_at) this.form.update((f) => ({ ...f, opened_at: new Date().toISOString() }));
  }

  protected chooseSupplier(id: string): void {
    const s = this.suppliers().find((x) => String(x['id']) === id);
    this.touchOpened();
    this.patch({ supplier: id || null, supplier_name: String(s?.['supplier_name'] ?? '') });
  }

  protected setLinkAction(kind: 'payments' | 'returns', action: LinkAction): void {
    this.edit.update((e) => (e ? { ...e, [kind === 'payments' ? 'paymentsAction' : 'returnsAction']: action } : e));
  }

  protected fundsFor(kind: 'cash' | 'bank'): PurchaseFund[] {
    const code = (this.form().currency_code || this.baseCode()).toUpperCase();
    const collator = new Intl.Collator('ar');
    return this.funds().filter((f) => f.kind === kind && (f.currency || this.baseCode()) === code)
      .sort((a, b) => Number(b.isDefault) - Number(a.isDefault) || a.sortOrder - b.sortOrder || collator.compare(a.name, b.name));
  }

  /** The split parts' funds stay while they are in their list, else the first one is taken. */
  private fitSplitFunds(): void {
    const f = this.form();
    const pick = (kind: 'cash' | 'bank', current: string | null) => {
      const list = this.fundsFor(kind);
      return list.some((x) => x.id === current) ? current : list[0]?.id ?? null;
    };
    this.form.set({ ...f, paid_cash_fund: pick('cash', f.paid_cash_fund), paid_bank_fund: pick('bank', f.paid_bank_fund) });
  }

  protected setMode(mode: PaymentMode): void {
    const f = this.form();
    const list = mode === 'cash' || mode === 'bank' ? this.fundsFor(mode) : [];
    const fund = list.some((x) => x.id === f.fund) ? f.fund : list.find((x) => x.isDefault)?.id ?? list[0]?.id ?? f.fund;
    this.patch({ mode, fund });
    this.fitSplitFunds();
  }

  protected setCurrency(code: string): void {
    const f = this.form();
    const next = code === this.baseCode() ? null : code;
    const suggested = next ? this.currencies.rateFor(next) : null;
    this.patch({ currency_code: next, rate_text: next ? (f.rate_text || (suggested ? String(Number(suggested)) : '')) : '' });
    if (f.mode === 'cash' || f.mode === 'bank') {
      const list = this.fundsFor(f.mode);
      const any = this.funds().filter((x) => (x.currency || this.baseCode()) === code);
      this.patch({ fund: list[0]?.id ?? any[0]?.id ?? null });
    }
    this.fitSplitFunds();
  }

  protected fmt(m: Thousandths): string {
    return this.money.formatForCurrency(moneyToText(m, this.decimals()), this.form().currency_code || this.baseCode());
  }

  // ---- lines ----

  protected addProduct(product: PurchaseProduct, unit: ProductUnit | null = null): void {
    this.touchOpened();
    this.query.set('');
    this.patch({ lines: [...this.form().lines, newLine(product, unit, this.form().warehouse, this.decimals())] });
  }

  /** A product the shop lacks, made from the picker's text and put on the invoice. */
  protected async newProduct(): Promise<void> {
    const made = await this.dialogs.open<PurchaseProduct, NewProductData>(NewProductDialog, { query: this.query(), decimals: this.decimals() });
    if (!made) return;
    this.products.update((list) => [made, ...list.filter((p) => String(p.id) !== String(made.id))]);
    this.addProduct(made);
  }

  protected async scan(): Promise<void> {
    const text = this.query().trim();
    if (!text) return;
    const hit = await this.catalog.findByCode(this.products(), text);
    if (hit) this.addProduct(hit.product, hit.unit);
    // Without a match the picker stays open with the text as its query.
  }

  protected setLine(i: number, changes: Partial<PurchaseLine>): void {
    this.patch({ lines: this.form().lines.map((l, j) => (j === i ? { ...l, ...changes } : l)) });
  }

  protected step(i: number, dir: 1 | -1): void {
    this.setLine(i, { quantity: stepQuantity(this.form().lines[i], dir) });
  }

  protected removeLine(i: number): void {
    this.patch({ lines: this.form().lines.filter((_, j) => j !== i) });
  }

  protected duplicate(i: number): void {
    const l = this.form().lines[i];
    const product = this.productOf(l);
    const unit = product ? productUnits(product).find((u) => String(u.id) === l.product_unit) ?? null : null;
    const copy: PurchaseLine = product
      ? { ...newLine(product, unit, l.warehouse, this.decimals()), conversion_factor: l.conversion_factor, unit_name: l.unit_name, product_unit: l.product_unit,
        price: unit || !l.product_unit ? unitPurchasePrice(product, unit, this.decimals()) : unitPurchasePrice(product, { conversion_factor: l.conversion_factor }, this.decimals()) }
      : { ...l, key: lineKey(), id: undefined, is_checked: false };
    const lines = [...this.form().lines];
    lines.splice(i + 1, 0, copy);
    this.patch({ lines });
  }

  protected productOf(l: PurchaseLine): PurchaseProduct | undefined {
    return this.products().find((p) => String(p.id) === l.product);
  }

  protected unitsOf(l: PurchaseLine): ProductUnit[] {
    const p = this.productOf(l);
    return p ? productUnits(p) : [];
  }

  protected async setUnit(i: number, value: string): Promise<void> {
    const l = this.form().lines[i];
    const product = this.productOf(l);
    if (value === 'custom') {
      await this.customUnit(i);
      return;
    }
    if (!product) return;
    const unit = value === 'base' ? null : productUnits(product).find((u) => String(u.id) === value) ?? null;
    this.setLine(i, {
      product_unit: unit ? String(unit.id) : null, unit_name: unit ? String(unit.unit_name ?? '') : l.base_unit, conversion_factor: unit ? Number(unit.conversion_factor) || 1 : 1,
      price: unitPurchasePrice(product, unit, this.decimals()),
    });
  }

  private async customUnit(i: number): Promise<void> {
    const l = this.form().lines[i];
    const product = this.productOf(l);
    if (!product) return;
    const d = this.decimals();
    const unit = await this.dialogs.open<CustomUnit, CustomUnitData>(CustomUnitDialog, {
      purchasePrice: toThousandthsOr(product.purchase_price, 0), salePrice: toThousandthsOr(product.sale_price, 0), decimals: d,
    });
    if (!unit) {
      this.form.update((f) => ({ ...f }));
      return;
    }
    const line = { unit_name: unit.name, conversion_factor: unit.factor, price: unit.purchasePrice, unit_sale_price: unit.salePrice };
    try {
      const saved = await this.catalog.ensureProductUnit(product, {
        unit_name: unit.name, conversion_factor: unit.factor, purchase_price: moneyToText(unit.purchasePrice, d), sale_price: moneyToText(unit.salePrice, d),
      });
      const savedUnit: ProductUnit = { ...saved, unit_name: unit.name, conversion_factor: unit.factor };
      this.products.update((ps) => ps.map((p) => (p === product ? { ...p, units: [...productUnits(p).filter((u) => String(u.id) !== String(saved.id) && u.unit_name !== unit.name), savedUnit] } : p)));
      this.setLine(i, { ...line, product_unit: String(saved.id) });
      this.notices.success(`تم حفظ عبوة «${unit.name}» على الصنف وتطبيقها على الفاتورة`);
    } catch {
      this.setLine(i, { ...line, product_unit: null });
      this.notices.info(`تم تطبيق عبوة «${unit.name}» على الفاتورة — ستُحفظ على الصنف عند الحفظ`);
    }
  }

  protected loadedImage(): string | null {
    return (this.loaded?.['invoice_image'] as string) || null;
  }

  protected badge(i: number): string | null {
    return occurrence(this.form().lines, i);
  }

  protected lineTotal(l: PurchaseLine): Thousandths {
    return lineTotal(l, this.decimals());
  }

  protected unitCost(l: PurchaseLine): Thousandths {
    return baseUnitCost(l.price, l.conversion_factor);
  }

  protected expiry(l: PurchaseLine) {
    return l.expiry_date ? expiryOf(l.expiry_date, this.today(), this.settings.settings().expiryAlertDays) : null;
  }

  // ---- photo ----

  protected choosePhoto(input: HTMLInputElement): void {
    const file = input.files?.[0] ?? null;
    input.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      this.notices.warning('الملف ليس صورة', 'اختر صورة PNG أو JPG أو WebP.');
      return;
    }
    this.dirty = true;
    this.photo.set(file);
    this.photoUrl.set(URL.createObjectURL(file));
  }

  // ---- holding ----

  async hold(): Promise<void> {
    const f = this.form();
    if (!f.lines.length && !f.supplier && !f.note.trim()) {
      this.notices.warning('أضف صنفاً واحداً أو اختر مورداً على الأقل قبل تعليق الفاتورة');
      return;
    }
    if (this.busy()) return;
    this.busy.set(true);
    try {
      const d = this.decimals();
      const fields = fieldsObject(purchaseFields(f, { ...this.options(), edit: null, draftId: null }));
      const payload = { ...fields, payment_type: f.mode, fund: f.fund, paid_cash: moneyToText(f.paid_cash, d), paid_bank: moneyToText(f.paid_bank, d), due_date: f.due_date,
        exchange_rate: f.rate_text, items: (fields['items'] as Row[]) ?? [] };
      const saved = await this.purchases.saveDraftPurchase({
        supplier: f.supplier, supplier_name: f.supplier_name, editing_purchase: this.editId, editing_purchase_serial: this.loaded ? documentReference(this.loaded) : null,
        items_count: f.lines.length, checked_count: f.lines.filter((l) => l.is_checked).length, total: moneyToText(this.totals().net, d), note: f.note, payload,
      }, this.heldId());
      this.notices.success(`تم تعليق فاتورة الشراء #${saved.number ?? this.heldNumber ?? ''} بنجاح`);
      this.leaving = true;
      await this.router.navigate(['/purchases']);
    } catch {
      this.notices.error('تعذّر تعليق فاتورة الشراء، حاول مجدداً.');
    } finally {
      this.busy.set(false);
    }
  }

  // ---- saving ----

  private options(): BodyOptions {
    const held = this.heldId();
    return {
      decimals: this.decimals(), multiCurrency: this.multiCurrency(), baseCurrency: this.baseCode(), baseDecimals: this.settings.shopDecimals(), edit: this.edit(),
      online: this.reach.isOnline(), hasCashFund: this.fundsFor('cash').length > 0, hasBankFund: this.fundsFor('bank').length > 0,
      draftId: held && !isLocalHeld(held) ? held : null, photo: this.photo(),
    };
  }

  private async confirmed(): Promise<boolean> {
    if (!this.settings.settings().confirmPurchases) return true;
    const f = this.form();
    const d = this.decimals();
    const fundName = (id: string | null) => this.funds().find((x) => x.id === id)?.name ?? '';
    const rows = [
      { label: 'المورد', value: f.supplier_name },
      ...f.lines.map((l) => ({ label: `${l.product_name}${l.is_checked ? ' ✓' : ''}`, value: `${l.quantity} ${l.unit_name} — ${this.fmt(this.lineTotal(l))}` })),
      { label: 'الخصم', value: this.fmt(f.discount) },
      { label: 'الإجمالي', value: this.fmt(this.totals().net), strong: true },
      { label: 'طريقة الدفع', value: MODES.find((x) => x.id === f.mode)?.label ?? f.mode },
      ...(f.mode === 'cash' || f.mode === 'bank' ? [{ label: 'الصندوق', value: fundName(f.fund) }] : []),
      ...(f.mode === 'split' ? [{ label: 'المدفوع نقداً', value: this.fmt(f.paid_cash) }, { label: 'المدفوع بنكياً', value: this.fmt(f.paid_bank) }] : []),
      ...(f.invoice_number ? [{ label: 'رقم الفاتورة / المرجع', value: f.invoice_number }] : []),
      { label: 'تاريخ الفاتورة', value: f.purchase_date },
      ...((f.mode === 'credit' || f.mode === 'split') && f.due_date ? [{ label: 'تاريخ الاستحقاق', value: f.due_date }] : []),
      ...(f.note ? [{ label: 'ملاحظات', value: f.note }] : []),
    ];
    if (!this.editId) {
      const before = toThousandthsOr(this.suppliers().find((s) => String(s['id']) === f.supplier)?.['balance'], 0);
      const added = f.mode === 'credit' ? this.totals().net : f.mode === 'split' ? Math.max(0, this.totals().net - f.paid_cash - f.paid_bank) : 0;
      rows.push({ label: 'رصيد المورد قبل', value: this.money.format(moneyToText(before, d)) }, { label: 'رصيد المورد بعد', value: this.money.format(moneyToText(before + added, d)), strong: true });
    }
    const answer = await this.confirm.ask({ title: 'تأكيد فاتورة الشراء', rows, confirmLabel: 'تأكيد الحفظ', cancelLabel: 'رجوع للتعديل' });
    return answer.choice === 'confirm';
  }

  /** The fund at fault for a shortfall: the split part's that cannot go below its balance, else the invoice's. */
  private faultFund(): { id: string; name: string } | undefined {
    const f = this.form();
    const find = (id: string | null) => this.funds().find((x) => x.id === id);
    if (f.mode === 'split') {
      const cash = find(f.paid_cash_fund);
      if (cash && !cash.allowNegative && cash.balance < f.paid_cash) return cash;
      const bank = find(f.paid_bank_fund);
      if (bank && !bank.allowNegative && bank.balance < f.paid_bank) return bank;
      return bank ?? cash ?? find(f.fund);
    }
    return find(f.fund);
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const problem = saveProblem(this.form(), this.options(), (m) => this.fmt(m));
    this.error.set(problem);
    if (problem) {
      await this.confirm.ask({ title: 'تعذّر حفظ الفاتورة', message: problem, type: 'error', confirmLabel: 'حسناً', hideCancel: true });
      return;
    }
    this.busy.set(true);
    try {
      if (!(await this.confirmed())) return;
      await this.send();
    } finally {
      this.busy.set(false);
    }
  }

  /** Sends the body; a fund short of money goes to the shortfall resolver (allow negative, or feed and send again). */
  private async send(): Promise<void> {
    const body = fieldsObject(purchaseFields(this.form(), this.options()));
    const clientUuid = uuidV4();
    try {
      const saved = await this.shortfall.save((a) => {
        const sent = a.autoFeed ? { ...body, auto_feed: 'true' } : body;
        return this.editId
          ? this.purchases.updatePurchase(this.editId, sent, this.photo(), this.loaded ?? {})
          : this.purchases.createPurchase(sent, this.photo(), clientUuid, a.repeat);
      }, () => this.faultFund() ?? null);
      if (saved) await this.done(saved);
    } catch (e) {
      const status = (e as { status?: number })?.status;
      const body = errorBody(e);
      if (e instanceof ShortfallError) this.error.set(e.message);
      else if (status === 409 && body['code'] === 'STALE_VERSION') {
        this.error.set(`${fieldText(body, 'detail') || 'تغيّرت الفاتورة منذ فتحها'} — راجع التغييرات ثم أعد الحفظ.`);
        if (body['current']) this.loaded = { ...(body['current'] as Row) };
      } else this.error.set(saveErrorText(e, !!this.editId));
    }
  }

  private async done(saved: Row): Promise<void> {
    const held = this.heldId();
    if (held && isLocalHeld(held)) await this.purchases.deleteDraftPurchase(held).catch(() => undefined);
    const queued = saved['is_offline'] === true;
    const paper = this.form().invoice_number.trim();
    const ref = queued ? (paper ? `رقم ${paper} (حُفظت محلياً وستُزامن تلقائياً)` : '(حُفظت محلياً وستُزامن تلقائياً)') : `رقم ${documentReference(saved)}`;
    this.notices.success(`تم ${this.editId ? 'تعديل' : 'حفظ'} فاتورة الشراء ${ref} بنجاح`);
    this.leaving = true;
    const id = saved['id'] ?? this.editId;
    if (id) await this.router.navigate(['/purchases', String(id)], { queryParams: { saved: this.editId ? 'updated' : 'created' } });
    else await this.router.navigate(['/purchases']);
  }
}
