import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { MoneyDecimals, invoiceDecimals, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { KitDialogService } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { baseUnitCost } from './purchase-lines';
import { documentReference, expiryOf, isPending, isReversal, paidPercent, paymentBadge, paymentStatus } from '../../domain/purchases/purchase-rows';
import { SettleData, SettleDialog } from './settle-dialog';
import { InvoiceVoucher, invoiceVouchers } from './purchase-vouchers';
import { QuickEditData, QuickEditDialog } from './quick-edit-dialog';
import { quickEditRefusal } from './quick-edit';
import { VoucherChoiceData, VoucherChoiceDialog } from './voucher-choice-dialog';
import { PurchaseFund } from '../../domain/purchases/purchase.service';

type Row = Record<string, unknown>;

/** One purchase invoice: status, paid share, lines with review ticks, settling and cancelling. */
@Component({
  selector: 'app-purchase-details',
  imports: [MoneyPipe],
  template: `
    <section class="p-screen" data-testid="purchase-details">
      @if (banner(); as b) {
        <div class="k-alert k-alert--success p-row" data-testid="saved-banner">{{ b }}<span class="spacer"></span><button type="button" class="btn btn--small" (click)="dismiss()">إغلاق</button></div>
      }
      @if (p(); as p) {
        <header class="p-head">
          <div class="p-head__text">
            <h1>فاتورة شراء <span data-testid="details-ref">{{ ref(p) }}</span></h1>
            <p>{{ p['supplier_name'] }} — {{ date(p['purchase_date']) }} @if (p['invoice_number']) { — المرجع {{ p['invoice_number'] }} }</p>
          </div>
          <span class="spacer"></span>
          @if (canEdit(p)) { <button type="button" class="btn" data-testid="details-edit" (click)="router.navigate(['/purchases', p['id'], 'edit'])">تعديل</button> }
          @if (can('purchases.create') && !pending(p)) { <button type="button" class="btn" data-testid="details-quick-edit" (click)="quickEdit(p)">تعديل سريع</button> }
          @if (vouchers().length) { <button type="button" class="btn" data-testid="details-voucher" (click)="showVoucher()">سند الصرف</button> }
          @if (canSettle(p)) { <button type="button" class="btn btn--primary" data-testid="details-settle" (click)="settle(p)">تسديد الفاتورة</button> }
          @if (canEdit(p) && !pending(p) && can('purchases.cancel')) { <button type="button" class="btn" data-testid="details-cancel" (click)="cancel(p)">إلغاء الفاتورة</button> }
          <button type="button" class="btn" data-testid="details-print" (click)="printer.purchaseInvoice(p)">طباعة</button>
          @if (!pending(p)) { <button type="button" class="btn" data-testid="details-timeline" (click)="timeline.open('purchase', p['id'], p)">سجل الفاتورة</button> }
          <button type="button" class="btn" (click)="router.navigate(['/purchases'])">رجوع</button>
        </header>
        <div class="p-summary">
          <div class="p-card"><span class="muted">المبلغ</span><strong data-testid="details-amount">{{ p['amount'] | money: 'symbol' : currency() }}</strong></div>
          <div class="p-card"><span class="muted">حالة الدفع</span><strong data-testid="details-status">{{ status(p) }}</strong><span class="p-tag">{{ badge(p) }}</span></div>
          <div class="p-card"><span class="muted">المدفوع</span><strong data-testid="details-paid">{{ p['paid_amount'] | money: 'symbol' : currency() }} ({{ percent(p) }}%)</strong></div>
          <div class="p-card"><span class="muted">المتبقي</span><strong class="p-debt" data-testid="details-remaining">{{ p['remaining_amount'] | money: 'symbol' : currency() }}</strong></div>
        </div>
        @if (opened(p); as o) { <p class="p-note">فُتحت الفاتورة: {{ o }}</p> }
        @if (p['base_amount'] && p['currency_code']) { <p class="p-note" data-testid="details-base">العملة {{ p['currency_code'] }} — سعر الصرف {{ p['exchange_rate'] }} — المعادل بعملة الأساس: {{ p['base_amount'] }}</p> }
        @if (p['invoice_image']) { <p class="p-note" data-testid="details-photo">توجد صورة مرفقة حالياً</p> }
        <table class="kit-plain-table p-card" data-testid="details-lines">
          <thead><tr><th>✓</th><th>الصنف</th><th>الكمية</th><th>الوحدة</th><th class="num">السعر</th><th class="num">تكلفة الحبة</th><th class="num">الإجمالي</th><th>الصلاحية</th></tr></thead>
          <tbody>
            @for (i of items(); track $index) {
              <tr data-testid="details-line">
                <td><input type="checkbox" data-testid="details-tick" [checked]="i['is_checked'] === true" [disabled]="!canEdit(p) || pending(p)" (change)="tick(i, $any($event.target).checked)" /></td>
                <td>{{ i['product_name'] }}</td><td>{{ i['quantity'] }}</td><td>{{ i['unit_name'] || 'حبة' }}</td>
                <td class="num">{{ i['price'] | money: 'symbol' : currency() }}</td><td class="num">{{ unitCost(i) }}</td><td class="num">{{ i['total_price'] | money: 'symbol' : currency() }}</td>
                <td>{{ expiry(i) }}</td>
              </tr>
            }
          </tbody>
        </table>
        @if (payments().length) {
          <h2>سندات الصرف</h2>
          <table class="kit-plain-table" data-testid="details-payments">
            <tbody>@for (v of payments(); track v['id']) { <tr><td>{{ v['serial'] }}</td><td>{{ date(v['payment_date']) }}</td><td class="num">{{ v['amount'] | money: 'symbol' : currency() }}</td><td>{{ v['notes'] }}</td></tr> }</tbody>
          </table>
        }
        @if (p['note']) { <p class="p-note">ملاحظات: {{ p['note'] }}</p> }
      } @else if (error()) {
        <p class="k-alert k-alert--error">{{ error() }}</p>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PurchaseDetailsComponent implements OnInit {
  private readonly route = inject(ActivatedRoute);
  protected readonly router = inject(Router);
  private readonly purchases = inject(PurchaseService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly money = inject(CurrencyConfigService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly printer = inject(DocumentPrinter);
  protected readonly timeline = inject(InvoiceTimelineService);
  protected readonly p = signal<Row | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly saved = signal(this.route.snapshot.queryParamMap.get('saved'));
  protected readonly items = computed(() => (this.p()?.['items'] as Row[]) ?? []);
  private readonly funds = signal<PurchaseFund[]>([]);
  /** The payment vouchers the invoice offers. */
  protected readonly vouchers = computed(() => {
    const p = this.p();
    if (!p) return [] as InvoiceVoucher[];
    const names = new Map(this.funds().map((f) => [f.id, f.name]));
    return invoiceVouchers(p, (id) => names.get(id) ?? '');
  });
  protected readonly payments = computed(() => ((this.p()?.['payments'] as Row[]) ?? []).filter((v) => v['is_cancelled'] !== true));
  /** The invoice's own currency; empty for the shop's. */
  protected readonly currency = computed(() => String(this.p()?.['currency_code'] || ''));
  protected readonly decimals = computed<MoneyDecimals>(() => invoiceDecimals({ invoiceCurrency: (this.p()?.['currency_code'] as string) || null, shopDecimals: this.settings.shopDecimals() }));
  protected readonly banner = computed(() => {
    const s = this.saved();
    if (!s) return null;
    if (this.p() && isPending(this.p()!)) return ' محفوظة محلياً — ستتم مزامنتها تلقائياً ';
    return s === 'updated' ? 'تم حفظ تعديلات فاتورة المشتريات' : 'تم حفظ فاتورة المشتريات';
  });

  async ngOnInit(): Promise<void> {
    const id = this.route.snapshot.paramMap.get('id');
    if (!id) {
      this.notices.error('معرف الفاتورة غير صحيح');
      await this.router.navigate(['/purchases']);
      return;
    }
    void this.purchases.funds().then((f) => this.funds.set(f));
    await this.load(id);
  }

  private async load(id: string): Promise<void> {
    try {
      this.p.set(await this.purchases.getPurchase(id));
    } catch {
      this.notices.error('فشل تحميل تفاصيل الفاتورة');
      await this.router.navigate(['/purchases']);
    }
  }

  protected can(perm: string): boolean {
    this.auth.currentUser();
    return this.auth.can(perm);
  }

  protected ref = documentReference;
  protected status = paymentStatus;
  protected percent = paidPercent;
  protected badge = paymentBadge;
  protected pending = isPending;
  protected canEdit = (p: Row) => p['is_cancelled'] !== true && !isReversal(p) && this.can('purchases.create');
  protected canSettle = (p: Row) => this.canEdit(p) && !isPending(p) && p['payment_type'] === 'credit' && toThousandthsOr(p['remaining_amount'], 0) > 0 && this.can('suppliers.pay');

  protected date(v: unknown): string {
    return String(v ?? '').slice(0, 10);
  }

  protected opened(p: Row): string | null {
    const o = String(p['opened_at'] ?? '');
    const c = String(p['created_at'] ?? '');
    return o && c && o.slice(0, 16) !== c.slice(0, 16) ? this.money.formatDateTime(o) : null;
  }

  protected unitCost(i: Row): string {
    return this.money.format(baseUnitCost(toThousandthsOr(i['price'], 0), Number(i['conversion_factor'] ?? 1)) / 1000, { currencyCode: this.currency() || null });
  }

  protected expiry(i: Row): string {
    const d = String(i['expiry_date'] ?? '');
    return d ? expiryOf(d, todayIn(this.settings.regionalSettings().timezone || 'UTC'), this.settings.settings().expiryAlertDays).phrase : '';
  }

  protected dismiss(): void {
    this.saved.set(null);
    void this.router.navigate([], { relativeTo: this.route, queryParams: { saved: null }, queryParamsHandling: 'merge', replaceUrl: true });
  }

  protected async tick(item: Row, checked: boolean): Promise<void> {
    const p = this.p();
    if (!p) return;
    const flip = (value: boolean) => this.p.update((doc) => doc && { ...doc, items: ((doc['items'] as Row[]) ?? []).map((i) => (i === item || i['id'] === item['id'] ? { ...i, is_checked: value } : i)) });
    flip(checked);
    try {
      await this.purchases.toggleItemCheck(String(p['id']), String(item['id']), checked);
    } catch {
      flip(!checked);
    }
  }

  protected async settle(p: Row): Promise<void> {
    const funds = await this.purchases.funds();
    const done = await this.dialogs.open<Row, SettleData>(SettleDialog, { purchase: p, funds, decimals: this.decimals() });
    if (done) await this.load(String(p['id']));
  }

  /** The header edited in place; the page reads the invoice again after. */
  protected async quickEdit(p: Row): Promise<void> {
    const refusal = quickEditRefusal(p);
    if (refusal) return void this.notices.error(refusal);
    const [suppliers, funds, warehouses] = await Promise.all([this.purchases.suppliers(), this.purchases.funds(), this.purchases.warehouses()]);
    if (!suppliers.some((s) => String(s['id']) === String(p['supplier']))) suppliers.push({ id: p['supplier'], supplier_name: p['supplier_name'] });
    const saved = await this.dialogs.open<Row, QuickEditData>(QuickEditDialog, { purchase: p, suppliers, funds, warehouses, decimals: this.decimals() });
    if (saved) await this.load(String(p['id']));
  }

  /** One voucher is printed at once; several are offered to choose from. */
  protected async showVoucher(): Promise<void> {
    const list = this.vouchers();
    const voucher = list.length === 1 ? list[0] : await this.dialogs.open<InvoiceVoucher, VoucherChoiceData>(VoucherChoiceDialog, { vouchers: list, money: (v) => this.money.format(v, { currencyCode: this.currency() || null }) });
    if (voucher) await this.printer.printVoucher({ ...voucher });
  }

  protected async cancel(p: Row): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'إلغاء فاتورة المشتريات', message: 'هل أنت متأكد من إلغاء هذه الفاتورة؟ سيتم إلغاء أثرها المالي والمخزني وعكس الحركات المسجلة.',
      confirmLabel: 'تأكيد الإلغاء', cancelLabel: 'تراجع', type: 'warning',
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.purchases.cancelPurchase(String(p['id']), p);
      this.notices.success('تم إلغاء الفاتورة بنجاح');
      await this.load(String(p['id']));
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'فشل إلغاء الفاتورة'));
    }
  }
}
