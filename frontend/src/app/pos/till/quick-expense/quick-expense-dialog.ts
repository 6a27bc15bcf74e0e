import { MoneyTextPipe } from '../../../core/money/money-text.pipe';
import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { Thousandths, moneyToText } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { SoundService } from '../../../core/notices/sound.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { AuthService } from '../../../core/session/auth.service';
import { voucherRecord } from '../../../printing/documents/expense-print';
import { DocumentPrinter } from '../../../printing/pdf/document-printer';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { PosPaymentService } from '../../../domain/payment/pos-payment.service';
import { DEFAULT_PRESET, EXPENSE_PRESETS, quickExpenseProblem, splitHalves } from './quick-expense-rules';
import { QuickExpenseError, QuickExpenseOutcome, QuickExpenseRequest, TillQuickExpense } from './till-quick-expense';

/** The quick drawer expense: a preset, the amount, where it is paid from (or half and half), and the note. */
@Component({
  selector: 'app-pos-quick-expense',
  imports: [MoneyTextPipe, FormsModule, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame title="مصروف سريع من الدرج" testId="quick-expense" size="wide">
      <div class="qe-presets" role="group" aria-label="نوع المصروف">
        @for (p of presets; track p) {
          <button type="button" class="btn btn--small" [attr.aria-pressed]="category() === p" [attr.data-testid]="'expense-preset-' + $index" (click)="choose(p)">{{ p }}</button>
        }
      </div>
      <kit-form-field label="المبلغ">
        <kit-money-input testId="expense-amount" [decimals]="decimals" [(value)]="amount" />
      </kit-form-field>
      <div class="qe-row" role="group" aria-label="مصدر الدفع">
        <button type="button" class="btn btn--small" data-testid="expense-source-drawer" [attr.aria-pressed]="source() === 'shift_drawer'" (click)="source.set('shift_drawer')">درج الوردية (نقد الكاشير)</button>
        <button type="button" class="btn btn--small" data-testid="expense-source-fund" [attr.aria-pressed]="source() === 'fund'" (click)="source.set('fund')">الصندوق العام / الحساب البنكي</button>
      </div>
      <div class="qe-row" role="group" aria-label="طريقة الدفع">
        <button type="button" class="btn btn--small" data-testid="expense-mode-cash" [attr.aria-pressed]="mode() === 'cash'" (click)="mode.set('cash')">نقداً بالكامل</button>
        <button type="button" class="btn btn--small" data-testid="expense-mode-split" [attr.aria-pressed]="mode() === 'split'" (click)="mode.set('split')">مناصفة 50/50 (كاش + بنك)</button>
      </div>
      @if (mode() === 'split' || source() === 'fund') {
        <kit-form-field label="الحساب البنكي">
          <select class="k-input" data-testid="expense-fund" [ngModel]="fund()" (ngModelChange)="fund.set($event)">
            @for (f of payments.bankFunds(); track f.id) { <option [value]="f.id">{{ f.name }}</option> }
          </select>
        </kit-form-field>
      }
      @if (split(); as s) {
        <p class="qe-split" data-testid="expense-split">نقداً من الدرج {{ s.cash | moneyText: decimals }} · من الحساب البنكي {{ s.bank | moneyText: decimals }}</p>
      }
      <kit-form-field label="البيان">
        <input class="k-input" data-testid="expense-note" [ngModel]="note()" (ngModelChange)="note.set($event)" />
      </kit-form-field>
      <label class="qe-print"><input type="checkbox" data-testid="expense-print" [checked]="print()" (change)="print.set($any($event.target).checked)" /> طباعة إيصال المصروف</label>
      @if (error()) { <p class="k-alert k-alert--error" role="alert" data-testid="expense-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="expense-submit" [disabled]="busy()" (click)="submit()">تسجيل المصروف</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .qe-presets, .qe-row { display: flex; flex-wrap: wrap; gap: 6px; margin-bottom: 10px; }
    .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); }
    .qe-split { margin: 0 0 8px; color: var(--k-muted); }
    .qe-print { display: flex; align-items: center; gap: 6px; margin: 4px 0 8px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickExpenseDialog {
  protected readonly ref = inject<DialogRef<QuickExpenseOutcome>>(DialogRef);
  protected readonly payments = inject(PosPaymentService);
  private readonly recorder = inject(TillQuickExpense);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  protected readonly decimals = inject(StoreSettingsService).shopDecimals();
  protected readonly presets = EXPENSE_PRESETS;
  protected readonly category = signal<string>(DEFAULT_PRESET);
  protected readonly amount = signal<number | null>(null);
  protected readonly source = signal<QuickExpenseRequest['source']>('shift_drawer');
  protected readonly mode = signal<QuickExpenseRequest['mode']>('cash');
  protected readonly fund = signal(String(this.payments.bankFunds()[0]?.id ?? ''));
  protected readonly note = signal('');
  protected readonly print = signal(true);
  private readonly printer = inject(DocumentPrinter);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly split = computed(() => (this.mode() === 'split' && (this.amount() ?? 0) > 0 ? splitHalves(this.amount()!, this.decimals) : null));

  /** The receipt: the created serials, "مصروف: <category>", how it was paid and the note. */
  private async printReceipt(done: QuickExpenseOutcome, amount: Thousandths): Promise<void> {
    const user = this.auth.currentUser();
    const record = voucherRecord({
      serial: done.serials.filter(Boolean).join(' + '), category_name: `مصروف: ${done.category}`, amount: moneyToText(amount, this.decimals),
      fund_name: done.payment, description: done.note, created_at: new Date().toISOString(),
    }, { currency: this.settings.regionalSettings().currency_code, decimals: this.decimals, signedIn: String(user?.full_name || user?.username || '') });
    if (!(await this.printer.expenseSlip(record).catch(() => false))) this.notices.error('تعذّرت طباعة إيصال المصروف — تحقّق من الطابعة');
  }

  protected choose(preset: string): void {
    this.category.set(preset);
    if (!this.note().trim()) this.note.set(preset);
  }

  protected async submit(): Promise<void> {
    if (this.busy()) return;
    const problem = quickExpenseProblem(this.amount(), this.note());
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const done = await this.recorder.record({
        category: this.category(), amount: this.amount()!, source: this.source(), fund: this.fund() || null, mode: this.mode(), splitFund: this.fund() || null, note: this.note(),
      });
      this.sounds.play('saved');
      this.notices.success(`تم تسجيل مصروف ${done.category} بقيمة ${moneyToText(this.amount()!, this.decimals)}`);
      void this.payments.load();
      if (this.print()) void this.printReceipt(done, this.amount()!);
      this.ref.close(done);
    } catch (e) {
      this.sounds.play('error');
      this.error.set(e instanceof QuickExpenseError ? e.message : 'فشل تسجيل المصروف');
    } finally {
      this.busy.set(false);
    }
  }
}
