import { ChangeDetectionStrategy, Component, OnInit, inject, input, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ActionGuard } from './action-guard';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService } from './hr.service';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

type Row = Record<string, unknown>;

/** The default calendar's holidays by date: add one, delete one after asking. */
@Component({
  selector: 'app-holidays-panel',
  imports: [KitDateInput, KitSubmit, KitForm],
  template: `
    <section class="p-card" data-testid="holidays" kitForm>
      <div class="p-row">
        <strong>العطل الرسمية</strong><span class="spacer"></span>
        <kit-date-input testId="holiday-date" [value]="date()" (valueChange)="date.set($event)" />
        <input class="k-input" data-testid="holiday-name" placeholder="اسم العطلة" [value]="name()" (input)="name.set($any($event.target).value)" />
        <label class="p-row"><input type="checkbox" data-testid="holiday-paid" [checked]="paid()" (change)="paid.set($any($event.target).checked)" /> مدفوعة</label>
        <button type="button" class="btn btn--small btn--primary" data-testid="holiday-add" [disabled]="busy()" kitSubmit (kitSubmit)="add()">إضافة</button>
      </div>
      <table class="kit-plain-table">
        <tbody>
          @for (h of holidays(); track h['id']) {
            <tr data-testid="holiday-row"><td>{{ h['holiday_date'] }}</td><td>{{ h['name'] }}</td><td>{{ h['is_paid'] ? 'مدفوعة' : 'غير مدفوعة' }}</td>
              <td><button type="button" class="btn btn--small" data-testid="holiday-delete" [disabled]="busy()" (click)="remove(h)">حذف</button></td></tr>
          } @empty { <tr><td class="p-note">لا عطل مسجلة</td></tr> }
        </tbody>
      </table>
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class HolidaysPanelComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  readonly calendar = input.required<unknown>();
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;
  protected readonly holidays = signal<Row[]>([]);
  protected readonly date = signal('');
  protected readonly name = signal('');
  protected readonly paid = signal(true);

  ngOnInit(): void {
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      const rows = await this.hr.all('holidays/', { calendar_id: String(this.calendar()) });
      this.holidays.set(rows.sort((a, b) => String(a['holiday_date']).localeCompare(String(b['holiday_date']))));
    } catch {
      this.holidays.set([]);
    }
  }

  protected add(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.calendar() || !this.date() || !this.name().trim()) return;
      try {
        await this.hr.post('holidays/', { calendar: this.calendar(), holiday_date: this.date(), name: this.name().trim(), is_paid: this.paid() });
        this.date.set('');
        this.name.set('');
        this.paid.set(true);
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['non_field_errors', 'detail'], HR_TEXTS.holidayAddFailed));
      }
    });
  }

  protected remove(h: Row): Promise<void> {
    return this.guard.run(async () => {
      if (!(await this.confirm.askDelete({ title: 'حذف العطلة', deleting: `العطلة «${h['name']}» بتاريخ ${h['holiday_date']}` }))) return;
      try {
        await this.hr.delete(`holidays/${h['id']}/`);
        this.holidays.update((list) => list.filter((x) => x['id'] !== h['id']));
      } catch {
        this.notices.error(HR_TEXTS.holidayDeleteFailed);
      }
    });
  }
}
