import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { correctedNow } from '../../domain/sales/sale.service';
import { BusyActions, KitDateInput } from '../../shared';
import { prepTimeText, serverError } from './restaurant-rules';
import { RestaurantService } from './restaurant.service';
import { WaiterReport } from './restaurant-types';

/** The waiters' settled tables, guests and sales over a period, and the kitchen's average preparation time. */
@Component({
  selector: 'app-waiter-report',
  imports: [KitDateInput],
  styleUrl: './restaurant.css',
  template: `
    <header class="r-head"><h1>تقرير القرسونات</h1></header>
    <div class="r-row">
      <label>من <kit-date-input testId="report-start" [(value)]="start" /></label>
      <label>إلى <kit-date-input testId="report-end" [(value)]="end" /></label>
      <button type="button" class="btn btn--primary" [disabled]="busy.isBusy('read')" (click)="read()">عرض</button>
    </div>
    @if (report(); as r) {
      <table class="s-table" data-testid="waiter-report">
        <thead><tr><th>القرسون</th><th>طاولات</th><th>ضيوف</th><th>المبيعات</th></tr></thead>
        <tbody>
          @for (w of r.waiters; track w.waiter_id) { <tr><td>{{ w.waiter_name }}</td><td>{{ w.orders_count }}</td><td>{{ w.guests }}</td><td dir="ltr">{{ w.total_sales }}</td></tr> }
          @empty { <tr><td colspan="4" class="muted">لا طاولات مُقفلة في هذه المدّة.</td></tr> }
        </tbody>
      </table>
      <p>متوسط وقت التحضير: <b>{{ prep(r.avg_prep_seconds) }}</b></p>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class WaiterReportComponent {
  private readonly api = inject(RestaurantService);
  private readonly notices = inject(NoticeService);
  protected readonly busy = new BusyActions();
  protected readonly report = signal<WaiterReport | null>(null);
  // The shop's today on the corrected clock, not the machine's UTC date.
  private readonly today = todayIn(inject(StoreSettingsService).regionalSettings().timezone || 'UTC', correctedNow(inject(ReachabilityService).clockOffsetMs()));
  protected start = this.today;
  protected end = this.today;

  constructor() {
    void this.read();
  }

  protected prep(seconds: number): string {
    return prepTimeText(seconds);
  }

  protected async read(): Promise<void> {
    await this.busy.run('read', async () => {
      try {
        this.report.set(await this.api.getWaiterReport(this.start, this.end));
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّرت قراءة التقرير'));
      }
    });
  }
}
