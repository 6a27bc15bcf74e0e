import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, signal, viewChild } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { formatDateTime } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { DownloadService, KitDialogFrame, KitFormField } from '../../shared';
import { BankingData } from '../../domain/banking/banking-data';
import { returnState, serialOf, suggestedReference } from './bank-return-rules';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

/** Confirming that the change of a sale was sent by bank: the bank's reference and notes. */
@Component({
  selector: 'app-bank-return-confirm',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="تأكيد تنفيذ التحويل البنكي" testId="bank-return-confirm">
      <dl class="p-facts">
        <dt>رقم الفاتورة</dt><dd>{{ serial }}</dd>
        <dt>الزبون</dt><dd>{{ row['client_name'] || '—' }}</dd>
        <dt>الحساب المحوَّل إليه</dt><dd>{{ row['reference_number'] || 'غير محدد' }}</dd>
        <dt>من بنك / محفظة</dt><dd>{{ row['return_fund_name'] || '—' }}</dd>
        <dt>المبلغ</dt><dd data-testid="bank-return-confirm-amount">{{ amount }}</dd>
      </dl>
      <kit-form-field label="مرجع التحويل لدى البنك" [required]="true">
        <input class="k-input" data-testid="bank-return-reference" [value]="reference()" (input)="reference.set($any($event.target).value)" />
      </kit-form-field>
      <kit-form-field label="ملاحظات">
        <input class="k-input" data-testid="bank-return-notes" [value]="notes()" (input)="notes.set($any($event.target).value)" />
      </kit-form-field>
      @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="bank-return-confirm-save" [disabled]="busy() || !reference().trim()" (click)="save()">تأكيد التحويل</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankReturnConfirmDialog {
  protected readonly ref = inject(DialogRef);
  protected readonly row = inject<Row>(DIALOG_DATA);
  private readonly data = inject(BankingData);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly serial = serialOf(this.row);
  protected readonly amount = formatAmount(this.row['return_amount'] ?? '0', this.settings.regionalSettings());
  protected readonly reference = signal(suggestedReference(this.row));
  protected readonly notes = signal(String(this.row['notes'] ?? ''));
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  async save(): Promise<void> {
    if (this.busy() || !this.reference().trim()) return;
    this.busy.set(true);
    try {
      const r = await this.data.confirmReturn(this.row['id'], this.reference(), this.notes());
      this.notices.success(`تم تأكيد تحويل باقي الفاتورة ${this.serial} بنجاح`);
      this.ref.close(r);
    } catch {
      this.error.set('تعذر تأكيد التحويل، يرجى المحاولة لاحقاً');
    } finally {
      this.busy.set(false);
    }
  }
}

/** The voucher of a bank return: printed on the receipt printer from the screen, or the server's PDF. */
@Component({
  selector: 'app-bank-return-voucher',
  imports: [MoneyPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame title="سند إرجاع باقي بنكي" testId="bank-return-voucher">
      <div #voucher class="p-card" data-testid="bank-return-voucher-body">
        <strong>{{ store() }}</strong>
        <p>سند إرجاع باقي بنكي — فاتورة {{ serial }}</p>
        <p>التاريخ والوقت: {{ when }}</p>
        <p>الكاشير: {{ row['cashier_name'] || '—' }}</p>
        <p>الزبون: {{ row['client_name'] || '—' }} {{ row['client_phone'] || '' }}</p>
        <p>الحساب / المرجع المحوَّل إليه: {{ row['reference_number'] || 'غير محدد' }}</p>
        <p>البنك الدافع: {{ row['return_fund_name'] || '—' }}</p>
        <p>المبلغ المقبوض نقداً: {{ row['amount'] | money }}</p>
        <p>المبلغ المُرجَع بنكياً: <strong>{{ row['return_amount'] | money }}</strong></p>
        <p>الحالة: {{ state }}</p>
        @if (row['notes']) { <p>ملاحظات: {{ row['notes'] }}</p> }
        <p class="p-signatures"><span>توقيع الكاشير: ............</span> <span>توقيع المستلم: ............</span></p>
      </div>
      <div kitDialogActions>
        <button type="button" class="btn" data-testid="bank-return-thermal" (click)="thermal()">طباعة حرارية</button>
        <button type="button" class="btn btn--primary" data-testid="bank-return-pdf" (click)="pdf()">تحميل PDF رسمي</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankReturnVoucherDialog {
  protected readonly row = inject<Row>(DIALOG_DATA);
  private readonly settings = inject(StoreSettingsService);
  private readonly printer = inject(ReceiptPrinter);
  private readonly downloads = inject(DownloadService);
  private readonly notices = inject(NoticeService);
  private readonly voucher = viewChild.required<ElementRef<HTMLElement>>('voucher');
  protected readonly serial = serialOf(this.row);
  protected readonly state = returnState(this.row);
  protected readonly when = formatDateTime(this.row['sale_date'] ?? this.row['created_at'], this.settings.regionalSettings());
  protected readonly store = computed(() => String(this.settings.settings().name ?? '') || 'المتجر');

  async thermal(): Promise<void> {
    const ok = await this.printer.printElement(this.voucher().nativeElement, 'bank_return_voucher', `سند إرجاع باقٍ بنكي ${this.serial}`).catch(() => false);
    if (!ok) this.notices.error('تعذّرت الطباعة — تحقّق من الطابعة');
  }

  async pdf(): Promise<void> {
    const number = String(this.row['sale_serial'] ?? '').trim() || 'بلا_رقم';
    await this.downloads.fetch(`sales/bank-returns/${encodeURIComponent(String(this.row['id']))}/pdf/`, {}, `سند_ارجاع_بنكي_${number}.pdf`)
      .catch(() => this.notices.error('تعذّر تحميل الملف'));
  }
}
