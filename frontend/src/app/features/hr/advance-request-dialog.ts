import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ZERO, sign, toNumber } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { KitDateInput, KitDialogFrame, KitFormField, KitSubmit } from '../../shared';
import { ActionGuard } from './action-guard';
import { amountText, readAmount } from './hr-amounts';
import { HrService } from './hr.service';

type Row = Record<string, unknown>;

/** A quick advance request: it waits for approval, with its instalment plan made by the server. */
@Component({
  selector: 'app-advance-request-dialog',
  imports: [KitDateInput, KitDialogFrame, KitFormField, KitSubmit],
  template: `
    <kit-dialog-frame title="طلب سلفة سريع" testId="advance-request">
      <kit-form-field label="الموظف" [required]="true">
        <select class="k-input" data-testid="request-employee" (change)="employee.set($any($event.target).value)">
          <option value="">اختر الموظف</option>
          @for (e of data.employees; track e['id']) { <option [value]="e['id']">{{ e['name'] }}</option> }
        </select>
      </kit-form-field>
      <kit-form-field label="المبلغ" [required]="true">
        <input class="k-input" data-testid="request-amount" inputmode="decimal" [value]="amount()" (input)="amount.set($any($event.target).value)" />
      </kit-form-field>
      <kit-form-field label="عدد الأقساط">
        <input class="k-input" data-testid="request-count" inputmode="numeric" [value]="count()" (input)="count.set($any($event.target).value)" />
      </kit-form-field>
      <kit-form-field label="تاريخ الطلب">
        <kit-date-input testId="request-date" [value]="date()" (valueChange)="date.set($event)" />
      </kit-form-field>
      <kit-form-field label="السبب">
        <input class="k-input" data-testid="request-reason" [value]="reason()" (input)="reason.set($any($event.target).value)" />
      </kit-form-field>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="request-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">تقديم الطلب</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AdvanceRequestDialog {
  protected readonly ref = inject(DialogRef);
  protected readonly data = inject<{ employees: Row[] }>(DIALOG_DATA);
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  protected readonly employee = signal('');
  protected readonly amount = signal('500');
  protected readonly count = signal('1');
  protected readonly date = signal(this.hr.today());
  protected readonly reason = signal('');
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;

  protected save(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.employee()) {
        this.notices.error('يرجى اختيار الموظف');
        return;
      }
      const amount = readAmount(this.amount());
      if (!amount || sign(amount) <= 0) {
        this.notices.error('يرجى إدخال مبلغ صحيح');
        return;
      }
      const reason = this.reason().trim();
      try {
        await this.hr.post('advances/', { pay_now: false, employee: Number(this.employee()) || this.employee(), amount: amountText(amount, this.hr.decimals()),
          installments_count: Math.max(1, Math.trunc(toNumber(readAmount(this.count()) ?? ZERO))),
          request_date: this.date(), ...(reason ? { reason } : {}) });
        this.notices.success('تم تقديم طلب السلفة وتوليد خطة الأقساط بنجاح');
        this.ref.close(true);
      } catch {
        this.notices.error('حدث خطأ أثناء حفظ طلب السلفة');
      }
    });
  }
}
