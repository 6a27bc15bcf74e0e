import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { Router, RouterLink } from '@angular/router';
import { NoticeService } from '../../../core/notices/notice.service';
import { FallbackScreen, OfflineGate } from '../../../shared';
import { failText } from '../hr-messages';
import { HrService } from '../hr.service';

type Row = Record<string, unknown>;

/** Creates the run of an open period and calculates it. */
@Component({
  selector: 'app-payroll-generate',
  imports: [OfflineGate, RouterLink],
  template: `
    <section class="p-screen p-form" data-testid="payroll-generate">
      <header class="p-head"><div class="p-head__text"><h1>توليد مسير رواتب</h1></div><span class="spacer"></span><a class="btn" routerLink="/hr/payroll">رجوع</a></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-card p-row">
          <select class="k-input" data-testid="generate-period" (change)="period.set($any($event.target).value)">
            @for (p of periods(); track p['id']) { <option [value]="p['id']" [selected]="period() === '' + p['id']">{{ p['period_code'] }}</option> }
          </select>
          <button type="button" class="btn btn--primary" data-testid="generate-run" [disabled]="busy() || !period()" (click)="generate()">توليد واحتساب</button>
        </div>
      }
    </section>
  `,
  styleUrl: '../../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PayrollGenerateComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  protected readonly screen = new FallbackScreen<Row[]>(() => this.load());
  protected readonly periods = signal<Row[]>([]);
  protected readonly period = signal('');
  protected readonly busy = signal(false);

  ngOnInit(): void {
    void this.load();
  }

  async load(): Promise<void> {
    if (!this.hr.online()) return this.screen.offline();
    try {
      const periods = await this.hr.all('periods/', { status: 'open' });
      this.screen.show({ data: periods, fromCache: false, savedAt: null });
      this.periods.set(periods);
      if (!this.period() && periods.length) this.period.set(String(periods[0]['id']));
    } catch (e) {
      if (!this.screen.failed(e)) this.notices.error(failText(e, ['detail'], 'تعذر تحميل الفترات'));
    }
  }

  protected async generate(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      const run = await this.hr.post<Row>('runs/', { period: Number(this.period()) || this.period() });
      try {
        await this.hr.post(`runs/${run['id']}/calculate/`, {});
        this.notices.success('تم توليد واحتساب مسير الرواتب بنجاح');
      } catch {
        this.notices.warning('تم إنشاء مسير الرواتب');
      }
      void this.router.navigate(['/hr/payroll'], { queryParams: { tab: 'runs', run: run['id'] } });
    } catch (e) {
      this.notices.error(failText(e, ['detail', 'error'], 'فشل توليد مسير الرواتب للفترة المحددة'));
    } finally {
      this.busy.set(false);
    }
  }
}
