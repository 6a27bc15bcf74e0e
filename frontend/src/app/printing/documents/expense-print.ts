import type { ShareCard } from '../../domain/chat/chat-types';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { decimal, toText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { amountInWords } from '../../core/regional/amount-in-words';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DocumentPrinter } from '../pdf/document-printer';
import { KitDialogFrame } from '../../shared';
import { NO_CATEGORY } from '../../domain/expenses/expense-local';

type Row = Record<string, unknown>;

/** The voucher record the expense documents print from. */
export function voucherRecord(e: Row, opts: { currency: string; decimals: number; signedIn: string }): Row {
  const amount = decimal(String(e['amount'] ?? '0'));
  const abs = toText(amount.units < 0n ? { ...amount, units: -amount.units } : amount, opts.decimals);
  return {
    id: e['id'], serial: e['serial'] ?? null, categoryName: String(e['category_name'] ?? '') || NO_CATEGORY, amount: abs,
    amountInWords: amountInWords(abs, opts.currency, opts.decimals), fundName: e['fund_name'] ?? '', date: e['expense_date'] ?? e['created_at'],
    createdBy: String(e['created_by_name'] ?? '') || opts.signedIn || '—', shiftNumber: e['shift_number'] ?? null, description: e['description'] ?? '',
    isCancelled: e['is_cancelled'] === true, isReversal: !!e['reversed_expense'], pendingSync: e['is_pending_sync'] === true,
  };
}

/** The expense's voucher preview with its three outputs: the thermal slip, the A4 voucher, or the A4 voucher as a PDF. */
@Component({
  selector: 'app-expense-print',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="طباعة سند المصروف" testId="expense-print" size="wide">
      <div class="p-card" data-testid="expense-voucher-preview">
        <strong>{{ store() }}</strong>
        <p>{{ record()['isReversal'] ? 'سند إلغاء مصروف (قيد عكسي)' : 'سند صرف مصروف' }} — {{ record()['serial'] || 'بانتظار الترقيم' }}</p>
        <p>البند: {{ record()['categoryName'] }} · الصندوق: {{ record()['fundName'] }}</p>
        <p>المبلغ المصروف: <strong>{{ amount() }}</strong></p>
        <p data-testid="expense-words">المبلغ كتابةً: {{ record()['amountInWords'] }}</p>
        <p>التاريخ: {{ when() }} · بواسطة: {{ record()['createdBy'] }}</p>
        @if (record()['description']) { <p>البيان والتفاصيل: {{ record()['description'] }}</p> }
      </div>
      @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" data-testid="print-slip" [disabled]="busy()" (click)="run('slip')">طباعة حرارية</button>
        <button type="button" class="btn btn--primary" data-testid="print-a4" [disabled]="busy()" (click)="run('a4')">طباعة A4</button>
        <button type="button" class="btn" data-testid="print-download" [disabled]="busy()" (click)="run('download')">تنزيل PDF</button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpensePrintDialog {
  protected readonly ref = inject(DialogRef);
  private readonly expense = inject<Row>(DIALOG_DATA);
  private readonly printer = inject(DocumentPrinter);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly record = computed(() => voucherRecord(this.expense, {
    currency: this.settings.regionalSettings().currency_code, decimals: this.settings.shopDecimals(),
    signedIn: String(this.auth.currentUser()?.full_name || this.auth.currentUser()?.username || ''),
  }));
  protected readonly store = computed(() => String(this.settings.settings().name ?? '') || 'المتجر');
  protected readonly amount = computed(() => formatAmount(this.record()['amount'], this.settings.regionalSettings()));
  protected readonly when = computed(() => formatDateTime(this.record()['date'], this.settings.regionalSettings(), { includeWeekday: true }));

  async run(kind: 'slip' | 'a4' | 'download'): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    this.error.set(null);
    try {
      const ok = kind === 'slip' ? await this.printer.expenseSlip(this.record()) : await this.printer.expenseVoucher(this.record(), kind === 'download' ? { download: true } : {});
      if (!ok) this.error.set('تعذّرت الطباعة — تحقّق من الطابعة');
      else this.ref.close(true);
    } catch {
      this.error.set('تعذّرت الطباعة — تحقّق من الطابعة');
      this.notices.error('تعذّرت الطباعة — تحقّق من الطابعة');
    } finally {
      this.busy.set(false);
    }
  }
}

/** An expense on the server as a chat card: "مصروف:" and its category, the description (else the fund) and the amount, its serial. */
export function expenseShareCard(e: Row, money: (v: unknown) => string): ShareCard | null {
  const id = String(e['id'] ?? '');
  if (!id || e['is_pending_sync'] || id.startsWith('offline-')) return null;
  return {
    entityType: 'expense', entityId: id, title: `مصروف: ${String(e['category_name'] ?? '')}`.trim(), reference: String(e['serial'] ?? ''),
    subtitle: [String(e['description'] || e['fund_name'] || ''), money(e['amount'])].filter(Boolean).join(' — '),
  };
}
