import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { HttpClient } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, HostListener, computed, inject, signal, viewChild } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { MoneyDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { errorBody } from '../../core/session/http-errors';
import { SimilarProduct } from '../../domain/catalog/similar-products';
import { KitFileInput, KitFormField } from '../../shared';
import { MEDICINE_NOT_SAVED, MedicineFields, emptyMedicine } from '../pharmacy/medicine-fields';
import { MedicineDetail, PharmacyService } from '../../domain/pharmacy/pharmacy.service';
import { serverMessage } from '../../domain/parties/party-store';
import { generateBarcode } from './barcodes';
import { MARKUP_PRESETS, ProductFormValue, ProductType, TEXTS, UNIT_PRESETS, UNIT_SUGGESTIONS, belowCostQuestion, checkProductForm, emptyForm, emptyRecipeLine, formOf, newUnit, unitHint,
  productPayload, readiness, typedUnitPrice, withSuggestedPrices, withType } from './product-form-model';
import { PRODUCT_TYPES } from './product-list-rules';
import { categoryMedianMarkup, markupPercent, positivePrice, saleFromMarkup } from './product-prices';
import { ProductCategory, ProductService } from '../../domain/products/product.service';
import { lineUnitFactor, recipeLineCost } from './recipe';
import { BarcodeIssue, conflictFor, extraBarcodeIssue, withPrimaryBarcode } from './barcode-check';

const BARCODE_PAUSE_MS = 250;
const NAME_PAUSE_MS = 200;

/** Adding or editing a product: types and their defaults, units, prices, barcodes, recipe; saved through the queue. */
@Component({
  selector: 'app-product-form',
  imports: [MoneyTextPipe, KitFormField, MedicineFields, KitFileInput],
  templateUrl: './product-form.html',
  styleUrls: ['../../shared/styles/screens.css', './product-form.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProductFormComponent implements LeaveCheck {
  private readonly route = inject(ActivatedRoute);
  protected readonly router = inject(Router);
  private readonly products = inject(ProductService);
  private readonly http = inject(HttpClient);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly pharmacyData = inject(PharmacyService);
  private readonly currencies = inject(CurrenciesService);
  /** The currencies a sale price may be set in besides the base one. */
  protected readonly priceCurrencies = computed(() => (this.currencies.isMultiCurrencyEnabled() ? this.currencies.activeSecondaryCurrencies().map((c) => c.currency_code) : []));
  protected readonly baseCode = this.currencies.baseCurrencyCode;
  /** The sale price in the base currency (converted when the product is priced in another one). */
  private readonly saleInBase = computed(() => {
    const v = this.v();
    const code = v.price_currency.trim();
    if (!code || code === this.baseCode()) return toThousandthsOr(v.sale_price, 0);
    const base = this.currencies.convertToBase(v.sale_price || '0', code);
    return base === null ? null : toThousandthsOr(base, 0);
  });
  /** The decimals of the sale prices: those of the price currency when the product has one. */
  protected readonly saleDecimals = computed<MoneyDecimals>(() => {
    const code = this.v().price_currency.trim();
    return (code && code !== this.baseCode() ? this.currencies.decimalsFor(code) : this.decimals) as MoneyDecimals;
  });
  /** A sale price of this product in the base currency (thousandths); null without a rate. */
  private readonly toBase = (sale: number): number | null => {
    const code = this.v().price_currency.trim();
    if (!code || code === this.baseCode()) return sale;
    const base = this.currencies.convertToBase(moneyToText(sale, this.saleDecimals()), code);
    return base === null ? null : toThousandthsOr(base, 0);
  };
  protected readonly unitHints = computed(() => this.v().units.map((_, i) => unitHint(this.v(), i, this.saleDecimals(), this.toBase)));
  protected readonly editId = this.route.snapshot.paramMap.get('id');
  protected readonly types = PRODUCT_TYPES;
  protected readonly unitPresets = UNIT_PRESETS;
  protected readonly markups = MARKUP_PRESETS;
  protected readonly decimals = this.settings.shopDecimals();
  protected readonly v = signal<ProductFormValue>(emptyForm());
  private initial = JSON.stringify(this.v());
  private loaded: CatalogProduct | null = null;
  protected readonly catalogue = signal<CatalogProduct[]>([]);
  protected readonly categories = signal<ProductCategory[]>([]);
  protected readonly loading = signal(!!this.editId);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly conflict = signal<CatalogProduct | null>(null);
  protected readonly barcodeIssue = signal<BarcodeIssue | null>(null);
  protected readonly similar = signal<SimilarProduct<CatalogProduct>[]>([]);
  protected readonly image = signal<File | null>(null);
  private saved = false;
  private barcodeTimer: ReturnType<typeof setTimeout> | null = null;
  private nameTimer: ReturnType<typeof setTimeout> | null = null;
  private barcodeTicket = 0;
  /** The pharmacy's medicine data, kept beside the product after it is saved. */
  protected readonly pharmacy = computed(() => this.settings.settings().enablePharmacy === true);
  protected readonly medicine = signal<MedicineDetail>(emptyMedicine());
  private medicineInitial = JSON.stringify(this.medicine());
  private readonly medicineFields = viewChild(MedicineFields);

  protected readonly unitNames = computed(() => [...new Set([...UNIT_SUGGESTIONS, ...this.catalogue().map((p) => String(p['unit'] ?? '')).filter(Boolean)])]);
  protected readonly ready = computed(() => {
    const items = readiness(this.v());
    return { items, percent: Math.round((items.filter((i) => i.done).length * 100) / items.length) };
  });
  protected readonly markup = computed(() => {
    const sale = this.saleInBase();
    return sale === null ? null : markupPercent(sale, toThousandthsOr(this.v().purchase_price, 0));
  });
  protected readonly foreignSale = computed(() => {
    const code = this.v().price_currency.trim();
    const sale = this.saleInBase();
    if (!code || code === this.baseCode()) return '';
    return sale === null ? `لا سعر صرف مسجّل لـ${code}` : `يعادل ${moneyToText(sale, this.decimals)} ${this.baseCode()}`;
  });
  protected readonly categoryMarkup = computed(() => categoryMedianMarkup(this.catalogue(), this.v().category, this.editId));
  protected readonly saleHint = computed(() => [
    this.foreignSale(),
    this.markup() !== null ? `هامش الربح على التكلفة ${this.markup()}%` : '',
    this.categoryMarkup() !== null ? `الهامش الوسيط في القسم ${this.categoryMarkup()}%` : '',
  ].filter(Boolean).join(' — '));
  protected readonly extraText = signal('');
  protected readonly extraIssue = signal<BarcodeIssue | null>(null);
  protected readonly components = computed(() => this.catalogue().filter((p) => p.product_type !== 'service' && String(p.id) !== this.editId));
  protected readonly recipeCost = computed(() => {
    const v = this.v();
    const byId = new Map(this.catalogue().map((p) => [String(p.id), p]));
    let total = 0;
    for (const line of v.recipe) {
      const c = byId.get(String(line.component_product ?? ''));
      if (!c) continue;
      const factor = lineUnitFactor(line.unit, String(c['unit'] ?? 'حبة'), (c.units ?? []) as never);
      total += recipeLineCost(toThousandthsOr(c['purchase_price'], 0), line, factor, Number(v.recipe_yield) || 1, toThousandthsOr(line.additional_cost, 0)) ?? 0;
    }
    return total;
  });
  protected readonly canProduce = computed(() => {
    this.auth.currentUser();
    return this.auth.can('products.produce');
  });

  constructor() {
    void this.products.getCatalogue().then((list) => this.catalogue.set(list)).catch(() => undefined);
    void this.products.categories().then((c) => this.categories.set(c)).catch(() => undefined);
    if (this.editId) void this.load(this.editId);
    if (this.editId && this.pharmacy()) void this.loadMedicine(this.editId);
    void this.currencies.loadCurrencies().then(() => this.currencies.loadLatestRates()).catch(() => undefined);
  }

  private async loadMedicine(id: string): Promise<void> {
    const found = await this.pharmacyData.medicineOf(id).catch(() => null);
    if (!found) return;
    this.medicine.set({ ...emptyMedicine(), ...found });
    this.medicineInitial = JSON.stringify(this.medicine());
  }

  /** A drug chosen from the reference catalogue names the product. */
  protected takeDrugName(name: string): void {
    this.v.update((v) => ({ ...v, product_name: name }));
    this.findSimilarSoon();
  }

  private unchanged(): boolean {
    return JSON.stringify(this.v()) === this.initial && JSON.stringify(this.medicine()) === this.medicineInitial;
  }

  private async load(id: string): Promise<void> {
    try {
      const product = await this.products.getProduct(id);
      this.loaded = product;
      const code = String(product['price_currency'] ?? '').trim();
      this.v.set(formOf(product, this.decimals, code ? this.currencies.decimalsFor(code) : this.decimals));
      this.initial = JSON.stringify(this.v());
    } catch {
      this.notices.error(TEXTS.loadFailed);
      this.saved = true;
      void this.router.navigate(['/products']);
    } finally {
      this.loading.set(false);
    }
  }

  protected set<K extends keyof ProductFormValue>(key: K, value: ProductFormValue[K]): void {
    this.v.update((v) => ({ ...v, [key]: value }));
    if (key === 'sale_price' || key === 'purchase_price' || key === 'price_currency') this.v.update((v) => withSuggestedPrices(v, this.decimals, this.saleDecimals()));
    if (key === 'barcode') this.checkBarcodeSoon();
    if (key === 'product_name') {
      this.findSimilarSoon();
      this.medicineFields()?.nameTyped(String(value));
    }
  }

  protected setPrice(key: 'sale_price' | 'purchase_price', text: string): void {
    this.set(key, positivePrice(text));
  }

  protected setType(type: ProductType): void {
    this.v.update((v) => withType(v, type));
  }

  protected applyMarkup(percent: number): void {
    const cost = toThousandthsOr(this.v().purchase_price, 0);
    if (cost <= 0) return;
    const base = moneyToText(saleFromMarkup(cost, percent, this.decimals), this.decimals);
    const code = this.v().price_currency.trim();
    // Priced in another currency: the base price converted into it.
    const price = code && code !== this.baseCode() ? this.currencies.convertFromBase(base, code) : base;
    if (price !== null) this.set('sale_price', price);
  }

  protected addUnit(preset: { name: string; factor: number } | null): void {
    this.v.update((v) => newUnit(v, preset, this.decimals, this.saleDecimals()));
  }

  protected setUnit(i: number, key: 'unit_name' | 'conversion_factor' | 'barcode', value: string): void {
    this.v.update((v) => {
      const units = v.units.map((u, j) => (j === i ? { ...u, [key]: value } : u));
      return key === 'conversion_factor' ? withSuggestedPrices({ ...v, units }, this.decimals, this.saleDecimals()) : { ...v, units };
    });
  }

  protected setUnitPrice(i: number, field: 'sale_price' | 'purchase_price', text: string): void {
    this.v.update((v) => typedUnitPrice(v, i, field, positivePrice(text), this.decimals, this.saleDecimals()));
  }

  protected removeUnit(i: number): void {
    this.v.update((v) => ({ ...v, units: v.units.filter((_, j) => j !== i) }));
  }

  protected addRecipeLine(): void {
    this.v.update((v) => ({ ...v, recipe: [...v.recipe, emptyRecipeLine()] }));
  }

  protected setRecipe(i: number, key: 'component_product' | 'quantity' | 'unit' | 'waste_percentage' | 'additional_cost', value: string): void {
    this.v.update((v) => ({ ...v, recipe: v.recipe.map((r, j) => (j === i ? { ...r, [key]: value } : r)) }));
  }

  protected removeRecipeLine(i: number): void {
    this.v.update((v) => ({ ...v, recipe: v.recipe.filter((_, j) => j !== i) }));
  }

  protected applyRecipeCost(): void {
    this.set('purchase_price', moneyToText(this.recipeCost(), this.decimals));
  }

  protected generate(): void {
    const taken = new Set(this.catalogue().flatMap((p) => ProductService.codesOf(p)));
    for (const u of this.v().units) if (u.barcode.trim()) taken.add(u.barcode.trim());
    const code = generateBarcode((c) => taken.has(c));
    if (code) this.set('barcode', code);
  }

  /** Adds the typed code to the extra barcodes once it is free. */
  protected async addExtra(): Promise<void> {
    const code = this.extraText().trim();
    if (!code) return;
    const issue = await extraBarcodeIssue(code, this.v(), this.editId, this.catalogue(), (c) => this.products.lookupBarcode(c, this.editId), this.decimals);
    this.extraIssue.set(issue);
    if (issue) return;
    this.v.update((v) => ({ ...v, additional_barcodes: [...v.additional_barcodes, code] }));
    this.extraText.set('');
    this.checkBarcodeSoon();
  }

  protected removeExtra(i: number): void {
    this.v.update((v) => ({ ...v, additional_barcodes: v.additional_barcodes.filter((_, j) => j !== i) }));
    this.extraIssue.set(null);
    this.checkBarcodeSoon();
  }

  protected makePrimary(i: number): void {
    this.v.update((v) => withPrimaryBarcode(v, i));
    this.extraIssue.set(null);
    this.checkBarcodeSoon();
  }

  protected pickImage(input: HTMLInputElement): void {
    this.image.set(input.files?.[0] ?? null);
  }

  private checkBarcodeSoon(): void {
    if (this.barcodeTimer) clearTimeout(this.barcodeTimer);
    this.barcodeTimer = setTimeout(() => void this.checkBarcode(), BARCODE_PAUSE_MS);
  }

  /** Checks the codes as they are now; answers that check's own result even when a newer one is shown. */
  private async checkBarcode() {
    const ticket = ++this.barcodeTicket;
    const issue = await conflictFor(this.v(), this.editId, this.catalogue(), (code) => this.products.lookupBarcode(code, this.editId), this.decimals);
    if (ticket === this.barcodeTicket) this.barcodeIssue.set(issue);
    return issue;
  }

  private findSimilarSoon(): void {
    if (this.nameTimer) clearTimeout(this.nameTimer);
    this.nameTimer = setTimeout(() => {
      const found = this.products.findSimilar(this.catalogue(), this.v().product_name, this.editId);
      this.similar.set(found);
      // No category chosen: the one most of the similar products have.
      if (this.v().category === '' && found.length) {
        const counts = new Map<string, number>();
        for (const f of found) if (f.product.category) counts.set(String(f.product.category), (counts.get(String(f.product.category)) ?? 0) + 1);
        const best = [...counts].sort((a, b) => b[1] - a[1])[0];
        if (best) this.suggestedCategory.set(best[0]);
      }
    }, NAME_PAUSE_MS);
  }
  protected readonly suggestedCategory = signal<string | null>(null);
  protected readonly exactMatch = computed(() => this.similar().find((s) => s.exact) ?? null);
  protected categoryName(id: string | null): string {
    return this.categories().find((c) => String(c.id) === id)?.name ?? '';
  }

  canLeave(): boolean | Promise<boolean> {
    if (this.saved || this.unchanged()) return true;
    return this.confirm.ask({ title: 'مغادرة النموذج', message: TEXTS.leave, confirmLabel: 'مغادرة', cancelLabel: 'البقاء' }).then((a) => a.choice === 'confirm');
  }

  @HostListener('window:beforeunload', ['$event'])
  protected beforeUnload(event: BeforeUnloadEvent): void {
    if (!this.saved && !this.unchanged()) event.preventDefault();
  }

  @HostListener('document:keydown', ['$event'])
  protected keys(event: KeyboardEvent): void {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 's') {
      event.preventDefault();
      void this.save();
    }
  }

  private async refuse(text: string): Promise<void> {
    this.error.set(text);
    await this.confirm.ask({ title: 'لا يمكن الحفظ', message: text, type: 'error', hideCancel: true, confirmLabel: 'حسناً' });
  }

  async save(another = false): Promise<void> {
    if (this.busy() || this.loading()) return;
    this.busy.set(true);
    try {
      // Its own answer: the shown one may still be an older code's while a later check is on its way.
      const issue = await this.checkBarcode();
      if (issue?.blocks) return await this.refuse(issue.unit ? TEXTS.unitBarcodeConflict : TEXTS.barcodeConflict);
      const problem = checkProductForm(this.v());
      if (problem) return await this.refuse(problem);
      const below = belowCostQuestion(this.v(), this.saleInBase(), this.toBase);
      if (below) {
        const answer = await this.confirm.ask({ title: below, message: 'سعر البيع أقل من التكلفة — بيعٌ بخسارة', type: 'warning', confirmLabel: 'حفظ كما هي', cancelLabel: 'تصحيح السعر' });
        if (answer.choice !== 'confirm') return;
      }
      this.error.set(null);
      await this.write(another);
    } finally {
      this.busy.set(false);
    }
  }

  private async write(another: boolean): Promise<void> {
    const v = this.v();
    const name = v.product_name.trim();
    const code = v.price_currency.trim();
    const payload = productPayload(v, !!this.editId, this.decimals, code ? this.currencies.decimalsFor(code) : this.decimals);
    try {
      let product: CatalogProduct;
      if (this.editId) {
        const before = this.conflict() ?? this.loaded ?? {};
        product = await this.products.updateProduct(this.editId, payload, before);
        this.conflict.set(null);
      } else {
        product = await this.products.createProduct({ ...payload, id: crypto.randomUUID() }, this.image());
      }
      const left = await this.afterSave(product, v);
      this.notices.success(this.editId ? `تم حفظ تعديلات الصنف "${name}" بنجاح` : `تم إضافة الصنف الجديد "${name}" بنجاح`);
      for (const text of left) this.notices.warning(text);
      this.saved = true;
      if (another && !this.editId) {
        const next = { ...emptyForm(), category: v.category, product_type: v.product_type, unit: v.unit };
        this.v.set(withType(next, v.product_type));
        this.initial = JSON.stringify(this.v());
        this.medicine.set(emptyMedicine());
        this.medicineInitial = JSON.stringify(this.medicine());
        this.saved = false;
        this.image.set(null);
        return;
      }
      void this.router.navigate(['/products']);
    } catch (e) {
      const body = errorBody(e);
      if (body['code'] === 'STALE_VERSION' && body['current'] && typeof body['current'] === 'object') {
        this.conflict.set(body['current'] as CatalogProduct);
        this.error.set(TEXTS.conflict);
        return;
      }
      this.error.set(serverMessage(e, ['additional_barcodes', 'barcode', 'units_data', 'product_name'], this.editId ? TEXTS.editFailed : TEXTS.createFailed));
    }
  }

  /**
   * The steps after a save, in order: the image, the medicine data, the
   * opening stock, the production order. A product still queued on the device has no server id
   * yet, so the steps that name it are not sent: the answer lists what was
   * not recorded, to post once the product has synced.
   */
  private async afterSave(product: CatalogProduct, v: ProductFormValue): Promise<string[]> {
    const left: string[] = [];
    const id = String(product.id ?? '');
    const local = product['is_offline'] === true || id.startsWith('offline-') || !/^\d+$/.test(id);
    const image = this.image();
    if (image && this.editId) {
      if (!this.reach.isOnline() || local) left.push('تعذّر حفظ صورة الصنف دون اتصال.');
      else {
        const form = new FormData();
        form.append('image', image, image.name);
        await firstValueFrom(this.http.post(this.products.url(`products/${id}/image/`), form)).catch(() => left.push('حُفظ الصنف — والصورة لم تُحفظ'));
      }
    }
    // The medicine data names the product too: never sent under a device id.
    const medicine = this.medicine();
    if (this.pharmacy() && medicine.scientific_name.trim()) {
      if (local) left.push(MEDICINE_NOT_SAVED);
      else await this.pharmacyData.saveMedicine(id, { ...medicine, scientific_name: medicine.scientific_name.trim() }).catch(() => left.push(MEDICINE_NOT_SAVED));
    }
    const opening = Number(v.opening_quantity);
    if (!this.editId && v.track_stock && opening > 0 && this.settings.settings().enableInventory !== false) {
      if (local) left.push(`لم يُسجَّل الرصيد الافتتاحي (${opening}): الصنف بانتظار المزامنة. سجّله من شاشة المخزون بعد مزامنته.`);
      else {
        await firstValueFrom(this.http.post(this.products.url('inventory/opening-stock/'), {
          lines: [{ product: product.id, quantity: opening, unit_cost: payloadPrice(v.purchase_price, this.decimals) }], note: 'رصيد افتتاحي من نموذج الصنف',
        })).catch((e) => left.push(serverMessage(e, ['lines'], 'لم يُسجَّل الرصيد الافتتاحي')));
      }
    }
    const produce = Number(v.produce_quantity);
    if (v.product_type === 'manufactured' && v.track_stock && produce > 0 && this.canProduce()) {
      if (local) left.push(`لم يُرسَل أمر الإنتاج (${produce}): الصنف بانتظار المزامنة. أرسله من تبويب التصنيع بعد مزامنته.`);
      else {
        await firstValueFrom(this.http.post(this.products.url(`products/${id}/produce/`), { quantity: produce, note: '' }))
          .catch((e) => left.push(serverMessage(e, ['quantity'], 'فشل تسجيل عملية الإنتاج. تأكد من توفر كميات كافية من المواد الخام في المخزون.')));
      }
    }
    return left;
  }
}

function payloadPrice(text: string, decimals: 0 | 2 | 3): string {
  return moneyToText(toThousandthsOr(text, 0), decimals);
}
