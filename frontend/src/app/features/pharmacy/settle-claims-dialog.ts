import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { InsuranceCompaniesService } from '../../domain/payment/insurance-companies.service';
import { KitDialogFrame, KitFormField } from '../../shared';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { InsuranceClaim, checkReceived, claimsTotal, fundTypeOf, settledText } from '../../domain/pharmacy/claim-rules';
import { refusalText } from './refusal';

export interface SettleData {
  company: { id: number | string; name: string };
  claims: InsuranceClaim[];
  decimals: MoneyDecimals;
}

const METHODS: readonly [string, string][] = [['bank_transfer', 'تحويل بنكي'], ['cash', 'نقداً'], ['cheque', 'شيك']];

/** Settling selected claims of one company: what was received goes into a fund, the rest is written off. */
@Component({
  selector: 'app-settle-claims-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="تسوية مطالبات " [subject]="data.company.name" testId="settle-dialog" size="wide">
      <p class="p-row">عدد المطالبات: <strong>{{ data.claims.length }}</strong> — مجموع حصة الشركة: <strong class="ph-total" data-testid="settle-total">{{ totalText }}</strong></p>
      <div class="p-grid">
        <kit-form-field label="المبلغ المقبوض"><input class="k-input" dir="ltr" inputmode="decimal" data-testid="settle-received" [value]="received()" (input)="received.set($any($event.target).value)" /></kit-form-field>
        <kit-form-field label="طريقة القبض">
          <select class="k-input" data-testid="settle-method" [value]="method()" (change)="chooseMethod($any($event.target).value)">
            @for (m of methods; track m[0]) { <option [value]="m[0]">{{ m[1] }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="الصندوق">
          <select class="k-input" data-testid="settle-fund" [value]="fund()" (change)="fund.set($any($event.target).value)">
            <option value="">اختر الصندوق</option>
            @for (f of fitting(); track f.id) { <option [value]="f.id">{{ f.fund_name }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="المرجع"><input class="k-input" data-testid="settle-reference" [value]="reference()" (input)="reference.set($any($event.target).value)" /></kit-form-field>
      </div>
      <kit-form-field label="ملاحظات"><input class="k-input" data-testid="settle-notes" [value]="notes()" (input)="notes.set($any($event.target).value)" /></kit-form-field>
      @if (writeOff(); as w) { <p class="p-note" data-testid="settle-write-off">يُشطب من حساب الشركة: {{ w }}</p> }
      @if (error()) { <p class="p-error" role="alert" data-testid="settle-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(undefined)">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="settle-save" [disabled]="busy()" (click)="save()">تسجيل التسوية</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', './pharmacy.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SettleClaimsDialog {
  protected readonly data = inject<SettleData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<string>>(DialogRef);
  private readonly companies = inject(InsuranceCompaniesService);
  private readonly notices = inject(NoticeService);
  protected readonly methods = METHODS;
  private readonly total = claimsTotal(this.data.claims, this.data.decimals);
  protected readonly totalText = moneyToText(this.total, this.data.decimals);
  protected readonly received = signal(this.totalText);
  protected readonly method = signal('bank_transfer');
  protected readonly fund = signal('');
  protected readonly reference = signal('');
  protected readonly notes = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  private readonly funds = signal<FundRow[]>([]);
  protected readonly fitting = computed(() => this.funds().filter((f) => f.is_active !== false && f.fund_type === fundTypeOf(this.method())));
  protected readonly writeOff = computed(() => {
    const c = checkReceived(this.received(), this.total, this.data.decimals, 'any');
    return c.ok && c.writtenOff > 0 ? moneyToText(c.writtenOff, this.data.decimals) : null;
  });

  constructor() {
    void inject(FundService).getFunds().then((f) => this.funds.set(f)).catch(() => undefined);
  }

  protected chooseMethod(method: string): void {
    this.method.set(method);
    if (!this.fitting().some((f) => String(f.id) === this.fund())) this.fund.set('');
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const check = checkReceived(this.received(), this.total, this.data.decimals, this.fund() || null);
    if (!check.ok) {
      this.error.set(check.error);
      return;
    }
    this.busy.set(true);
    this.error.set(null);
    try {
      await this.companies.settle(this.data.company.id, {
        claims: this.data.claims.map((c) => c.id), received_amount: moneyToText(check.received, this.data.decimals), fund: check.received > 0 ? this.fund() : null,
        payment_method: this.method(), reference: this.reference().trim(), notes: this.notes().trim(),
      });
      const done = settledText(check.received, check.writtenOff, this.data.decimals);
      this.notices.success(done);
      this.ref.close(done);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّرت التسوية.'));
    } finally {
      this.busy.set(false);
    }
  }
}
