import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService } from './hr.service';
import { EmployeeFormValue, contractChange, createBody, emptyEmployeeForm, employeeFormError, employeeFormOf, employeePatch } from './employee-rules';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

type Row = Record<string, unknown>;
type Key = keyof EmployeeFormValue;

const TEXT_FIELDS: { key: Key; label: string }[] = [
  { key: 'name', label: 'الاسم' }, { key: 'employee_code', label: 'الرمز' }, { key: 'phone', label: 'الهاتف' }, { key: 'email', label: 'البريد' },
  { key: 'national_id', label: 'رقم الهوية' }, { key: 'job_title', label: 'الوظيفة' }, { key: 'department', label: 'القسم' },
];

/** A new employee with their first contract, or an employee's edit (a new contract from today only when its terms changed). */
@Component({
  selector: 'app-employee-form',
  imports: [KitDateInput, RouterLink, KitSubmit, KitForm],
  template: `
    <section class="p-screen p-form" data-testid="employee-form" kitForm>
      <header class="p-head"><div class="p-head__text"><h1>{{ id ? 'تعديل موظف' : 'موظف جديد' }}</h1></div><span class="spacer"></span><a class="btn" routerLink="/hr/employees">رجوع</a></header>
      @if (error()) { <p class="p-error" data-testid="employee-error">{{ error() }}</p> }
      <div class="p-card p-grid">
        @for (f of textFields; track f.key) {
          <label>{{ f.label }} <input class="k-input" [attr.data-testid]="'ef-' + f.key" [value]="value()[f.key]" (input)="set(f.key, $any($event.target).value)" /></label>
        }
        <label>تاريخ التعيين <kit-date-input testId="ef-hire_date" [value]="value().hire_date" (valueChange)="set('hire_date', $event)" /></label>
      </div>
      <div class="p-card p-grid">
        <label>أساس الأجر
          <select class="k-input" data-testid="ef-pay_basis" (change)="set('pay_basis', $any($event.target).value)">
            @for (b of bases; track b[0]) { <option [value]="b[0]" [selected]="value().pay_basis === b[0]">{{ b[1] }}</option> }
          </select></label>
        <label>الأجر الأساسي <input class="k-input" inputmode="decimal" data-testid="ef-base_rate" [value]="value().base_rate" (input)="set('base_rate', $any($event.target).value)" /></label>
        <label>أيام العمل في الشهر <input class="k-input" inputmode="numeric" data-testid="ef-days" [value]="value().work_days_per_month" (input)="set('work_days_per_month', $any($event.target).value)" /></label>
        <label>ساعات اليوم <input class="k-input" inputmode="decimal" data-testid="ef-hours" [value]="value().work_hours_per_day" (input)="set('work_hours_per_day', $any($event.target).value)" /></label>
        <label>البدل <input class="k-input" data-testid="ef-allowance_label" [value]="value().allowance_label" (input)="set('allowance_label', $any($event.target).value)" /></label>
        <label>مبلغ البدل <input class="k-input" inputmode="decimal" data-testid="ef-allowance_amount" [value]="value().allowance_amount" (input)="set('allowance_amount', $any($event.target).value)" /></label>
      </div>
      <div class="p-row"><button type="button" class="btn btn--primary" data-testid="employee-save" [disabled]="saving()" kitSubmit (kitSubmit)="save()">حفظ</button></div>
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class EmployeeFormComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  protected readonly id = this.route.snapshot.paramMap.get('id');
  protected readonly textFields = TEXT_FIELDS;
  protected readonly bases = [['monthly', 'شهري'], ['daily', 'يومي'], ['hourly', 'بالساعة'], ['weekly', 'أسبوعي']];
  protected readonly value = signal<EmployeeFormValue>(emptyEmployeeForm(this.hr.today()));
  private loaded: EmployeeFormValue | null = null;
  protected readonly error = signal('');
  protected readonly saving = signal(false);

  async ngOnInit(): Promise<void> {
    if (!this.id) return;
    try {
      const e = await this.hr.get<Row>(`employees/${this.id}/`);
      this.loaded = employeeFormOf(e, this.hr.today());
      this.value.set(this.loaded);
    } catch (e) {
      this.error.set(failText(e, ['detail'], HR_TEXTS.formLoadFailed));
    }
  }

  protected set(key: Key, v: string): void {
    this.value.update((f) => ({ ...f, [key]: v }));
  }

  protected async save(): Promise<void> {
    if (this.saving()) return;
    const f = this.value();
    const refused = employeeFormError(f);
    if (refused) {
      this.error.set(refused);
      return;
    }
    this.saving.set(true);
    this.error.set('');
    const name = f.name.trim();
    const decimals = this.hr.decimals();
    const fallback = this.id ? HR_TEXTS.updateFailed : HR_TEXTS.createFailed;
    const fields = this.id ? ['detail', 'email'] : ['detail', 'error'];
    try {
      if (!this.id) {
        await this.hr.post('employees/', createBody(f, decimals));
        this.notices.success(HR_TEXTS.created(name));
      } else {
        const before = this.loaded ?? f;
        const patch = employeePatch(before, f);
        if (Object.keys(patch).length) await this.hr.patch(`employees/${this.id}/`, patch);
        const contract = contractChange(before, f, decimals);
        // The employee's change counts as saved even when only the new contract fails.
        const contractSaved = !contract || await this.hr.post('contracts/', { employee: Number(this.id) || this.id, ...contract, effective_from: this.hr.today() })
          .then(() => true, () => false);
        this.notices.success(contractSaved ? HR_TEXTS.updated(name) : HR_TEXTS.updatedWithoutContract);
      }
      void this.router.navigateByUrl('/hr/employees');
    } catch (e) {
      this.error.set(failText(e, fields, fallback));
    } finally {
      this.saving.set(false);
    }
  }
}
