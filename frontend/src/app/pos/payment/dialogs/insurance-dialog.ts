import { MoneyTextPipe } from '../../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, Thousandths } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { Fund } from '../../../domain/payment/pos-payment.service';
import { InsuranceCompaniesService } from '../../../domain/payment/insurance-companies.service';
import { InsuranceCompany, InsuranceForm, InsurancePolicy, insuranceCheckout, insuranceFormError, insuranceSplit } from '../../../domain/payment/insurance';

export interface InsuranceDialogData {
  total: Thousandths;
  decimals: MoneyDecimals;
  cashFunds: Fund[];
  bankFunds: Fund[];
}

export type InsuranceDialogResult = ReturnType<typeof insuranceCheckout>;

/** A sale on a patient's medical insurance: the patient pays a share now, the company's goes on its account. */
@Component({
  selector: 'app-pos-insurance-dialog',
  imports: [MoneyTextPipe, FormsModule, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame title="بيع على التأمين الصحي" testId="insurance-dialog" size="wide">
      <p class="muted ins__lead">حصة المريض تُقبض الآن، وحصة الشركة ذمّة على حسابها</p>
      @if (local()) { <p class="ins__note" data-testid="insurance-local">عرض محلي بلا اتصال — يتم استخدام شركات التأمين المحفوظة محلياً.</p> }
      @if (loadError(); as e) {
        <p class="ins__error" role="alert" data-testid="insurance-load-error">{{ e }}</p>
      } @else if (companies(); as list) {
        @if (!list.length) {
          <p class="ins__error" data-testid="insurance-none">لا توجد شركات تأمين نشطة. أضفها من «الصيدلية ← التأمين» أولاً.</p>
        } @else {
          <div class="ins__grid">
            <kit-form-field label="الشركة">
              <select class="k-input" data-testid="insurance-company" [ngModel]="company()?.id" (ngModelChange)="pickCompany($event)">
                @for (c of list; track c.id) { <option [ngValue]="c.id">{{ c.name }}</option> }
              </select>
            </kit-form-field>
            <kit-form-field label="الفئة">
              <select class="k-input" data-testid="insurance-policy" [ngModel]="policy()?.id" (ngModelChange)="pickPolicy($event)">
                @for (p of company()?.policies ?? []; track p.id) { <option [ngValue]="p.id">{{ p.policy_name }}</option> }
              </select>
            </kit-form-field>
            <kit-form-field label="رقم بطاقة التأمين" [required]="true">
              <input class="k-input" dir="ltr" data-testid="insurance-card" [ngModel]="cardNumber()" (ngModelChange)="cardNumber.set($event)" />
            </kit-form-field>
            <kit-form-field label="رقم الموافقة المسبقة" [required]="!!policy()?.requires_pre_approval">
              <input class="k-input" dir="ltr" data-testid="insurance-approval" [ngModel]="approvalNumber()" (ngModelChange)="approvalNumber.set($event)" />
            </kit-form-field>
            <kit-form-field label="اسم المريض">
              <input class="k-input" data-testid="insurance-patient" [ngModel]="patientName()" (ngModelChange)="patientName.set($event)" />
            </kit-form-field>
            <kit-form-field label="حصة المريض">
              <kit-money-input testId="insurance-patient-share" [decimals]="data.decimals" [value]="split()?.patient ?? null" (valueChange)="typedShare.set($event)" />
            </kit-form-field>
          </div>
          @if (split(); as s) {
            <dl class="ins__split">
              <div><dt>الإجمالي</dt><dd>{{ data.total | moneyText: data.decimals }}</dd></div>
              <div><dt>حصة المريض</dt><dd data-testid="insurance-patient-amount">{{ s.patient | moneyText: data.decimals }}</dd></div>
              <div><dt>حصة الشركة</dt><dd data-testid="insurance-company-amount">{{ s.insurance | moneyText: data.decimals }}</dd></div>
            </dl>
            @if (s.cappedAt !== null) { <p class="ins__note" data-testid="insurance-cap">بلغت حصة الشركة سقف التغطية ({{ s.cappedAt | moneyText: data.decimals }}) — الباقي على المريض.</p> }
            @if (s.patient > 0) {
              <div class="ins__grid">
                <div class="ins__pays" role="group" aria-label="يدفع المريض">
                  <button type="button" class="btn" data-testid="insurance-pays-cash" [attr.aria-pressed]="pays() === 'cash'" (click)="choosePays('cash')">نقداً</button>
                  <button type="button" class="btn" data-testid="insurance-pays-card" [attr.aria-pressed]="pays() === 'card'" (click)="choosePays('card')">بطاقة</button>
                </div>
                <kit-form-field label="الصندوق">
                  <select class="k-input" data-testid="insurance-fund" [ngModel]="fund()" (ngModelChange)="fund.set($event)">
                    @for (f of pays() === 'cash' ? data.cashFunds : data.bankFunds; track f.id) { <option [ngValue]="f.id">{{ f.name }}</option> }
                  </select>
                </kit-form-field>
              </div>
            }
          }
          @if (tried() && error(); as e) { <p class="ins__error" role="alert" data-testid="insurance-error">{{ e }}</p> }
        }
      } @else {
        <p class="muted">جارٍ تحميل شركات التأمين…</p>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="insurance-confirm" [disabled]="!companies()?.length" (click)="confirm()">تأكيد البيع على التأمين</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .ins__lead { margin: 0 0 8px; }
    .ins__grid { display: grid; grid-template-columns: 1fr 1fr; gap: 0 12px; }
    .ins__split { margin: 4px 0 8px; display: grid; grid-template-columns: repeat(3, 1fr); gap: 8px; }
    .ins__split div { padding: 6px 10px; border-radius: 10px; background: var(--k-primary-soft); }
    .ins__split dt { font-size: 12px; color: var(--k-muted); }
    .ins__split dd { margin: 0; font-weight: 700; font-variant-numeric: tabular-nums; }
    .ins__pays { display: flex; gap: 6px; align-items: end; padding-bottom: 12px; }
    .ins__pays .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); }
    .ins__note { margin: 0 0 8px; color: var(--k-warning, #b54708); }
    .ins__error { margin: 0 0 8px; color: var(--k-danger, #b42318); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class InsuranceDialog {
  protected readonly data = inject<InsuranceDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<InsuranceDialogResult>>(DialogRef);
  private readonly service = inject(InsuranceCompaniesService);
  protected readonly companies = signal<InsuranceCompany[] | null>(null);
  protected readonly local = signal(false);
  protected readonly loadError = signal<string | null>(null);
  protected readonly company = signal<InsuranceCompany | null>(null);
  protected readonly policy = signal<InsurancePolicy | null>(null);
  protected readonly cardNumber = signal('');
  protected readonly approvalNumber = signal('');
  protected readonly patientName = signal('');
  protected readonly typedShare = signal<Thousandths | null>(null);
  protected readonly pays = signal<'cash' | 'card'>('cash');
  protected readonly fund = signal<string | number | null>(this.data.cashFunds[0]?.id ?? null);
  protected readonly tried = signal(false);
  protected readonly split = computed(() => {
    const p = this.policy();
    return p ? insuranceSplit(this.data.total, p, this.typedShare(), this.data.decimals) : null;
  });
  private readonly form = computed<InsuranceForm>(() => ({
    company: this.company(), policy: this.policy(), cardNumber: this.cardNumber(), approvalNumber: this.approvalNumber(),
    patientName: this.patientName(), patientPays: this.pays(), fund: this.fund(),
  }));
  protected readonly error = computed(() => {
    const s = this.split();
    return s ? insuranceFormError(this.form(), s) : 'اختر الشركة والفئة.';
  });

  constructor() {
    this.service.load().then((r) => {
      this.local.set(r.local);
      this.companies.set(r.companies);
      if (r.companies[0]) this.pickCompany(r.companies[0].id);
    }, (e: Error) => this.loadError.set(e.message));
  }

  protected pickCompany(id: unknown): void {
    const c = this.companies()?.find((x) => x.id === id) ?? null;
    this.company.set(c);
    this.policy.set(c?.policies?.[0] ?? null);
    this.typedShare.set(null);
  }

  protected pickPolicy(id: unknown): void {
    this.policy.set(this.company()?.policies?.find((p) => p.id === id) ?? null);
    this.typedShare.set(null);
  }

  protected choosePays(kind: 'cash' | 'card'): void {
    this.pays.set(kind);
    this.fund.set((kind === 'cash' ? this.data.cashFunds : this.data.bankFunds)[0]?.id ?? null);
  }

  protected confirm(): void {
    this.tried.set(true);
    const s = this.split();
    if (!s || this.error()) return;
    this.ref.close(insuranceCheckout(this.form(), s, this.data.decimals));
  }
}
