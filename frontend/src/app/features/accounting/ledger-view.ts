import { ChangeDetectionStrategy, Component, OnDestroy, effect, inject, input, signal, untracked } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LoadSequence } from '../../shared/list/load-sequence';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { todayIn } from '../../core/regional/date-format';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { Account, LedgerStatement } from '../../domain/accounting/accounting-types';
import { refusalText } from './accounting-errors';
import { ledgerSourceLabel } from './reference-types';
import { KitDateInput } from '../../shared';
import { MoneyPipe } from '../../core/regional/regional-pipes';

/** An account's general-ledger statement: on its own page (account from the address) or beside the chart for one account. */
@Component({
  selector: 'app-ledger-view',
  imports: [MoneyPipe, KitDateInput, FormsModule, OfflineGate, RouterLink],
  template: `
    <section [class.p-screen]="!embedded()" dir="rtl" data-testid="ledger-view">
      @if (!embedded()) { <header class="p-head"><div class="p-head__text"><h1>كشف الأستاذ العام</h1><p>حركات الحساب ورصيده الجاري</p></div></header> }
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-card p-filters">
          @if (!embedded()) {
            <select class="k-input" data-testid="ledger-account" [ngModel]="chosen()" (ngModelChange)="chosen.set($event); read()">
              <option value="">اختر الحساب</option>
              @for (a of accounts(); track a.id) { <option [value]="'' + a.id">{{ a.code }} — {{ a.name }}</option> }
            </select>
          }
          <label class="a-inline">من <kit-date-input testId="ledger-from" [value]="from()" (valueChange)="from.set($event); read()" /></label>
          <label class="a-inline">إلى <kit-date-input testId="ledger-to" [value]="to()" (valueChange)="to.set($event); read()" /></label>
          <span class="spacer"></span>
          <button type="button" class="btn btn--small" data-testid="ledger-export" (click)="export()">تصدير Excel</button>
        </div>
        @if (error()) { <div class="k-alert k-alert--error" data-testid="ledger-error">{{ error() }} <button type="button" class="btn btn--small" (click)="read()">إعادة المحاولة</button></div> }
        @if (statement(); as s) {
          <div class="p-card">
            <div class="a-inline"><strong data-testid="ledger-title">{{ s.account.code }} — {{ s.account.name }}</strong><span class="spacer"></span>
              <span>الرصيد الافتتاحي: <b>{{ s.opening_balance | money: 'plain' }}</b></span><span>الرصيد الختامي: <b data-testid="ledger-closing">{{ s.closing_balance | money: 'plain' }}</b></span></div>
            <table class="kit-plain-table" data-testid="ledger-table">
              <thead><tr><th>التاريخ</th><th>القيد</th><th>المصدر</th><th>البيان</th><th class="a-num">مدين</th><th class="a-num">دائن</th><th class="a-num">الرصيد</th></tr></thead>
              <tbody>
                @for (l of s.lines; track $index) {
                  <tr data-testid="ledger-line">
                    <td>{{ date(l.date) }}</td><td>{{ l.entry_number }}</td>
                    <td>@if (l.source_type === 'expenses.Expense') { <a routerLink="/expenses" [queryParams]="{ focus: l.source_id, date: day(l.date) }">{{ source(l.source_type) }}</a> } @else { {{ source(l.source_type) }} }</td>
                    <td>{{ l.description }}</td><td class="a-num">{{ l.debit | money: 'plain' }}</td><td class="a-num">{{ l.credit | money: 'plain' }}</td><td class="a-num">{{ l.balance | money: 'plain' }}</td>
                  </tr>
                } @empty { <tr><td colspan="7" class="a-muted">لا حركات في هذه الفترة.</td></tr> }
              </tbody>
            </table>
          </div>
        }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class GeneralLedgerViewComponent implements OnDestroy {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  /** One account shown beside the chart (no account list of its own). */
  readonly account = input<Account | null>(null);
  protected readonly embedded = signal(false);
  protected readonly accounts = signal<Account[]>([]);
  protected readonly chosen = signal('');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly statement = signal<LedgerStatement | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  private readonly reads = new LoadSequence();
  private readonly query = inject(ActivatedRoute).snapshot.queryParamMap;

  constructor() {
    this.from.set(this.query.get('from_date') ?? '');
    this.to.set(this.query.get('to_date') ?? '');
    effect(() => {
      const a = this.account();
      untracked(() => {
        this.embedded.set(!!a);
        if (a) {
          this.chosen.set(String(a.id));
          void this.read();
        }
      });
    });
    queueMicrotask(() => { if (!this.embedded()) void this.load(); });
  }

  ngOnDestroy(): void {
    this.reads.invalidate();
  }

  async load(): Promise<void> {
    if (this.embedded()) return this.read();
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const list = await this.service.postableAccounts();
      this.accounts.set(list);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
      const wanted = this.query.get('account') ?? this.query.get('code');
      const match = wanted ? list.find((a) => String(a.id) === wanted || a.code === wanted) : undefined;
      if (match && !this.chosen()) this.chosen.set(String(match.id));
      if (this.chosen()) await this.read();
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set(refusalText(e, ['detail'], 'تعذر جلب كشف حساب الأستاذ العام.'));
    }
  }

  async read(): Promise<void> {
    const account = this.chosen();
    const ticket = this.reads.begin();
    this.error.set(null);
    if (!account) return this.statement.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const s = await this.service.accountLedger(account, this.from() || undefined, this.to() || undefined);
      if (this.reads.isCurrent(ticket)) this.statement.set(s);
    } catch (e) {
      if (this.reads.isCurrent(ticket) && !this.screen.failed(e)) this.error.set(refusalText(e, ['detail'], 'تعذر جلب كشف حساب الأستاذ العام.'));
    }
  }

  protected source = ledgerSourceLabel;

  protected date(v: string): string {
    return this.formats.formatDate(v);
  }

  protected day(v: string): string {
    return todayIn(this.formats.timezone() || 'UTC', Date.parse(v));
  }

  protected async export(): Promise<void> {
    const s = this.statement();
    const a = s?.account ?? this.accounts().find((x) => String(x.id) === this.chosen());
    if (!a) return void this.notices.error('يرجى اختيار الحساب أولاً');
    try {
      await this.service.download('accounting/reports/general-ledger/', { account: a.id, from_date: this.from(), to_date: this.to(), export: 'excel' }, `كشف_الأستاذ_${a.code}_${a.name}.xlsx`);
    } catch (e) {
      this.notices.error(refusalText(e, ['detail'], 'تعذر جلب كشف حساب الأستاذ العام.'));
    }
  }
}
