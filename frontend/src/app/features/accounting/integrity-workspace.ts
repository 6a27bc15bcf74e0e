import { ChangeDetectionStrategy, Component, OnDestroy, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router } from '@angular/router';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LoadSequence } from '../../shared/list/load-sequence';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { HeaderTab, KitWorkspaceHeader } from '../../shared/tabs/workspace-header';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { isForbidden } from './accounting-errors';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;
type Tab = 'ledger' | 'balance-check';

const TABS: readonly HeaderTab[] = [
  { id: 'ledger', label: 'مطابقة الدفتر', testid: 'integrity-tab-ledger' },
  { id: 'balance-check', label: 'فحص الأرصدة من المستندات', testid: 'integrity-tab-balance' },
];
const KINDS: Record<string, string> = { client: 'زبون', supplier: 'مورّد', fund: 'صندوق', partner: 'شريك' };
const ICONS: Record<string, string> = { ok: '✔', warning: '⚠', danger: '✖' };
const GROUPS = [['clients', 'الزبائن'], ['suppliers', 'الموردون'], ['funds', 'الصناديق']] as const;

const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]) : []);
const obj = (v: unknown): Row => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Row) : {});

/** The ledger's reconciliation with the parties' balances, and the balance check from the documents. */
@Component({
  selector: 'app-accounting-health',
  imports: [MoneyPipe, FormsModule, OfflineGate, KitWorkspaceHeader],
  template: `
    <section class="p-screen" dir="rtl" data-testid="integrity">
      <kit-workspace-header heading="سلامة الحسابات والمطابقة" [tabs]="tabs" [active]="tab()" (choose)="choose($any($event))" />
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <div class="k-alert k-alert--error" data-testid="integrity-error">{{ error() }}</div>
      } @else if (tab() === 'ledger' && ledger(); as l) {
        <div class="p-card">
          <label class="a-inline"><input type="checkbox" data-testid="integrity-skip" [ngModel]="skip()" (ngModelChange)="skip.set($event); load()" /> تخطي المستندات غير المرحّلة</label>
          <p>{{ icon(l['verdict']) }} الحالة العامة</p>
          <table class="kit-plain-table" data-testid="integrity-parties"><thead><tr><th>الطرف</th><th>النوع</th><th class="a-num">الكشف</th><th class="a-num">الدفتر</th><th class="a-num">الفرق</th></tr></thead><tbody>
            @for (p of rowsOf(l['parties']); track $index) {
              <tr><td>{{ icon(p['verdict']) }} {{ p['name'] }}</td><td>{{ kind(p['kind']) }}</td><td class="a-num">{{ p['book'] | money: 'plain' }}</td><td class="a-num">{{ p['ledger'] | money: 'plain' }}</td><td class="a-num">{{ p['difference'] | money: 'plain' }}</td></tr>
            } @empty { <tr><td colspan="5" class="a-muted">كل الأطراف مطابقة.</td></tr> }
          </tbody></table>
          @if (rowsOf(l['unposted_documents']).length) {
            <h3>مستندات غير مرحّلة</h3>
            <ul>@for (d of rowsOf(l['unposted_documents']).slice(0, 50); track $index) { <li>{{ d['label'] ?? d['serial'] ?? d['id'] }}</li> }</ul>
          }
        </div>
      } @else if (tab() === 'balance-check' && check(); as c) {
        <div class="p-summary">
          <div class="p-card"><span class="a-muted">أرصدة مختلفة</span><strong data-testid="integrity-mismatches">{{ c.mismatches }}</strong></div>
          <div class="p-card"><span class="a-muted">نقد غير مثبت</span><strong>{{ c.unsourced }}</strong></div>
          <div class="p-card"><span class="a-muted">أرصدة سالبة</span><strong>{{ c.negative }}</strong></div>
        </div>
        @for (g of c.groups; track g.label) {
          <div class="p-card"><h3>{{ g.label }} <span class="a-muted">فُحص {{ g.checked }}</span></h3>
            @for (m of g.rows; track $index) { <div class="a-bad">{{ m['name'] }}: {{ m['stored'] | money: 'plain' }} ≠ {{ m['computed'] | money: 'plain' }}</div> } @empty { <div class="a-ok">مطابقة</div> }
          </div>
        }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AccountingHealthWorkspaceComponent implements OnDestroy {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  protected readonly tabs = TABS;
  protected readonly tab = signal<Tab>(this.route.snapshot.queryParamMap.get('tab') === 'balance-check' ? 'balance-check' : 'ledger');
  protected readonly skip = signal(false);
  protected readonly ledger = signal<Row | null>(null);
  protected readonly check = signal<{ mismatches: number; unsourced: number; negative: number; groups: { label: string; checked: number; rows: Row[] }[] } | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  private readonly loads = new LoadSequence();

  constructor() {
    void this.load();
  }

  ngOnDestroy(): void {
    this.loads.invalidate();
  }

  protected choose(tab: Tab): void {
    this.tab.set(tab);
    void this.router.navigate([], { relativeTo: this.route, queryParams: { tab: tab === 'ledger' ? null : tab }, replaceUrl: true });
    void this.load();
  }

  async load(): Promise<void> {
    const ticket = this.loads.begin();
    const tab = this.tab();
    this.error.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      if (tab === 'ledger') {
        const [, rec] = await Promise.all([this.service.ledgerStatus(), this.service.reconciliation(this.skip())]);
        if (this.loads.isCurrent(ticket)) this.ledger.set(rec);
      } else {
        const [bc, summary] = await Promise.all([this.service.balanceCheck(), this.service.auditSummary()]);
        if (!this.loads.isCurrent(ticket)) return;
        const groups = GROUPS.map(([key, label]) => {
          const g = obj(bc[key]);
          const list = rows(g['mismatches'] ?? g['details']);
          return { label, checked: Number(g['checked'] ?? g['count'] ?? 0), rows: list };
        });
        const negative = obj(summary['negative_balances']);
        this.check.set({ mismatches: groups.reduce((s, g) => s + g.rows.length, 0), unsourced: Number(obj(summary['unsourced_cash'])['count'] ?? 0),
          negative: Number(negative['clients'] ?? 0) + Number(negative['suppliers'] ?? 0), groups });
      }
      this.screen.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.loads.isCurrent(ticket) || this.screen.failed(e)) return;
      const forbidden = isForbidden(e);
      this.error.set(tab === 'ledger'
        ? (forbidden ? 'تقرير المطابقة لمدير المحل — فهو يكشف أرصدة كل الأطراف مجتمعةً.' : 'تعذّر جلب تقرير المطابقة.')
        : (forbidden ? 'فحص الأرصدة لمدير المحل — فهو يكشف أرصدة كل الأطراف مجتمعةً.' : 'تعذّر تشغيل فحص الأرصدة.'));
    }
  }

  protected rowsOf = rows;

  protected kind(k: unknown): string {
    return KINDS[String(k)] ?? String(k ?? '');
  }

  protected icon(v: unknown): string {
    return ICONS[String(v)] ?? '';
  }

}
