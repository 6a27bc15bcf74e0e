import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { KitMoneyInput, KitQuantityInput } from '../../shared';
import { ClearingFieldsComponent } from '../../domain/payment/clearing-fields.component';
import { ClearingValue, EMPTY_CLEARING } from '../../domain/payment/clearing-fields';
import { ClearingTargetsService } from '../../domain/payment/clearing-targets.service';
import { SurplusVoucherPoster } from '../till/surplus-vouchers';
import { EditPaymentMethod, EditPaymentRow, EditSurplusVoucher, newRow, rowsNet, rowsOfSale, singleSurplus, splitSurplus } from './edit-payments';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { correctedNow } from '../../domain/sales/sale.service';
import { SaleReturnService } from '../returns/sale-return.service';
import { TillClients } from '../../domain/clients/till-clients';
import { FundService } from '../../domain/funds/fund.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { ReturnLoadError } from '../returns/sale-return.service';
import { CatalogProduct, ProductUnit } from '../../domain/catalog/catalog-product';
import {
  EditLine, EditUnitChoice, SpecialPrices, addProductLine, buildEditPayload, changeLineUnit, clientMoveTexts, editLineTotal, editTotals, linesOf, localText, saleEditBlocker, unitChoices, zonedInstant,
} from './sale-edit-model';

type Doc = Record<string, unknown>;

export const SALE_EDIT_TEXTS = {
  stale: 'تعدّلت هذه الفاتورة من جهازٍ آخر بعد فتحها — أعد تحميل الفاتورة لمراجعة آخر نسخة قبل الحفظ.',
  onlineOnly: 'تعديل الفاتورة يتطلب اتصالاً بالخادم حسب سياسة المحل.',
  failed: 'فشل حفظ التعديلات على الفاتورة. تأكد من صحة البيانات.',
  loadFailed: 'تعذر تحميل بيانات الفاتورة المراد تعديلها.',
} as const;

/** The title and text of a refused edit. */
export function editErrorText(error: unknown): { title: string; message: string } {
  const e = error as { status?: number; error?: Doc; code?: string; message?: string };
  const body = (e?.error && typeof e.error === 'object' ? e.error : {}) as Doc;
  const server = typeof body['error'] === 'string' ? body['error'] : typeof body['detail'] === 'string' ? body['detail'] : null;
  if (e?.status === 409 && (body['code'] === 'STALE_VERSION' || (server ?? '').includes('تعديل'))) return { title: 'تعارض في النسخة', message: server ?? SALE_EDIT_TEXTS.stale };
  const code = String(body['code'] ?? e?.code ?? '');
  if (code === 'OFFLINE_POLICY_ONLINE_ONLY' || code === 'OFFLINE_ONLINE_ONLY' || code === 'ONLINE_ONLY_POLICY') return { title: 'يتطلب اتصالاً بالخادم', message: server ?? SALE_EDIT_TEXTS.onlineOnly };
  return { title: 'تعذّر حفظ التعديلات', message: server ?? SALE_EDIT_TEXTS.failed };
}

const PAYMENT_TYPES = [['cash', 'نقدي'], ['card', 'بطاقة'], ['bank_transfer', 'تحويل بنكي'], ['credit', 'آجل (ذمة)'], ['mixed', 'دفع متعدد'], ['clearing', 'مقاصة مع مورد']] as const;
const ROW_METHODS: readonly (readonly [EditPaymentMethod, string])[] = [['cash', 'نقدي'], ['card', 'بطاقة'], ['bank_transfer', 'تحويل بنكي'], ['credit', 'آجل'], ['clearing', 'مقاصة']];

