import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';
import { map } from 'rxjs';
import { AuthService } from '../../core/session/auth.service';
import { DailySalesComponent } from './daily-sales.component';
import { PeakHoursComponent } from './peak-hours.component';

const TABS = [
  { id: 'sales', label: 'تقرير المبيعات', permission: ['reports.view'] },
  { id: 'peak-hours', label: 'أوقات الذروة', permission: ['reports.view', 'dashboard.view'] },
] as const;

/** The sales report and the peak hours under one header; the tab lives in the address. */
@Component({
  selector: 'app-sales-reports-workspace',
  imports: [DailySalesComponent, PeakHoursComponent],
  template: `
    <section class="ws" dir="rtl">
      <header>
        <h1>تقارير المبيعات وأوقات الذروة</h1>
        <p class="muted">مؤشرات البيع والأرباح والتدفقات النقدية، والخريطة الحرارية لساعات الذروة</p>
      </header>
      <div class="ws__tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" class="ws__tab" [attr.data-testid]="'ws-tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </div>
      @if (tab() === 'sales') { <app-daily-sales /> } @else if (tab() === 'peak-hours') { <app-peak-hours /> }
    </section>
  `,
  styles: `
    :host { display: block; padding: 20px; }
    h1 { margin: 0 0 4px; font-size: 22px; }
    .ws__tabs { display: flex; gap: 6px; margin: 14px 0; border-bottom: 1px solid var(--k-line); }
    .ws__tab { border: 0; background: transparent; padding: 8px 14px; cursor: pointer; border-bottom: 2px solid transparent; }
    .ws__tab[aria-selected='true'] { border-bottom-color: var(--k-primary); color: var(--k-primary-strong); font-weight: 600; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SalesReportsWorkspaceComponent {
  private readonly auth = inject(AuthService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private readonly asked = toSignal(this.route.queryParamMap.pipe(map((q) => q.get('tab'))), { initialValue: this.route.snapshot.queryParamMap.get('tab') });

  protected readonly visible = computed(() => {
    this.auth.currentUser();
    return TABS.filter((t) => this.auth.can(t.permission));
  });
  protected readonly tab = computed(() => {
    const wanted = this.asked() === 'peak-hours' ? 'peak-hours' : 'sales';
    const shown = this.visible();
    return shown.some((t) => t.id === wanted) ? wanted : shown[0]?.id ?? null;
  });

  protected choose(id: string): void {
    void this.router.navigate([], { queryParams: { tab: id === 'sales' ? null : id }, queryParamsHandling: 'merge', replaceUrl: true });
  }
}
