import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { FallbackScreen, OfflineGate } from '../../shared';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService } from './hr.service';

type Row = Record<string, unknown>;

/** The HR summary: staff counts, today's attendance, advances and the month's pay, the latest runs. */
@Component({
  selector: 'app-hr-dashboard',
  imports: [OfflineGate, RouterLink],
  template: `
    <section class="p-screen" data-testid="hr-dashboard">
      <header class="p-head"><div class="p-head__text"><h1>الموارد البشرية</h1><p>الموظفون والحضور والسلف والرواتب</p></div><span class="spacer"></span>
        <a class="btn" routerLink="/hr/employees">الموظفون</a><a class="btn" routerLink="/hr/attendance">الحضور</a>
        <a class="btn" routerLink="/hr/advances">السلف</a><a class="btn" routerLink="/hr/payroll">الرواتب</a></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <p class="p-error" data-testid="hr-dashboard-error">{{ error() }}</p>
      } @else if (screen.data(); as d) {
        <div class="p-summary">
          <div class="p-card"><span>الموظفون</span><strong data-testid="hr-active">{{ d['active_employees'] }} / {{ d['total_employees'] }}</strong></div>
          <div class="p-card"><span>حضور اليوم</span><strong>{{ d['today_present'] }} حاضر، {{ d['today_absent'] }} غائب</strong></div>
          <div class="p-card"><span>رصيد السلف</span><strong>{{ d['total_advances_balance'] }}</strong></div>
          <div class="p-card"><span>طلبات سلف معلقة</span><strong>{{ d['pending_advances_count'] }}</strong></div>
          <div class="p-card"><span>رواتب {{ d['current_month'] }}</span><strong>{{ d['month_payroll_net'] }} (مدفوع {{ d['month_payroll_paid'] }})</strong></div>
        </div>
        <table class="kit-plain-table p-card" data-testid="hr-recent-runs">
          <thead><tr><th>التشغيلة</th><th>الفترة</th><th>التكرار</th><th class="num">الموظفون</th><th class="num">الإجمالي</th><th class="num">الصافي</th><th class="num">المدفوع</th><th>الحالة</th></tr></thead>
          <tbody>
            @for (r of runs(d); track $index) {
              <tr><td>{{ r['run_number'] }}</td><td>{{ r['period_code'] }}</td><td>{{ r['frequency_display'] }}</td><td class="num">{{ r['employees_count'] }}</td>
                <td class="num">{{ r['total_gross'] }}</td><td class="num">{{ r['total_net'] }}</td><td class="num">{{ r['total_paid'] }}</td><td>{{ r['status_display'] }}</td></tr>
            }
          </tbody>
        </table>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class HrDashboardComponent implements OnInit {
  private readonly hr = inject(HrService);
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  protected readonly error = signal('');

  ngOnInit(): void {
    void this.load();
  }

  protected runs(d: Row): Row[] {
    return Array.isArray(d['recent_runs']) ? (d['recent_runs'] as Row[]) : [];
  }

  async load(): Promise<void> {
    if (!this.hr.online()) return this.screen.offline();
    try {
      this.screen.show({ data: await this.hr.get<Row>('dashboard/'), fromCache: false, savedAt: null });
      this.error.set('');
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set(failText(e, ['detail'], HR_TEXTS.dashboardFailed));
    }
  }
}
