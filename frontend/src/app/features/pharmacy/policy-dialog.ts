import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { InsuranceCompany, InsurancePolicy } from '../../domain/payment/insurance';
import { InsuranceCompaniesService } from '../../domain/payment/insurance-companies.service';
import { KitDialogFrame, KitFormField, readMoneyEntry } from '../../shared';
import { copayError } from '../../domain/pharmacy/claim-rules';
import { refusalText } from './refusal';

/** A policy (coverage class) of a company: its name, the patient's share, the cap and whether it needs approval. */
@Component({
  selector: 'app-policy-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame [title]="(data.policy ? 'تعديل فئة — ' : 'فئة جديدة — ') + data.company.name" testId="policy-dialog">
      <kit-form-field label="اسم الفئة"><input class="k-input" data-testid="policy-name" [value]="name()" (input)="name.set($any($event.target).value)" /></kit-form-field>
      <kit-form-field label="نسبة تحمّل المريض %"><input class="k-input" dir="ltr" inputmode="decimal" data-testid="policy-copay" [value]="copay()" (input)="copay.set($any($event.target).value)" /></kit-form-field>
      <kit-form-field label="سقف التغطية (فارغ = بلا سقف)"><input class="k-input" dir="ltr" inputmode="decimal" data-testid="policy-cap" [value]="cap()" (input)="cap.set($any($event.target).value)" /></kit-form-field>
      <label class="p-row"><input type="checkbox" data-testid="policy-approval" [checked]="approval()" (change)="approval.set(!approval())" /> تتطلب موافقة مسبقة</label>
      <label class="p-row"><input type="checkbox" [checked]="active()" (change)="active.set(!active())" /> فعّالة</label>
      @if (error()) { <p class="p-error" role="alert" data-testid="policy-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(false)">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="policy-save" [disabled]="busy()" (click)="save()">حفظ</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PolicyDialog {
  protected readonly data = inject<{ company: InsuranceCompany; policy: InsurancePolicy | null }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly companies = inject(InsuranceCompaniesService);
  private readonly notices = inject(NoticeService);
  private readonly decimals = inject(StoreSettingsService).shopDecimals;
  protected readonly name = signal(this.data.policy?.policy_name ?? '');
  protected readonly copay = signal(String(this.data.policy?.co_pay_percentage ?? '10'));
  protected readonly cap = signal(this.data.policy?.max_coverage_amount === null || this.data.policy?.max_coverage_amount === undefined ? '' : String(this.data.policy.max_coverage_amount));
  protected readonly approval = signal(this.data.policy?.requires_pre_approval ?? false);
  protected readonly active = signal(this.data.policy?.is_active ?? true);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const cap = readMoneyEntry(this.cap(), this.decimals());
    const copay = readMoneyEntry(this.copay(), 2);
    const problem = !this.name().trim() ? 'اسم الفئة مطلوب.' : copayError(this.copay()) ?? (cap && !cap.ok ? cap.error : null);
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      await this.companies.savePolicy({
        id: this.data.policy?.id, company: this.data.company.id, policy_name: this.name().trim(), co_pay_percentage: copay && copay.ok ? moneyToText(copay.value, 2) : this.copay().trim(),
        max_coverage_amount: cap && cap.ok ? moneyToText(cap.value, this.decimals()) : null, requires_pre_approval: this.approval(), is_active: this.active(),
      });
      this.notices.success('حُفظت الفئة');
      this.ref.close(true);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر حفظ الفئة.'));
    } finally {
      this.busy.set(false);
    }
  }
}
