import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { HttpClient } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { MoneyDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitFormField, KitMoneyInput, KitQuantityInput } from '../../shared';
import { CatalogProduct, isVariantParent } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillClients } from '../../domain/clients/till-clients';
import { FREE_RETURN_REASON, RETURN_REASONS, RefundMethod, defaultRefundFund, buildReturnDocument, lineTotal, returnBlocker, returnTotal, shownSerial } from '../../domain/returns/return-document';
import { FormLine, UnitChoice, clampQuantity, freeLine, lineFromSale, withUnit } from './return-form-lines';
import { ReturnSave, ReturnSaveError } from './return-save';
import { SaleQuickView } from '../sale-quick-view/sale-quick-view';
import { ReturnLoadError, SaleForReturn, SaleLineForReturn, SaleReturnService } from './sale-return.service';
import { HistoryRecord, ProductHistory, applyRecordPrice, historyPrice, linkLine, priceSpread, readHistory, repriceFromHistory, unlinkLine } from './return-history';
import { DocumentPrinter } from '../../printing/pdf/document-printer';

type Doc = Record<string, unknown>;

const METHOD_LABELS: Record<RefundMethod, string> = { cash: 'نقداً', bank: 'بنكي', credit: 'على حساب الزبون' };

/** The return form: against a sale (its lines and what is left of each), as a free return, or editing a saved return. */
@Component({
  selector: 'app-sale-return-form',
  imports: [MoneyTextPipe, KitFormField, KitMoneyInput, KitQuantityInput, SaleQuickView],
  templateUrl: './sale-return-form.component.html',
  styleUrl: './returns.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SaleReturnFormComponent {
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private readonly http = inject(HttpClient);
  private readonly returns = inject(SaleReturnService);
  private readonly saving = inject(ReturnSave);
  private readonly notices = inject(NoticeService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly catalog = inject(PosCatalogService);
  protected readonly payments = inject(PosPaymentService);
  protected readonly clients = inject(TillClients);

  protected readonly String = String;
  protected readonly reasons = RETURN_REASONS;
  protected readonly methodLabels = METHOD_LABELS;
  protected readonly editId = this.route.snapshot.paramMap.get('id');
  protected readonly loading = signal(true);
  protected readonly loadError = signal<string | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly sale = signal<SaleForReturn | null>(null);
  protected readonly lines = signal<FormLine[]>([]);
  protected readonly client = signal<string | null>(null);
  protected readonly refundMethod = signal<RefundMethod>('cash');
  protected readonly fund = signal<string | null>(null);
  protected readonly reason = signal<string>('');
  protected readonly note = signal('');
  protected readonly saleQuery = signal('');
  protected readonly saleResults = signal<Doc[]>([]);
  protected readonly productQuery = signal('');
  protected readonly busy = this.saving.busy;
  protected readonly preview = signal(false);
  private readonly printer = inject(DocumentPrinter);
  /** The side panel: the client's invoices, or the active line's history. */
  protected readonly panel = signal<'invoices' | 'history'>('invoices');
  protected readonly panelOpen = signal(typeof window !== 'undefined' && window.innerWidth >= 1024);
  protected readonly invoiceQuery = signal('');
  protected readonly invoices = signal<Doc[]>([]);
  protected readonly invoicesMore = signal(false);
  private invoicePage = 1;
  private invoiceTimer: ReturnType<typeof setTimeout> | null = null;
  protected readonly history = signal<Map<string, ProductHistory>>(new Map());
  protected readonly historyError = signal<string | null>(null);
  protected readonly activeKey = signal<string | null>(null);
  protected readonly activeLine = computed(() => this.lines().find((l) => l.key === this.activeKey()) ?? null);
  protected readonly activeHistory = computed(() => {
    const l = this.activeLine();
    return l?.product ? this.history().get(l.product) ?? null : null;
  });
  /** Lines the client's earlier prices would change, after a client change. */
  protected readonly repriceOffer = signal(0);
  protected readonly printing = signal(false);
  private before: Doc | null = null;

  protected readonly free = computed(() => this.sale() === null);
  protected readonly decimals = computed<MoneyDecimals>(() => this.sale()?.decimals ?? this.settings.shopDecimals());
  protected readonly total = computed(() => returnTotal(this.lines(), this.decimals()));
  protected readonly methods = computed<RefundMethod[]>(() => (this.client() ? ['cash', 'bank', 'credit'] : ['cash', 'bank']));
  protected readonly funds = computed(() => {
    const method = this.refundMethod();
    if (method === 'credit') return [];
    return method === 'bank' ? this.payments.bankFunds() : this.payments.cashFunds();
  });
  protected readonly productResults = computed(() => {
    const q = this.productQuery().trim();
    return q ? this.catalog.search(q, 8).filter((p) => !isVariantParent(p)) : [];
  });
  protected readonly mayDropSale = computed(() => this.auth.can('sales.return_without_invoice'));

  constructor() {
    void this.open();
  }

  private async open(): Promise<void> {
    const q = this.route.snapshot.queryParamMap;
    await Promise.all([this.payments.load(), this.clients.load(), this.catalog.loadCatalog().catch(() => undefined)]);
    try {
      if (this.editId) await this.openReturn(this.editId);
      else if (q.get('sale')) await this.openSale(q.get('sale')!);
      else {
        this.client.set(q.get('client'));
        this.refundMethod.set(this.client() ? 'credit' : 'cash');
        this.reason.set(FREE_RETURN_REASON);
        void this.loadInvoices();
      }
      this.pickDefaultFund();
    } catch (error) {
      this.loadError.set(error instanceof ReturnLoadError ? error.message : 'تعذّر تحميل بيانات الفاتورة');
    } finally {
      this.loading.set(false);
    }
  }

  private async openSale(id: string, own: Map<string, number> = new Map()): Promise<void> {
    const sale = await this.returns.loadSale(id);
    this.sale.set(sale);
    const products = this.catalog.productsById();
    const lines = sale.lines.map((l) => lineFromSale(l, sale.decimals, products.get(l.product ?? '') ?? null, own.get(l.id ?? '') ?? 0));
    const open = lines.filter((l) => (l.available ?? 0) > 0);
    if (lines.length === 1 && open.length === 1) lines[0] = { ...lines[0], quantity: Math.min(1, lines[0].available ?? 0) };
    this.lines.set(lines);
    this.client.set(sale.client);
    this.refundMethod.set(sale.client ? 'credit' : 'cash');
  }

  private async openReturn(id: string): Promise<void> {
    const doc = await this.returns.loadReturn(id);
    this.before = doc;
    const items = (Array.isArray(doc['items']) ? doc['items'] : []) as Doc[];
    const own = new Map<string, number>();
    for (const i of items) if (i['sale_item']) own.set(String(i['sale_item']), (own.get(String(i['sale_item'])) ?? 0) + Number(i['quantity'] ?? 0) * (Number(i['conversion_factor']) > 0 ? Number(i['conversion_factor']) : 1));
    const saleId = doc['sale'] ?? doc['sale_client_uuid'];
    if (saleId !== null && saleId !== undefined && saleId !== '') {
      try {
        await this.openSale(String(saleId), own);
      } catch {
        throw new ReturnLoadError('تعذّر تحميل الفاتورة الأصلية للمرتجع');
      }
      const d = this.decimals();
      this.lines.update((lines) => lines.map((l) => {
        const item = items.find((i) => l.saleItem !== null && String(i['sale_item']) === l.saleItem);
        if (!item) return l;
        const unit = l.units.find((u) => Math.abs(u.factor - Number(item['conversion_factor'] ?? 1)) < 0.001) ?? l.units[0];
        const moved = withUnit(l, unit, d, null);
        return { ...moved, quantity: clampQuantity(moved, Number(item['quantity'] ?? 0)), price: toThousandthsOr(item['price']), discount: toThousandthsOr(item['discount']), priceEdited: true };
      }));
    } else {
      const products = this.catalog.productsById();
      this.lines.set(items.map((i) => {
        const product = products.get(String(i['product'] ?? ''));
        const base = product ? freeLine(product, this.decimals()) : freeLine({ id: String(i['product'] ?? ''), product_name: String(i['product_name'] ?? '') }, this.decimals());
        return { ...base, productName: String(i['product_name'] ?? base.productName), quantity: Number(i['quantity'] ?? 0), unit: (i['product_unit'] as string) ?? null,
          unitName: (i['unit_name'] as string) ?? base.unitName, factor: Number(i['conversion_factor']) > 0 ? Number(i['conversion_factor']) : 1,
          price: toThousandthsOr(i['price']), discount: toThousandthsOr(i['discount']), priceEdited: true, source: 'تعديل يدوي' };
      }));
    }
    this.client.set(doc['client'] === null || doc['client'] === undefined ? null : String(doc['client']));
    this.refundMethod.set((['cash', 'bank', 'credit'].includes(String(doc['refund_method'])) ? doc['refund_method'] : 'cash') as RefundMethod);
    this.fund.set(doc['fund'] === null || doc['fund'] === undefined ? null : String(doc['fund']));
    this.reason.set(String(doc['reason'] ?? ''));
    this.note.set(String(doc['note'] ?? ''));
    if (this.free()) {
      void this.loadInvoices();
      void this.loadHistory(this.lines().map((l) => l.product).filter((p): p is string => !!p));
    }
  }

  /** The default fund of the refund method's kind, else its first. */
  private pickDefaultFund(): void {
    if (this.refundMethod() !== 'credit' && this.funds().some((f) => String(f.id) === this.fund())) return;
    this.fund.set(defaultRefundFund(this.funds(), this.refundMethod()));
  }

  protected setMethod(method: string): void {
    this.refundMethod.set(method as RefundMethod);
    this.pickDefaultFund();
  }

  /** Another client for a free return: links to the last client's invoices go, and that client's invoices and prices come. */
  protected async setClient(id: string): Promise<void> {
    this.client.set(id || null);
    if (!id && this.refundMethod() === 'credit') this.setMethod('cash');
    if (this.lines().some((l) => l.saleItem !== null)) {
      this.lines.update((lines) => lines.map((l) => (l.saleItem !== null ? unlinkLine(l) : l)));
      this.notices.info('تم فكّ ربط الأسطر بفواتير الزبون السابق');
    }
    this.repriceOffer.set(0);
    this.history.set(new Map());
    void this.loadInvoices();
    await this.loadHistory(this.lines().map((l) => l.product).filter((p): p is string => !!p));
    this.repriceOffer.set(repriceFromHistory(this.lines(), this.history(), this.decimals()).changed);
  }

  protected applyClientPrices(): void {
    this.lines.set(repriceFromHistory(this.lines(), this.history(), this.decimals()).lines);
    this.repriceOffer.set(0);
    this.notices.success('تمّ تحديث أسعار الأصناف حسب آخر بيع لهذا الزبون');
  }

  // ---- the client's invoices and the products' history ----

  protected searchInvoices(text: string): void {
    this.invoiceQuery.set(text);
    if (this.invoiceTimer) clearTimeout(this.invoiceTimer);
    this.invoiceTimer = setTimeout(() => void this.loadInvoices(), 250);
  }

  protected async loadInvoices(more = false): Promise<void> {
    const client = this.client();
    if (!client) return this.invoices.set([]);
    this.invoicePage = more ? this.invoicePage + 1 : 1;
    const query = this.invoiceQuery();
    try {
      const page = await this.returns.clientInvoices(client, query, this.invoicePage);
      if (this.client() !== client || this.invoiceQuery() !== query) return;
      this.invoices.set(more ? [...this.invoices(), ...page.rows] : page.rows);
      this.invoicesMore.set(page.more);
    } catch {
      if (!more) this.invoices.set([]);
    }
  }

  private async loadHistory(products: readonly string[]): Promise<void> {
    const client = this.client();
    const wanted = [...new Set(products)].filter((p) => !this.history().has(p));
    if (!client || !wanted.length) return;
    try {
      const read = readHistory(await this.returns.productHistory(client, wanted));
      if (this.client() !== client) return;
      this.history.set(new Map([...this.history(), ...read]));
      this.historyError.set(null);
    } catch {
      this.historyError.set('تعذّر تحميل سجلّ الصنف للزبون.');
    }
  }

  protected invoiceItems(inv: Doc): Doc[] {
    return (Array.isArray(inv['items']) ? inv['items'] : []) as Doc[];
  }

  /** A line from a listed invoice: +1 when already on the form, else linked at its refundable price. */
  protected addFromInvoice(inv: Doc, item: Doc): void {
    const serial = String(inv['serial'] ?? inv['local_receipt_number'] ?? '') || 'الفاتورة';
    if (Number(item['remaining_quantity'] ?? 0) <= 0) return void this.notices.warning('هذا الصنف مُرتجع بالكامل في الفاتورة');
    // A sale still in the outbox has no line ids to link to: its return starts from the sale itself.
    if (item['id'] === null || item['id'] === undefined) return void this.notices.warning(`الفاتورة ${serial} لم تُرفع بعد — سجّل مرتجعها من الفاتورة نفسها`);
    const existing = this.lines().find((l) => l.saleItem === String(item['id']));
    if (existing) return this.update(existing.key, (l) => ({ ...l, quantity: clampQuantity(l, l.quantity + 1) }));
    const sold: SaleLineForReturn = {
      id: String(item['id']), product: String(item['product'] ?? ''), quantity: Number(item['quantity'] ?? 0), factor: Number(item['conversion_factor']) > 0 ? Number(item['conversion_factor']) : 1,
      refundable: toThousandthsOr(item['refundable_unit_price'] ?? item['price']), returned: Number(item['returned_quantity'] ?? 0),
      productName: String(item['product_name'] ?? ''), unit: item['product_unit'] === null || item['product_unit'] === undefined ? null : String(item['product_unit']),
      unitName: item['unit_name'] ? String(item['unit_name']) : null, price: Number(item['price'] ?? 0),
    };
    const line = lineFromSale(sold, this.decimals(), this.catalog.productsById().get(sold.product ?? '') ?? null);
    this.lines.update((lines) => [...lines, { ...line, quantity: Math.min(1, line.available ?? 1), source: `مربوط بـ ${serial}` }]);
    this.activeKey.set(line.key);
    this.notices.success(`أُضيف «${sold.productName}» من ${serial}`);
  }

  protected async link(r: HistoryRecord): Promise<void> {
    const key = this.activeKey();
    if (!key) return;
    // The sale's own reading of the line is exact; the history's is rounded in the sale's unit.
    const exact = await this.returns.loadSale(r.saleId).then((sale) => sale.lines.find((l) => l.id === r.saleItemId) ?? null).catch(() => null);
    const out = linkLine(this.lines(), key, r, this.decimals(), exact);
    if ('error' in out) return void (out.error && this.notices.warning(out.error));
    this.lines.set(out.lines);
    this.notices.success(out.notice);
  }

  protected unlink(key: string): void {
    this.update(key, unlinkLine);
  }

  protected applyPrice(r: HistoryRecord): void {
    const key = this.activeKey();
    const line = this.activeLine();
    if (!key || !line) return;
    const next = applyRecordPrice(line, r, this.decimals());
    this.update(key, () => next);
    this.notices.success(`تمّ تطبيق السعر ${moneyToText(next.price, this.decimals())}`);
  }

  protected spread(h: ProductHistory | null): string | null {
    const s = h ? priceSpread(h) : null;
    return s ? `من ${s.min.toFixed(2)} إلى ${s.max.toFixed(2)} للوحدة الأساسية` : null;
  }

  /** Prints the saved return with the client's balance. */
  protected async print(): Promise<void> {
    if (!this.editId || this.printing()) return;
    this.printing.set(true);
    try {
      const doc = await this.returns.returnForPrint(this.editId);
      // The printed number: the return's serial under whichever name the server gave it.
      if (!(await this.printer.printSaleReturn({ ...doc, serial: shownSerial(doc) }))) this.notices.error('تعذّرت طباعة المرتجع');
    } catch {
      this.notices.error('تعذّرت طباعة المرتجع');
    } finally {
      this.printing.set(false);
    }
  }

  /** A typed quantity past the line's limit is cut to it, and the field shows the quantity that will be sent. */
  protected setQuantity(key: string, value: number | null, field: KitQuantityInput): void {
    const line = this.lines().find((l) => l.key === key);
    if (!line) return;
    const quantity = clampQuantity(line, (value ?? 0) / 1000);
    this.update(key, (l) => ({ ...l, quantity }));
    if (Math.round(quantity * 1000) !== (value ?? 0)) field.revertTo(Math.round(quantity * 1000));
  }

  protected setPrice(key: string, value: number | null): void {
    this.update(key, (l) => ({ ...l, price: value ?? 0, priceEdited: true, source: 'تعديل يدوي' }));
  }

  protected setDiscount(key: string, value: number | null): void {
    this.update(key, (l) => ({ ...l, discount: Math.max(0, value ?? 0) }));
  }

  protected setUnit(key: string, unitKey: string): void {
    this.update(key, (l) => {
      const unit: UnitChoice | undefined = l.units.find((u) => u.key === unitKey);
      return unit ? withUnit(l, unit, this.decimals(), this.catalog.productsById().get(l.product ?? '') ?? null) : l;
    });
  }

  protected removeLine(key: string): void {
    this.lines.update((lines) => lines.filter((l) => l.key !== key));
  }

  protected returnAll(): void {
    this.lines.update((lines) => lines.map((l) => (l.available !== null ? { ...l, quantity: l.available } : l)));
  }

  private update(key: string, fn: (l: FormLine) => FormLine): void {
    this.error.set(null);
    this.lines.update((lines) => lines.map((l) => (l.key === key ? fn(l) : l)));
  }

  protected lineTotal(l: FormLine): string {
    return moneyToText(lineTotal(l, this.decimals()), this.decimals());
  }

  protected unitKeyOf(l: FormLine): string {
    return l.units.find((u) => Math.abs(u.factor - l.factor) < 0.001)?.key ?? '';
  }

  // ---- choosing a sale, adding products ----

  protected async searchSales(text: string): Promise<void> {
    this.saleQuery.set(text);
    if (!text.trim()) return this.saleResults.set([]);
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'audit/operations/'), {
        params: { type: 'sale', status: 'active', date_range: 'all', search: text.trim(), page_size: 15 },
      }));
      if (this.saleQuery() === text) this.saleResults.set(listOf<Doc>(reply).filter((r) => (r['type'] ?? 'sale') === 'sale' && r['is_cancelled'] !== true));
    } catch {
      this.error.set('تعذّر البحث في سجل الفواتير — تحقّق من الكاش المحلّي');
    }
  }

  protected async chooseSale(row: Doc): Promise<void> {
    const id = String(row['document_id'] ?? row['id'] ?? '');
    this.loading.set(true);
    try {
      await this.openSale(id);
      this.saleResults.set([]);
      this.pickDefaultFund();
    } catch (error) {
      this.error.set(error instanceof ReturnLoadError ? error.message : 'تعذّر تحميل الفاتورة');
    } finally {
      this.loading.set(false);
    }
  }

  /** Turns the form into a free return for the same client. */
  protected dropSale(): void {
    this.sale.set(null);
    this.lines.set([]);
    this.reason.set(FREE_RETURN_REASON);
  }

  protected addProductByText(text: string): void {
    const code = text.trim();
    if (!code) return;
    const hit = this.catalog.findByCode(code);
    const product = hit?.product ?? (this.productResults().length === 1 ? this.productResults()[0] : null);
    if (!product) return void this.error.set(`لا صنف بـ«${code}»`);
    this.addProduct(product);
  }

  protected addProduct(product: CatalogProduct): void {
    if (isVariantParent(product)) return void this.error.set(`اختر المقاس أو اللون من «${product.product_name}» — لا يُرتجَع الأب`);
    this.productQuery.set('');
    const existing = this.lines().find((l) => l.saleItem === null && l.product === String(product.id) && l.factor === 1);
    if (existing) return this.update(existing.key, (l) => ({ ...l, quantity: l.quantity + 1 }));
    const line = freeLine(product, this.decimals());
    this.lines.update((lines) => [...lines, line]);
    this.activeKey.set(line.key);
    // The client's own last price for it, once its history is known.
    void this.loadHistory([line.product!]).then(() => {
      const h = historyPrice(this.history().get(line.product!), line.factor, this.decimals());
      if (h) this.update(line.key, (l) => (l.priceEdited ? l : { ...l, price: h.price, source: h.source }));
    });
  }

  // ---- saving ----

  protected async save(): Promise<void> {
    if (this.busy()) return;
    this.error.set(null);
    const sale = this.sale();
    const blocker = returnBlocker(this.lines(), {
      free: sale === null, mayReturnUnlinked: this.auth.can('sales.return_without_invoice'), refundMethod: this.refundMethod(), fund: this.fund(),
    });
    if (blocker) return void this.error.set(blocker);
    const payload = buildReturnDocument({
      sale: sale?.serverId ?? null, saleClientUuid: sale && sale.id === null ? sale.clientUuid : null, client: this.client(),
      refundMethod: this.refundMethod(), fund: this.fund(), reason: this.reason(), note: this.note(),
    }, this.lines(), this.decimals());
    const editing = !!this.editId;
    try {
      const saved = await this.saving.save({
        payload, action: editing ? 'تعديل المرتجع' : 'الإرجاع', fundName: this.funds().find((f) => String(f.id) === this.fund())?.name ?? null,
        edit: editing ? { id: this.editId!, before: this.before ?? {} } : undefined, fallbackError: editing ? 'تعذّر تعديل المرتجع' : 'تعذّر تسجيل المرتجع',
      });
      if (!saved) return;
      const serial = shownSerial(saved);
      const amount = moneyToText(toThousandthsOr(saved['total_amount'], this.total()), this.decimals());
      this.notices.success(editing ? `تم تعديل المرتجع ${serial} — ${amount}` : `تم تسجيل المرتجع ${serial} — ${amount}`);
      const back = this.route.snapshot.queryParamMap.get('returnTo');
      if (back) void this.router.navigateByUrl(back);
      else void this.router.navigate(['/operations'], { queryParams: { search: serial } });
    } catch (error) {
      this.error.set(error instanceof ReturnSaveError ? error.message : editing ? 'تعذّر تعديل المرتجع' : 'تعذّر تسجيل المرتجع');
    }
  }

  protected clientName(id: string | null): string {
    if (!id) return 'زبون نقدي';
    return this.clients.clients().find((c) => String(c.id) === id)?.name ?? this.sale()?.clientName ?? id;
  }
}