/** Editing a saved sale: its lines, client, payment, discount, rounding, notes and date, sent as one replacement. */
@Component({
  selector: 'app-sale-edit',
  imports: [MoneyTextPipe, KitMoneyInput, KitQuantityInput, ClearingFieldsComponent],
  templateUrl: './sale-edit.component.html',
  styleUrl: '../returns/returns.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SaleEditComponent {
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private readonly catalog = inject(PosCatalogService);
  private readonly fundService = inject(FundService);
  private readonly writes = inject(OfflineWriteService);
  private readonly reach = inject(ReachabilityService);
  protected readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly returns = inject(SaleReturnService);
  protected readonly clients = inject(TillClients);
  protected readonly payments = inject(PosPaymentService);
  protected readonly types = PAYMENT_TYPES;
  protected readonly rowMethods = ROW_METHODS;
  protected readonly clearingTargets = inject(ClearingTargetsService);
  private readonly surplus = inject(SurplusVoucherPoster);
  /** A mixed payment's rows. */
  protected readonly rows = signal<EditPaymentRow[]>([]);
  /** A single payment's amount as typed (null: the net total). */
  protected readonly paid = signal<Thousandths | null>(null);
  protected readonly surplusToAccount = signal(false);
  protected readonly clearing = signal<ClearingValue>(EMPTY_CLEARING);
  protected readonly rowsSurplus = computed(() => rowsNet(this.rows()) - this.totals().net);
  protected readonly String = String;
  protected readonly id = this.route.snapshot.paramMap.get('id');
  protected readonly loading = signal(true);
  protected readonly loadError = signal<string | null>(null);
  protected readonly error = signal<{ title: string; message: string } | null>(null);
  protected readonly saving = signal(false);
  protected readonly sale = signal<Doc | null>(null);
  protected readonly lines = signal<EditLine[]>([]);
  protected readonly client = signal<string | null>(null);
  protected readonly paymentType = signal('cash');
  protected readonly fund = signal<string | null>(null);
  protected readonly discount = signal<Thousandths>(0);
  protected readonly rounding = signal<Thousandths>(0);
  protected readonly note = signal('');
  protected readonly internalNote = signal('');
  protected readonly reason = signal('');
  protected readonly date = signal('');
  private loadedDate = '';
  /** The name typed for a bank account made on the spot. */
  protected readonly newBankName = signal('');
  protected readonly creatingBank = signal(false);
  /** The chosen client's special prices (none for the cash client or while they load). */
  private readonly special = signal<SpecialPrices | null>(null);
  /** The product search's text and its first sellable hits. */
  protected readonly query = signal('');
  protected readonly hits = computed(() => {
    const q = this.query().trim();
    return q ? this.catalog.search(q, 8) : [];
  });

  /** Where the sale moves when another client is chosen, and what that does. */
  protected readonly move = computed(() => {
    const sale = this.sale();
    if (!sale) return null;
    const from = { id: sale['client'] === null || sale['client'] === undefined ? null : String(sale['client']), name: String(sale['client_name'] ?? '') };
    const to = this.client();
    return clientMoveTexts(from, { id: to, name: to ? this.clients.clients().find((c) => String(c.id) === to)?.name ?? null : null }, this.paymentType());
  });

  protected readonly zone = computed(() => this.settings.regionalSettings().timezone || 'UTC');
  protected readonly decimals = computed(() => (this.sale() ? this.returns.decimalsOf(this.sale()!) : this.settings.shopDecimals()));
  protected readonly totals = computed(() => editTotals(this.lines(), this.discount(), this.rounding(), this.decimals()));
  protected readonly difference = computed(() => this.totals().net - toThousandthsOr(this.sale()?.['amount']));

  constructor() {
    void this.load();
    effect(() => {
      const id = this.client();
      this.special.set(null);
      if (!id) return;
      const known = untracked(() => this.clients.clients().find((c) => String(c.id) === id));
      void this.clients.priceBook(known ?? { id, name: '' }).then((book) => {
        if (book !== 'stale' && book && book.clientId === this.client()) this.special.set(book.book);
      });
    });
  }

  protected lineTotal(l: EditLine): string {
    return moneyToText(editLineTotal(l, this.decimals()), this.decimals());
  }

  private async load(): Promise<void> {
    if (!this.id) {
      this.notices.error('معرّف غير صحيح', 'لم يتم العثور على معرّف الفاتورة');
      return void this.router.navigate(['/reports/daily-sales']);
    }
    void this.clients.load();
    void this.payments.load();
    void this.catalog.loadCatalog();
    const targets = this.clearingTargets.load();
    try {
      const sale = await this.returns.readSale(this.id);
      this.sale.set(sale);
      this.lines.set(linesOf(sale));
      this.client.set(sale['client'] === null || sale['client'] === undefined ? null : String(sale['client']));
      const rows = rowsOfSale(sale);
      this.rows.set(rows);
      const type = String(sale['payment_type'] ?? 'cash') === 'bank' ? 'bank_transfer' : String(sale['payment_type'] ?? 'cash');
      this.paymentType.set(rows.length > 1 ? 'mixed' : type);
      const clearingRow = rows.find((r) => r.method === 'clearing');
      if (clearingRow) void targets.then(() => this.clearing.set(this.resolvedClearing(clearingRow.clearing)));
      this.fund.set(sale['fund'] === null || sale['fund'] === undefined ? null : String(sale['fund']));
      this.discount.set(toThousandthsOr(sale['discount']));
      this.rounding.set(toThousandthsOr(sale['rounding']));
      this.note.set(String(sale['note'] ?? ''));
      this.internalNote.set(String(sale['internal_note'] ?? ''));
      const at = Date.parse(String(sale['sale_date'] ?? sale['created_at'] ?? ''));
      this.loadedDate = Number.isFinite(at) ? localText(at, this.zone()) : '';
      this.date.set(this.loadedDate);
    } catch (error) {
      const body = (error as { error?: Doc })?.error;
      this.loadError.set(error instanceof ReturnLoadError ? error.message : typeof body?.['error'] === 'string' ? body['error'] : SALE_EDIT_TEXTS.loadFailed);
    } finally {
      this.loading.set(false);
    }
  }

  protected setQuantity(i: number, v: number | null): void {
    if (v !== null && v > 0) this.lines.update((ls) => ls.map((l, k) => (k === i ? { ...l, quantity: v / 1000 } : l)));
  }

  protected setPrice(i: number, v: number | null): void {
    if (v !== null && v >= 0) this.lines.update((ls) => ls.map((l, k) => (k === i ? { ...l, price: v } : l)));
  }

  /** The units a line may be sold in; none when its product has no other unit. */
  protected unitsFor(l: EditLine): EditUnitChoice[] {
    const product = l.product === null ? undefined : this.catalog.productsById().get(String(l.product));
    const choices = product ? unitChoices(product as Doc, l, this.decimals(), this.special()) : [];
    return choices.length > 1 ? choices : [];
  }

  protected isUnit(l: EditLine, c: EditUnitChoice): boolean {
    return String(l.unit ?? '') === String(c.unit ?? '');
  }

  protected changeUnit(i: number, choiceIndex: string): void {
    const line = this.lines()[i];
    const choice = line ? this.unitsFor(line)[Number(choiceIndex)] : undefined;
    if (!line || !choice) return;
    const r = changeLineUnit(this.lines(), i, choice);
    this.lines.set(r.lines);
    if (r.mergedInto !== null) this.notices.info('تم دمج السطر', `دُمج "${line.name}" مع السطر المطابق بوحدة "${choice.name}"`);
  }

  /** Enter in the product search: an exact barcode (in its unit), else the only hit. */
  protected enterSearch(): void {
    const text = this.query().trim();
    if (!text) return;
    const match = this.catalog.findByCode(text);
    if (match?.kind === 'barcode' && match.product.is_variant_parent !== true) return this.addProduct(match.product, match.unit);
    const hits = this.hits();
    if (hits.length === 1) this.addProduct(hits[0], null);
  }

  protected addProduct(product: CatalogProduct, unit: ProductUnit | null): void {
    const r = addProductLine(this.lines(), product as unknown as Doc, (unit ?? null) as Doc | null, this.decimals(), this.special());
    this.lines.set(r.lines);
    this.query.set('');
    const name = unit?.unit_name ? `${product.product_name} (${unit.unit_name})` : String(product.product_name ?? '');
    this.notices.success('تمت الإضافة', `تمت إضافة "${name}" للفاتورة`);
  }

  /** A clearing read off the sale, with its supplier and account as the targets know them. */
  private resolvedClearing(v: ClearingValue): ClearingValue {
    const supplier = this.clearingTargets.targets().find((t) => String(t.id) === String(v.supplier?.id ?? '')) ?? v.supplier;
    const accounts = Array.isArray(supplier?.bank_accounts) ? supplier.bank_accounts : [];
    return { ...v, supplier, account: accounts.find((a) => String(a.id) === String(v.account?.id ?? '')) ?? v.account };
  }

  protected addRow(): void {
    const left = this.totals().net - rowsNet(this.rows());
    this.rows.update((rows) => [...rows, { ...newRow('cash', Math.max(0, left)), fund: this.payments.cashFunds()[0] ? String(this.payments.cashFunds()[0].id) : null }]);
  }

  protected patchRow(i: number, patch: Partial<EditPaymentRow>): void {
    this.rows.update((rows) => rows.map((r, k) => (k === i ? { ...r, ...patch } : r)));
  }

  protected setRowMethod(i: number, method: EditPaymentMethod): void {
    const funds = method === 'cash' ? this.payments.cashFunds() : method === 'card' || method === 'bank_transfer' ? this.payments.bankFunds() : [];
    this.patchRow(i, { method, fund: funds[0] ? String(funds[0].id) : null, clearing: EMPTY_CLEARING });
  }

  protected removeRow(i: number): void {
    this.rows.update((rows) => rows.filter((_, k) => k !== i));
  }

  protected rowFunds(r: EditPaymentRow) {
    return r.method === 'cash' ? this.payments.cashFunds() : r.method === 'card' || r.method === 'bank_transfer' ? this.payments.bankFunds() : [];
  }

  protected suggestReason(text: string): void {
    this.reason.set(text);
  }

  /** A bank account or wallet made here becomes the sale's fund. */
  protected async createBank(): Promise<void> {
    const name = this.newBankName().trim();
    if (!name) return void this.notices.warning('بيانات ناقصة', 'يرجى إدخال اسم الحساب البنكي أو المحفظة');
    if (this.creatingBank()) return;
    this.creatingBank.set(true);
    try {
      const row = await this.fundService.createFund({ fund_name: name, fund_type: 'bank', is_default: false, is_active: true, sort_order: 0 });
      const id = String(row['id'] ?? '');
      this.payments.funds.update((list) => [...list, { id: /^\d+$/.test(id) ? Number(id) : id, name, fund_type: 'bank', is_active: true }]);
      this.fund.set(id);
      this.newBankName.set('');
      this.notices.success('تم إنشاء الحساب', `تم تعريف "${name}" وتعيينه لهذه الفاتورة`);
    } catch (error) {
      const body = (error as { error?: Doc })?.error;
      this.notices.error('خطأ في الحفظ', typeof body?.['error'] === 'string' ? body['error'] : 'تعذر إنشاء الحساب البنكي حالياً');
    } finally {
      this.creatingBank.set(false);
    }
  }

  protected removeLine(i: number): void {
    if (this.lines().length <= 1) return void this.notices.warning('تنبيه', 'يجب أن تحتوي الفاتورة على صنف واحد على الأقل');
    this.lines.update((ls) => ls.filter((_, k) => k !== i));
  }

  protected async save(): Promise<void> {
    if (this.saving() || !this.sale() || !this.id) return;
    this.saving.set(true);
    try {
      await this.send(this.sale()!, this.id);
    } finally {
      this.saving.set(false);
    }
  }

  private async send(sale: Doc, id: string): Promise<void> {
    this.error.set(null);
    const changedDate = this.date() !== this.loadedDate ? this.date() : null;
    const blocker = saleEditBlocker({
      lines: this.lines(), discount: this.discount(), rounding: this.rounding(), decimals: this.decimals(), paymentType: this.paymentType(),
      client: this.client(), changedDate, zone: this.zone(), now: correctedNow(this.reach.clockOffsetMs()),
      payment: {
        rows: this.rows(), paid: this.paid(), surplusToAccount: this.surplusToAccount(), requireAccount: this.settings.settings().clearingRequireSupplierAccount,
        clearing: this.clearing(), hasBankFund: this.fund() !== null || this.payments.bankFunds().length > 0,
      },
    });
    if (blocker) return void this.error.set(blocker);
    if (this.writes.isBlockedOfflineByPolicy('sale_edit')) return void this.error.set({ title: 'يتطلب اتصالاً بالخادم', message: SALE_EDIT_TEXTS.onlineOnly });
    const type = this.paymentType();
    const fund = type === 'credit' ? null : (this.fund() ?? this.defaultFund());
    const number = String(sale['serial'] ?? sale['invoice_number'] ?? '') || null;
    const net = this.totals().net;
    let rows = this.rows();
    let vouchers: EditSurplusVoucher[] = [];
    if (type === 'mixed') ({ rows, vouchers } = splitSurplus(rows, net, number, this.decimals()));
    else {
      const one = singleSurplus(type, this.paid(), net, fund, this.clearing(), number, this.decimals());
      if (one) vouchers = [one];
    }
    const payload = buildEditPayload({ rows, clearing: this.clearing(),
      lines: this.lines(), client: this.client(), paymentType: this.paymentType(), fund, discount: this.discount(), rounding: this.rounding(),
      note: this.note(), internalNote: this.internalNote(), reason: this.reason(), purchaser: String(sale['purchaser'] ?? ''), decimals: this.decimals(),
      saleDate: changedDate ? new Date(zonedInstant(changedDate, this.zone())!).toISOString() : null,
    });
    try {
      const saved = await firstValueFrom(this.writes.executeEdit({
        url: apiUrl(API_PREFIX, `sales/${encodeURIComponent(id)}/edit_sale/`), jobType: 'sale_edit', actionKey: 'sale_edit', entityId: id,
        payload, queuePayload: { ...payload, local_replacement_id: uuidV4() }, beforeDoc: sale, expectedUpdatedAt: String(sale['updated_at'] ?? '') || undefined,
        onlineHttpMethod: 'POST', queueHttpMethod: 'POST', documentDate: payload['sale_date'] ?? sale['sale_date'],
      }));
      if (vouchers.length && this.client()) await this.postSurplus(vouchers, saved['is_offline'] === true);
      else if (saved['is_offline'] === true) this.notices.show('success', 'حُفظ التعديل محلياً', 'سيُزامن تعديل الفاتورة تلقائياً فور عودة الاتصال وتُحدَّث الأرصدة مؤقتاً.');
      else this.notices.success('تم التعديل بنجاح', 'تم حفظ تعديلات الفاتورة وتحديث المخزون والقيود المالية');
      void this.router.navigate(['/reports/daily-sales']);
    } catch (error) {
      this.error.set(editErrorText(error));
    }
  }

  /** The surplus goes on the client's account as receipts once the edit is saved. */
  private async postSurplus(vouchers: readonly EditSurplusVoucher[], editOffline: boolean): Promise<void> {
    const d = this.decimals();
    const total = moneyToText(vouchers.reduce((t, v) => t + toThousandthsOr(v.amount), 0), this.decimals());
    const r = await this.surplus.postEach(this.client()!, vouchers, new Date(correctedNow(this.reach.clockOffsetMs())).toISOString(), d);
    if (r.failed) this.notices.warning('حُفظ التعديل وتعذّر تسجيل كامل الزيادة', `تم حفظ تعديل الفاتورة، ولكن تعذّر تسجيل ${r.failed} سند زيادة على حساب العميل`);
    else if (r.offline || editOffline) this.notices.show('success', 'حُفظ التعديل وسند الزيادة محلياً', `حُفظ التعديل وإضافة ${total} إلى حساب العميل محلياً للمزامنة.`);
    else this.notices.success('تم التعديل وإضافة الزيادة لحساب العميل', `تم حفظ تعديلات الفاتورة وإضافة ${total} إلى حساب العميل بنجاح`);
  }

  private defaultFund(): string | null {
    const list = this.paymentType() === 'cash' ? this.payments.cashFunds() : this.payments.bankFunds();
    return list[0] ? String(list[0].id) : null;
  }

  protected funds() {
    return this.paymentType() === 'cash' ? this.payments.cashFunds() : this.paymentType() === 'credit' ? [] : this.payments.bankFunds();
  }
}
