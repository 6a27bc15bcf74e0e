import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitDialogService } from '../../shared/dialog/kit-dialog.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { isForbidden } from './accounting-errors';
import { ledgerChecks, severityOf } from './dashboard-checks';
import { FxRevaluationDialog } from './fx-revaluation-dialog';

type Row = Record<string, unknown>;

const LINKS = [
  { route: '/accounting/accounts', label: 'دليل الحسابات' },
  { route: '/accounting/entries', label: 'دفتر اليومية' },
  { route: '/accounting/manual-entry', label: 'قيد يومية يدوي', permission: 'accounting.manual_entry' },
  { route: '/accounting/periods', label: 'الفترات المالية والإقفال' },
  { route: '/accounting/reports', label: 'القوائم والتقارير المالية', permission: 'accounting.reports' },
  { route: '/accounting/capital', label: 'تقرير رأس المال', permission: 'accounting.reports' },
  { route: '/accounting/ledger-view', label: 'كشف الأستاذ العام', permission: 'accounting.reports' },
  { route: '/accounting/reconciliation', label: 'سلامة الحسابات والمطابقة', permission: 'audit.view' },
];

/** The ledger's five integrity checks and the ways into the other accounting screens. */
@Component({
  selector: 'app-accounting-dashboard',
  imports: [OfflineGate, RouterLink],
  template: `
    <section class="p-screen" dir="rtl" data-testid="accounting-dashboard">
      <header class="p-head">
        <div class="p-head__text"><h1>النواة المحاسبية</h1><p>فحص رقابي لسلامة الدفتر العام</p></div>
        <span class="spacer"></span>
        @if (multiCurrency()) {
          <button type="button" class="btn" data-testid="fx-open" (click)="revalue()">إعادة تقييم فروق العملة</button>
        }
        <button type="button" class="btn" data-testid="audit-refresh" [disabled]="loading()" (click)="refresh()">تحديث الفحص</button>
      </header>
      <nav class="a-links">
        @for (l of links(); track l.route) { <a class="btn btn--small" [routerLink]="l.route">{{ l.label }}</a> }
      </nav>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <div class="k-alert k-alert--error" data-testid="audit-error">{{ error() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else if (screen.data(); as audit) {
        <div class="k-alert" [class.k-alert--success]="severity() === 'ok'" [class.k-alert--warning]="severity() === 'warning'" [class.k-alert--error]="severity() === 'danger'" data-testid="audit-verdict">
          {{ verdictTitle() }}
        </div>
        <div class="a-checks">
          @for (c of checks(); track c.id) {
            <div class="p-card a-check" [attr.data-pass]="c.pass" data-testid="audit-check" [attr.data-check]="c.id">
              <strong>{{ c.pass ? '✔' : '✖' }} {{ c.title }}</strong>
              <span>{{ c.message }}</span>
            </div>
          }
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AccountingDashboardComponent {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly auth = inject(AuthService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  protected readonly error = signal<string | null>(null);
  protected readonly loading = signal(false);
  /** The revaluation is offered only to a shop that keeps balances in several currencies. */
  protected readonly multiCurrency = computed(() => this.formats.regional().enable_multi_currency);
  protected readonly links = computed(() => LINKS.filter((l) => !l.permission || this.auth.can(l.permission)));
  protected readonly checks = computed(() => ledgerChecks(this.screen.data() ?? {}, (v) => this.formats.format(v ?? 0)));
  protected readonly severity = computed(() => severityOf(this.screen.data() ?? {}));
  protected readonly verdictTitle = computed(() => {
    const v = (this.screen.data()?.['plain'] as Row | undefined)?.['verdict'] as Row | undefined;
    return typeof v?.['title'] === 'string' ? v['title'] : this.severity() === 'ok' ? 'الدفاتر سليمة' : 'توجد ملاحظات تستحق المراجعة';
  });

  constructor() {
    void this.load();
  }

  async load(): Promise<boolean> {
    this.error.set(null);
    if (!this.reach.isOnline()) return (this.screen.offline(), false);
    this.loading.set(true);
    try {
      this.screen.show({ data: await this.service.audit(), fromCache: false, savedAt: null });
      return true;
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set(isForbidden(e) ? 'لا تملك صلاحية عرض الفحص الرقابي المحاسبي.' : 'تعذر جلب بيانات الفحص الرقابي المحاسبي.');
      return false;
    } finally {
      this.loading.set(false);
    }
  }

  protected async revalue(): Promise<void> {
    if (await this.dialogs.open<boolean>(FxRevaluationDialog)) void this.load();
  }

  protected async refresh(): Promise<void> {
    if (this.loading()) return;
    if (await this.load()) this.notices.success('تم تحديث الفحص الرقابي.');
  }
}
