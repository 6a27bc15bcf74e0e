import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { STATUS_LABELS } from './attendance-status';
import { HR_TEXTS, failText, periodLockText } from './hr-messages';
import { HrRefusal, HrService, SELF_ATTENDANCE } from './hr.service';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

type Row = Record<string, unknown>;

/** One day of attendance recorded by hand. */
@Component({
  selector: 'app-attendance-form',
  imports: [KitDateInput, RouterLink, KitSubmit, KitForm],
  template: `
    <section class="p-screen p-form" data-testid="attendance-form" kitForm>
      <header class="p-head"><div class="p-head__text"><h1>تسجيل حضور يدوي</h1></div><span class="spacer"></span><a class="btn" routerLink="/hr/attendance">رجوع</a></header>
      @if (error()) { <p class="p-error" data-testid="attendance-form-error">{{ error() }}</p> }
      <div class="p-card p-grid">
        <label>الموظف <select class="k-input" data-testid="mf-employee" (change)="employee.set($any($event.target).value)">
          <option value="">اختر الموظف</option>
          @for (e of employees(); track e['id']) { <option [value]="e['id']" [selected]="employee() === '' + e['id']">{{ e['name'] }}</option> }
        </select></label>
        <label>التاريخ <kit-date-input testId="mf-date" [value]="date()" (valueChange)="date.set($event)" /></label>
        <label>الحالة <select class="k-input" data-testid="mf-status" (change)="status.set($any($event.target).value)">
          @for (s of statuses; track s[0]) { <option [value]="s[0]" [selected]="status() === s[0]">{{ s[1] }}</option> }
        </select></label>
        <label>الحضور <input class="k-input" type="time" data-testid="mf-in" [value]="checkIn()" (change)="checkIn.set($any($event.target).value)" /></label>
        <label>الانصراف <input class="k-input" type="time" data-testid="mf-out" [value]="checkOut()" (change)="checkOut.set($any($event.target).value)" /></label>
        <label>الساعات <input class="k-input" inputmode="decimal" data-testid="mf-hours" [value]="hours()" (input)="hours.set($any($event.target).value)" /></label>
        <label>الإضافي <input class="k-input" inputmode="decimal" data-testid="mf-overtime" [value]="overtime()" (input)="overtime.set($any($event.target).value)" /></label>
        <label>ملاحظات <input class="k-input" data-testid="mf-notes" [value]="notes()" (input)="notes.set($any($event.target).value)" /></label>
      </div>
      <div class="p-row"><button type="button" class="btn btn--primary" data-testid="mf-save" [disabled]="saving()" kitSubmit (kitSubmit)="save()">حفظ</button></div>
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AttendanceFormComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  protected readonly statuses = Object.entries(STATUS_LABELS).filter(([k]) => k !== 'not_recorded');
  protected readonly employees = signal<Row[]>([]);
  protected readonly employee = signal(this.route.snapshot.queryParamMap.get('employee_id') ?? '');
  protected readonly date = signal(this.route.snapshot.queryParamMap.get('date') ?? this.hr.today());
  protected readonly status = signal('present');
  protected readonly checkIn = signal('08:00');
  protected readonly checkOut = signal('16:00');
  protected readonly hours = signal('8');
  protected readonly overtime = signal('0');
  protected readonly notes = signal('');
  protected readonly error = signal('');
  protected readonly saving = signal(false);

  async ngOnInit(): Promise<void> {
    const list = await this.hr.employees({ is_active: true }).then((r) => r.data).catch(() => []);
    this.employees.set(list);
    if (!this.employee() && list.length) this.employee.set(String(list[0]['id']));
  }

  protected async save(): Promise<void> {
    if (this.saving()) return;
    if (!this.employee()) {
      this.error.set(HR_TEXTS.chooseEmployee);
      return;
    }
    this.saving.set(true);
    const at = (t: string) => (t ? `${this.date()}T${t}:00` : null);
    try {
      const chosen = this.employees().find((e) => String(e['id']) === this.employee());
      if (await this.hr.isSelf(this.employee(), chosen?.['user'])) throw new HrRefusal(403, SELF_ATTENDANCE);
      await this.hr.post('attendance/', {
        employee: Number(this.employee()) || this.employee(), date: this.date(), status: this.status(), check_in: at(this.checkIn()), check_out: at(this.checkOut()),
        worked_hours: Number(this.hours()) || 0, overtime_hours: Number(this.overtime()) || 0, is_system: false, notes: this.notes().trim(),
      });
      this.notices.success(HR_TEXTS.manualSaved);
      void this.router.navigateByUrl('/hr/attendance');
    } catch (e) {
      this.error.set(periodLockText(e) ?? failText(e, ['detail', 'error'], HR_TEXTS.manualFailed));
    } finally {
      this.saving.set(false);
    }
  }
}
