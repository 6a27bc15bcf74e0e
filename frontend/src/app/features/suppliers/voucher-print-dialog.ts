import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../core/notices/notice.service';
import { amountInWords } from '../../core/regional/amount-in-words';
import { formatDate } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { KitDialogFrame } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { SIGNATURE_BOXES, isPdf, printMethodLabel, supplierVoucherRecord, voucherClearingSummary, voucherImage } from './voucher-print';

type Row = Record<string, unknown>;

/** A supplier payment voucher on screen as it prints: details, the amount in words, three signatures, its notice picture. */
@Component({
  selector: 'app-voucher-print-dialog',
  imports: [MoneyPipe, FormsModule, KitDialogFrame],
  template: `
    <kit-dialog-frame title="معاينة وطباعة سند الصرف" testId="voucher-print" size="wide">
      <div class="vp-sheet" data-testid="voucher-sheet">
        <header class="vp-head">
          <strong>{{ shopName() }}</strong><span class="muted">{{ shopPhone() }}</span>
          <h3> سند صرف مالي رسمي / Payment Voucher </h3>
        </header>
        <dl class="vp-facts">
          <dt>رقم السند: </dt><dd data-testid="voucher-print-serial"><bdi dir="ltr">{{ v()['serial'] || 'بانتظار الترقيم' }}</bdi></dd>
          <dt>التاريخ</dt><dd>{{ date() }}</dd>
          <dt>المستفيد</dt><dd>{{ v()['supplier_name'] || 'المورّد' }}</dd>
          <dt>المبلغ</dt><dd><strong data-testid="voucher-print-amount">{{ v()['amount'] | money }}</strong></dd>
          <dt>المبلغ كتابةً</dt><dd data-testid="voucher-print-words">{{ words() }}</dd>
          <dt>طريقة الدفع</dt><dd data-testid="voucher-print-method">{{ method() }}</dd>
          @if (v()['payment_method'] === 'check') {
            <dt>الشيك</dt><dd>{{ v()['check_number'] }} {{ v()['bank_name'] ? '· ' + v()['bank_name'] : '' }} {{ v()['due_date'] ? '· ' + v()['due_date'] : '' }}</dd>
          } @else if (v()['payment_method'] === 'clearing') {
            <dt>تفاصيل المقاصة</dt><dd data-testid="voucher-print-clearing">{{ clearing() }}</dd>
          } @else if (v()['fund_name']) {
            <dt>الحساب / الصندوق</dt><dd>{{ v()['fund_name'] }}</dd>
          }
          @if (discount() > 0) { <dt>الخصم</dt><dd>{{ v()['discount'] | money }}</dd> }
          @if (v()['balance_before'] !== null && v()['balance_before'] !== undefined) { <dt>الرصيد قبل</dt><dd>{{ v()['balance_before'] | money }}</dd> }
          @if (v()['balance_after'] !== null && v()['balance_after'] !== undefined) { <dt>الرصيد بعد</dt><dd>{{ v()['balance_after'] | money }}</dd> }
        </dl>
        <div class="vp-signs">
          @for (s of signatures; track s) { <div class="vp-sign" data-testid="voucher-signature"><span>{{ s }}</span><span class="vp-line"></span></div> }
        </div>
        @if (imageUrl(); as src) { <img class="vp-image" data-testid="voucher-print-image" [src]="src" alt="صورة الإشعار" /> }
      </div>
      <div class="p-row vp-tools">
        @if (hasImage()) {
          <label><input type="checkbox" data-testid="voucher-print-with-image" [ngModel]="withImage()" (ngModelChange)="withImage.set($event)" /> إرفاق صورة الإشعار مع السند</label>
        }
        <label class="btn btn--small">إرفاق صورة الإشعار
          <input type="file" accept="image/*" hidden data-testid="voucher-print-upload" [disabled]="busy()" (change)="upload($event)" />
        </label>
      </div>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="voucher-print-print" [disabled]="busy()" (click)="print()">طباعة السند</button>
        <button type="button" class="btn" data-testid="voucher-print-share" [disabled]="busy()" (click)="share()">مشاركة كصورة</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.vp-sheet { border: 1px solid var(--k-border, #ddd); border-radius: 8px; padding: 14px; }
    .vp-head { display: grid; gap: 2px; text-align: center; } .vp-head h3 { margin: 8px 0; }
    .vp-facts { display: grid; grid-template-columns: max-content 1fr; gap: 6px 14px; margin: 10px 0; } .vp-facts dd { margin: 0; }
    .vp-signs { display: grid; grid-template-columns: repeat(3, 1fr); gap: 12px; margin-top: 18px; }
    .vp-sign { display: grid; gap: 28px; text-align: center; font-size: 13px; } .vp-line { border-bottom: 1px dotted currentColor; }
    .vp-image { display: block; max-width: 100%; max-height: 240px; margin: 12px auto 0; } .vp-tools { margin-top: 10px; align-items: center; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VoucherPrintDialog {
  private readonly given = inject<Row>(DIALOG_DATA);
  private readonly suppliers = inject(SupplierService);
  private readonly printer = inject(DocumentPrinter);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  protected readonly signatures = SIGNATURE_BOXES;
  protected readonly v = signal<Row>(this.given);
  protected readonly busy = signal(false);
  protected readonly withImage = signal(true);
  /** The picture as this device shows and prints it: read with the session, kept as a local address. */
  protected readonly imageUrl = signal<string | null>(null);
  protected readonly hasImage = computed(() => voucherImage(this.v()) !== '');
  protected readonly discount = computed(() => Number(this.v()['discount'] ?? 0));
  protected readonly method = computed(() => printMethodLabel(this.v()['payment_method']));
  protected readonly clearing = computed(() => voucherClearingSummary(this.v()));
  protected readonly shopName = computed(() => this.settings.settings().name || 'المتجر');
  protected readonly shopPhone = computed(() => String(this.settings.settings().printTemplate['phone'] ?? '').trim() || 'نظام إدارة نقاط البيع والمستودعات');
  protected readonly date = computed(() => formatDate(this.v()['payment_date'] ?? this.v()['created_at'], this.settings.regionalSettings()));
  protected readonly words = computed(() => String(this.v()['amount_in_words'] ?? '').trim()
    || amountInWords(Math.abs(Number(this.v()['amount'] ?? 0)), this.settings.settings().regional.currency_code, this.settings.shopDecimals()));

  constructor() {
    inject(DestroyRef).onDestroy(() => this.dropImage());
    void this.loadImage();
  }

  private dropImage(): void {
    const url = this.imageUrl();
    if (url?.startsWith('blob:')) URL.revokeObjectURL(url);
    this.imageUrl.set(null);
  }

  private async loadImage(): Promise<void> {
    const address = voucherImage(this.v());
    this.dropImage();
    if (!address || isPdf(address)) return;
    try {
      this.imageUrl.set(URL.createObjectURL(await this.suppliers.receiptImage(String(this.v()['id']))));
    } catch {
      this.imageUrl.set(null);
    }
  }

  protected async upload(event: Event): Promise<void> {
    const input = event.target as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    if (!file || this.busy()) return;
    this.busy.set(true);
    try {
      this.v.set({ ...this.v(), ...(await this.suppliers.uploadReceiptImage(String(this.v()['id']), file)) });
      this.notices.success('تم إرفاق صورة الإشعار بنجاح ✓');
      await this.loadImage();
    } catch (e) {
      this.notices.error(serverMessage(e, ['receipt_image', 'error', 'detail'], 'تعذّر رفع صورة الإشعار'));
    } finally {
      this.busy.set(false);
    }
  }

  private record(): Row {
    return supplierVoucherRecord(this.v(), this.withImage() ? this.imageUrl() : null);
  }

  /** One print or share at a time. */
  private async once(run: () => Promise<unknown>): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await run();
    } catch {
      this.notices.error('تعذّرت طباعة السند');
    } finally {
      this.busy.set(false);
    }
  }

  protected print(): Promise<void> {
    return this.once(() => this.printer.printVoucher(this.record()));
  }

  protected share(): Promise<void> {
    return this.once(() => this.printer.shareVoucher(this.record()));
  }
}
