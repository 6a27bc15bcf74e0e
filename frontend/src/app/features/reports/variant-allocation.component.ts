import { HttpClient, HttpParams } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { addDays } from '../../offline/projections/projection-rows';
import { todayIn } from '../../core/regional/date-format';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { KitDateInput } from '../../shared';

type Row = Record<string, unknown>;

const MODES: Record<string, string> = { strict: 'إلزامي', ask: 'اسأل', flexible: 'مرن' };
const STRATEGIES: Record<string, string> = { largest_stock: 'الأكبر رصيداً', nearest_expiry: 'الأقرب انتهاءً', manual_order: 'ترتيب يدوي' };

/** How well the automatic allocation of variant groups did over a window (online only). */
@Component({
  selector: 'app-variant-allocation-report',
  imports: [KitDateInput, OfflineGate, RouterLink],
  template: `
    <section class="va" dir="rtl">
      <h1>مبيعات المجموعات ودقّة التوزيع</h1>
      <div class="va__bar k-card">
        <label>من <kit-date-input testId="va-from" [value]="from()" (valueChange)="from.set($event)" /></label>
        <label>إلى <kit-date-input testId="va-to" [value]="to()" (valueChange)="to.set($event)" /></label>
        <button type="button" class="btn btn--primary" data-testid="va-show" (click)="load()">عرض</button>
      </div>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (rows(); as list) {
        @if (!list.length) { <p class="muted" data-testid="va-empty">لا مبيعات لمجموعاتٍ في هذه المدّة.</p> }
        @else {
          <table class="va__table k-card" data-testid="va-table">
            <thead><tr><th>المجموعة</th><th>الطريقة</th><th>المبيع كلّه</th><th>بيعٌ تلقائي</th><th>صحّحه المسح</th><th>تحويل يدوي</th><th>الدقّة</th><th></th></tr></thead>
            <tbody>
              @for (r of list; track r['parent']) {
                <tr data-testid="va-row">
                  <td>{{ r['parent_name'] }}</td>
                  <td>{{ method(r) }}</td>
                  <td>{{ r['sold_quantity'] }} · {{ r['sold_total'] }}
                    @for (c of children(r); track c['id']) { <div class="muted">{{ c['label'] }}: {{ c['quantity'] }}</div> }
                  </td>
                  <td>{{ r['auto_quantity'] }} ({{ r['auto_lines'] }} سطر)</td>
                  <td>{{ r['scan_corrected'] }}</td>
                  <td>{{ r['manual_corrected'] }}</td>
                  <td [class]="'va__acc va__acc--' + tone(r['accuracy'])" data-testid="va-accuracy">{{ accuracy(r['accuracy']) }}</td>
                  <td><a [routerLink]="['/products', r['parent'], 'group']">غيّر الإعداد</a></td>
                </tr>
              }
            </tbody>
          </table>
        }
      }
      @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    </section>
  `,
  styles: `
    :host { display: block; padding: 20px; }
    h1 { font-size: 22px; margin: 0 0 12px; }
    .va__bar { display: flex; gap: 12px; align-items: center; padding: 12px; margin-bottom: 12px; }
    .va__bar .k-input { width: auto; }
    .va__table { width: 100%; border-collapse: collapse; }
    .va__table th, .va__table td { padding: 8px; border-bottom: 1px solid var(--k-line); text-align: start; vertical-align: top; }
    .va__acc--good { color: var(--k-primary-strong); } .va__acc--mid { color: var(--k-warning); } .va__acc--poor { color: var(--k-danger); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VariantAllocationReportComponent {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  // The window is in the shop's calendar, not UTC dates.
  private readonly today = todayIn(this.settings.regionalSettings().timezone);
  protected readonly from = signal(addDays(this.today, -30));
  protected readonly to = signal(this.today);
  protected readonly screen = new FallbackScreen<Row[]>(() => this.load());
  protected readonly rows = this.screen.data;
  protected readonly error = signal<string | null>(null);

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    this.error.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const body = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'products/variant-allocation-report/'), { params: new HttpParams({ fromObject: { date_from: this.from(), date_to: this.to() } }) }));
      const list = Array.isArray(body) ? body : Array.isArray((body as Row)?.['results']) ? ((body as Row)['results'] as Row[]) : [];
      this.screen.show({ data: list as Row[], fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set('تعذّر تحميل التقرير');
    }
  }

  protected method(r: Row): string {
    const c = (r['config'] as Row) ?? {};
    return `${MODES[String(c['variant_sale_mode'])] ?? ''} · ${STRATEGIES[String(c['variant_allocation_strategy'])] ?? ''}`;
  }

  protected children(r: Row): Row[] {
    return Array.isArray(r['children']) ? (r['children'] as Row[]) : [];
  }

  protected accuracy(v: unknown): string {
    return typeof v === 'number' ? `${Math.round(v * 100)}%` : '—';
  }

  protected tone(v: unknown): string {
    return typeof v !== 'number' ? '' : v >= 0.9 ? 'good' : v >= 0.7 ? 'mid' : 'poor';
  }
}
