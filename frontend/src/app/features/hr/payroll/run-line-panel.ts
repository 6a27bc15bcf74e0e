import { ChangeDetectionStrategy, Component, ElementRef, computed, effect, inject, input, output, signal, viewChild } from '@angular/core';
import { RouterLink } from '@angular/router';
import { sign, toText } from '../../../core/money';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { NoticeService } from '../../../core/notices/notice.service';
import { AuthService } from '../../../core/session/auth.service';
import { ReceiptPrinter } from '../../../printing/receipt/receipt-printer';
import { DownloadService } from '../../../shared/download/download.service';
import { FundRow } from '../../../domain/funds/fund-row';
import { ActionGuard } from '../action-guard';
import { failText } from '../hr-messages';
import { HrService } from '../hr.service';
import { LineAdjustForm, RUNS_ADJUST } from './line-adjust-form';
import { LineAdvancePicker } from './line-advance-picker';
import { PaymentForm, amountNotBelowZero, paymentBody, paymentFormFor } from './line-forms';
import { LOST_PAYMENT_TEXT, advancesEditable, lineRemaining } from './pay-rules';
import { PayrollAmountPipe } from './payroll-amount.pipe';

type Row = Record<string, unknown>;

/** One line of a run in the runs tab: its payment form, manual net, salary items, credit-purchase deduction, payslip and removal. */
@Component({
  selector: 'app-run-line-panel',
  imports: [RouterLink, LineAdjustForm, LineAdvancePicker, PayrollAmountPipe],
  template: `
    <section class="p-card" data-testid="line-panel">
      <div class="p-row"><strong>{{ name() }}</strong><span class="p-tag">المتبقي {{ remainingText() }}</span><span class="spacer"></span>
        <a class="btn btn--small" [routerLink]="['/hr/payroll', run()['id'], 'lines', line()['id']]" [queryParams]="{ from: 'runs' }">الحاسبة</a>
        <button type="button" class="btn btn--small" data-testid="line-payslip-pdf" (click)="payslipPdf()">قسيمة PDF</button>
        <button type="button" class="btn btn--small" data-testid="line-payslip-print" (click)="printPayslip()">طباعة القسيمة</button>
        @if (removable()) { <button type="button" class="btn btn--small btn--danger" data-testid="line-remove" [disabled]="busy()" (click)="removeLine()">إزالة من المسيّر</button> }
      </div>

      @if (payable()) {
        <fieldset class="p-row" data-testid="line-pay-form"><legend>صرف الراتب</legend>
          <select class="k-input" data-testid="pay-method" [value]="pay().method" (change)="setPay({ method: $any($event.target).value })">
            <option value="cash">نقداً</option><option value="bank">تحويل بنكي</option>
          </select>
          @if (pay().method === 'cash') {
            <label>المبلغ النقدي <input class="k-input" data-testid="pay-cash" inputmode="decimal" [value]="pay().cash" (input)="setPay({ cash: $any($event.target).value })" /></label>
          } @else {
            <label>مبلغ التحويل <input class="k-input" data-testid="pay-bank" inputmode="decimal" [value]="pay().bank" (input)="setPay({ bank: $any($event.target).value })" /></label>
            <label>رقم الحوالة <input class="k-input" data-testid="pay-reference" [value]="pay().reference" (input)="setPay({ reference: $any($event.target).value })" /></label>
          }
          <select class="k-input" data-testid="pay-fund" [value]="pay().fundId" (change)="setPay({ fundId: $any($event.target).value })">
            @for (f of funds(); track f.id) { <option [value]="f.id">{{ f.fund_name }}</option> }
          </select>
          <label>البيان <input class="k-input" data-testid="pay-notes" [value]="pay().notes" (input)="setPay({ notes: $any($event.target).value })" /></label>
          <button type="button" class="btn btn--primary" data-testid="pay-send" [disabled]="busy()" (click)="sendPayment()">صرف</button>
        </fieldset>
      }

      @if (adjustable()) {
        <fieldset class="p-row"><legend>المستحق اليدوي</legend>
          <input class="k-input" data-testid="line-net" inputmode="decimal" placeholder="المستحق" [value]="net()" (input)="net.set($any($event.target).value)" />
          <input class="k-input" data-testid="line-net-reason" placeholder="سبب التعديل" [value]="netReason()" (input)="netReason.set($any($event.target).value)" />
          <button type="button" class="btn" data-testid="line-net-save" [disabled]="busy()" (click)="saveNet()">حفظ المستحق</button>
          @if (line()['is_manual']) { <button type="button" class="btn btn--small" data-testid="line-net-reset" [disabled]="busy()" (click)="resetNet()">العودة لما حسبه النظام</button> }
        </fieldset>
        <app-line-adjust-form [run]="run()" [line]="line()" [texts]="adjustTexts" (changed)="changed.emit()" />
        @if (advancesEditable()) { <app-line-advance-picker [run]="run()" [line]="line()" variant="runs" (changed)="changed.emit()" /> }
      }

      <div class="p-card" #slip data-testid="payslip-preview">
        <h2>قسيمة راتب</h2><p>{{ name() }} — {{ run()['period_code'] }}</p>
        <table><tbody>
          @for (c of components(); track c['id']) { <tr><td>{{ c['label'] }}</td><td>{{ c['amount'] | payrollAmount }}</td></tr> }
          <tr><td>خصم السلف</td><td>{{ line()['advance_deduction'] | payrollAmount }}</td></tr>
          <tr><td>خصم المشتريات الآجلة</td><td>{{ line()['client_deduction'] ?? '0' }}</td></tr>
          <tr><td>الصافي</td><td>{{ line()['net_amount'] | payrollAmount }}</td></tr>
          @if (line()['is_manual']) { <tr><td>سبب التعديل</td><td>{{ line()['manual_reason'] }}</td></tr> }
        </tbody></table>
      </div>
    </section>
  `,
  styleUrl: '../../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RunLinePanel {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly printer = inject(ReceiptPrinter);
  private readonly downloads = inject(DownloadService);
  readonly run = input.required<Row>();
  readonly line = input.required<Row>();
  readonly funds = input<FundRow[]>([]);
  /** The run changed (or may have: a payment whose answer was lost): read it again. */
  readonly changed = output<void>();
  private readonly slip = viewChild.required<ElementRef<HTMLElement>>('slip');
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;

  protected readonly pay = signal<PaymentForm>({ method: 'cash', cash: '', bank: '', fundId: '', reference: '', notes: '' });
  protected readonly net = signal('');
  protected readonly netReason = signal('');
  protected readonly adjustTexts = RUNS_ADJUST;

  protected readonly name = computed(() => String(this.line()['employee_name'] ?? ''));
  private readonly d = () => this.hr.decimals();
  protected readonly remainingText = computed(() => toText(lineRemaining(this.line()), this.d()));
  private readonly status = computed(() => String(this.run()['status']));
  protected readonly payable = computed(() => ['approved', 'partially_paid'].includes(this.status()) && sign(lineRemaining(this.line())) > 0
    && this.auth.can('hr.payroll_pay'));
  protected readonly adjustable = computed(() => ['calculated', 'approved', 'partially_paid', 'paid'].includes(this.status()) && this.line()['status'] !== 'void'
    && this.auth.can('hr.payroll_adjust'));
  protected readonly advancesEditable = computed(() => advancesEditable(this.run(), this.line()) && this.auth.can('hr.payroll_adjust'));
  protected readonly removable = computed(() => this.status() === 'calculated' && Number(this.line()['paid_amount'] ?? 0) === 0 && this.auth.can('hr.payroll_adjust'));
  protected readonly components = computed(() => (this.line()['components'] as Row[] | undefined) ?? []);

  constructor() {
    // A new line (or its new figures) starts the forms again.
    effect(() => {
      const line = this.line();
      this.pay.set(paymentFormFor(line, String(this.run()['period_code'] ?? ''), this.remainingText(), this.funds()[0]?.id ?? ''));
      this.net.set(String(line['net_amount'] ?? ''));
      this.netReason.set(String(line['manual_reason'] ?? ''));
    });
  }

  private refuse(text: string): void {
    this.notices.error(text);
  }

  protected setPay(p: Partial<PaymentForm>): void {
    this.pay.update((f) => ({ ...f, ...p }));
  }

  private path(action: string): string {
    return `runs/${this.run()['id']}/${action}/`;
  }

  private async attempt(work: () => Promise<unknown>, success: string, fields: readonly string[], failure: string): Promise<void> {
    try {
      await work();
      this.notices.success(success);
      this.changed.emit();
    } catch (e) {
      this.notices.error(failText(e, fields, failure));
    }
  }

  /** One request per payment; a lost answer is not sent again, the run is read again to show what was paid. */
  protected sendPayment(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.payable()) return;
      const made = paymentBody(this.pay(), this.run(), this.line(), this.d());
      if ('error' in made) return this.refuse(made.error);
      try {
        const sent = await this.hr.sendOnce('payments/', made.body);
        if ('answer' in sent) this.notices.success('تم صرف الراتب وتخصيص الدفعة بنجاح');
        else this.notices.warning(LOST_PAYMENT_TEXT);
        this.changed.emit();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'حدث خطأ أثناء صرف الراتب'));
      }
    });
  }

  protected saveNet(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.adjustable()) return;
      const value = amountNotBelowZero(this.net(), this.d());
      if (value === null) return this.refuse('اكتب المستحق رقماً لا يقلّ عن صفر');
      if (!this.netReason().trim()) return this.refuse('اكتب سبب التعديل — يظهر في قسيمة الراتب');
      await this.attempt(() => this.hr.post(this.path('set_line_net'), { line_id: this.line()['id'], net_amount: value, reason: this.netReason().trim() }),
        `صار مستحق ${this.name()} ${value}`, ['detail', 'error'], 'تعذّر حفظ المستحق');
    });
  }

  protected resetNet(): Promise<void> {
    return this.guard.run(() => this.attempt(() => this.hr.post(this.path('set_line_net'), { line_id: this.line()['id'], clear: true }),
      `عاد مستحق ${this.name()} إلى ما حسبه النظام`, ['detail', 'error'], 'تعذّر إعادة المستحق'));
  }

  protected removeLine(): Promise<void> {
    return this.guard.run(async () => {
      const ok = await this.confirm.askDelete({ title: 'إزالة موظف من المسيّر', deleting: `سطر ${this.name()} من المسيّر ${String(this.run()['run_number'] ?? '')}`,
        message: 'يُزال السطر من هذا المسيّر المحسوب فقط مع فكّ حجز السلف والعمولات، ويمكن إعادة حسابه لاحقاً.' });
      if (!ok) return;
      await this.attempt(() => this.hr.post(this.path('remove_line'), { line_id: this.line()['id'] }), `أُزيل ${this.name()} من المسيّر`, ['detail', 'error'], 'تعذّر إزالة السطر');
    });
  }

  protected payslipPdf(): void {
    void this.downloads.fetch(`hr/${this.path('payslip')}`, { line_id: String(this.line()['id']), fmt: 'pdf' }, `قسيمة_${this.name()}.pdf`)
      .catch(() => this.notices.error('تعذّر تنزيل كشف الراتب'));
  }

  protected printPayslip(): void {
    void this.printer.printElement(this.slip().nativeElement, 'payslip', 'قسيمة راتب');
  }
}
