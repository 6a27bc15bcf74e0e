import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { FallbackScreen, LoadSequence, OfflineGate } from '../../shared';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService, cleanQuery } from './hr.service';
import { DownloadService } from '../../shared/download/download.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';

type Row = Record<string, unknown>;

/** One line about a contract: basis, rate, frequency and days a month or hours a day. */
export function contractSummary(c: Row | null | undefined): string {
  if (!c) return HR_TEXTS.noContract;
  const extent = c['pay_basis'] === 'hourly' ? `${c['work_hours_per_day']} ساعة/يوم` : `${c['work_days_per_month']} يوم/شهر`;
  return `${c['pay_basis_display'] ?? c['pay_basis']} — ${c['base_rate']} — ${c['pay_frequency']} — ${extent}`;
}

/** The staff directory: search, department, active only; the mirror's list offline. */
@Component({
  selector: 'app-employees-directory',
  imports: [OfflineGate, RouterLink],
  template: `
    <section class="p-screen" data-testid="employees-directory">
      <header class="p-head"><div class="p-head__text"><h1>الموظفون</h1><p>العقود والملفات والصرف السريع</p></div>
        <span class="spacer"></span>
        <button type="button" class="btn" data-testid="employees-export" title="سجل كل الموظفين بالفلاتر الحالية" (click)="exportAll()">تصدير السجل Excel</button>
        <a class="btn btn--primary" routerLink="/hr/employees/new" data-testid="employee-new">موظف جديد</a></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-filters">
          <input class="k-input p-search" data-testid="employee-search" placeholder="بحث بالاسم أو الرمز أو الهاتف" [value]="search()" (input)="search.set($any($event.target).value); load()" />
          <input class="k-input" data-testid="employee-department" placeholder="القسم" [value]="department()" (change)="department.set($any($event.target).value); load()" />
          <label class="p-row"><input type="checkbox" data-testid="employee-active" [checked]="activeOnly()" (change)="activeOnly.set($any($event.target).checked); load()" /> النشطون فقط</label>
          @if (screen.fromCache()) { <span class="p-pending" data-testid="employees-device">من الجهاز</span> }
        </div>
        @if (error()) { <p class="p-error">{{ error() }}</p> }
        <table class="kit-plain-table p-card" data-testid="employees-table">
          <thead><tr><th>الموظف</th><th>الوظيفة</th><th>القسم</th><th>العقد</th><th></th></tr></thead>
          <tbody>
            @for (e of rows(); track e['id']) {
              <tr [attr.data-testid]="'employee-' + e['id']">
                <td>{{ e['name'] }} <span class="p-tag">{{ e['employee_code'] }}</span></td><td>{{ e['job_title'] }}</td><td>{{ e['department'] }}</td>
                <td data-testid="employee-contract">{{ summary(e) }}</td>
                <td class="p-actions">
                  @if (payer()) { <a class="btn btn--small" data-testid="employee-quick-pay" [routerLink]="['/hr/employees', e['id'], 'quick-pay']">صرف سريع</a> }
                  <a class="btn btn--small" [routerLink]="['/hr/employees', e['id'], 'edit']">العقد</a>
                  <a class="btn btn--small" [routerLink]="['/hr/employees', e['id']]">الملف</a>
                </td>
              </tr>
            } @empty { <tr><td colspan="5" class="p-note">لا موظفين</td></tr> }
          </tbody>
        </table>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class EmployeesDirectoryComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly auth = inject(AuthService);
  /** Quick pay pays a salary: it needs the right to pay. */
  protected readonly payer = computed(() => { this.auth.currentUser(); return this.auth.can('hr.payroll_pay'); });
  protected readonly screen = new FallbackScreen<Row[]>(() => this.load());
  private readonly loads = new LoadSequence();
  protected readonly rows = signal<Row[]>([]);
  protected readonly search = signal('');
  protected readonly department = signal('');
  protected readonly activeOnly = signal(true);
  protected readonly error = signal('');

  private readonly downloads = inject(DownloadService);
  private readonly notices = inject(NoticeService);

  ngOnInit(): void {
    void this.load();
  }

  /** The register of all employees, with the active and department filters shown. */
  protected exportAll(): void {
    const q = cleanQuery({ is_active: this.activeOnly() ? true : undefined, department: this.department().trim() });
    void this.downloads.fetch('hr/employees/export/', q, `سجل_الموظفين_${this.hr.today()}.xlsx`).catch(() => this.notices.error('تعذّر تصدير السجل'));
  }

  protected summary(e: Row): string {
    return e['current_contract'] === undefined && this.screen.fromCache() ? '' : contractSummary(e['current_contract'] as Row | null);
  }

  async load(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const read = await this.hr.employees({ search: this.search().trim() || undefined, department: this.department().trim() || undefined, is_active: this.activeOnly() ? true : undefined });
      if (!this.loads.isCurrent(ticket)) return;
      this.screen.show(read);
      this.rows.set(read.data);
      this.error.set('');
    } catch (e) {
      if (this.loads.isCurrent(ticket) && !this.screen.failed(e)) this.error.set(failText(e, ['detail'], HR_TEXTS.directoryFailed));
    }
  }
}
