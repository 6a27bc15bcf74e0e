import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { toText } from '../../../core/money';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { NoticeService } from '../../../core/notices/notice.service';
import { AuthService } from '../../../core/session/auth.service';
import { FundRow } from '../../../domain/funds/fund-row';
import { FundService } from '../../../domain/funds/fund.service';
import { DownloadService } from '../../../shared/download/download.service';
import { FallbackScreen, LoadSequence, OfflineGate, isNetworkFailure } from '../../../shared';
import { amountText } from '../hr-amounts';
import { failText } from '../hr-messages';
import { HrService } from '../hr.service';
import { defaultPayrollMonth, monthLabel, shiftMonth, yearChoices } from './payroll-dates';
import { LineAdvancePicker } from './line-advance-picker';
import { fileNamePart } from './line-forms';
import { LOST_PAYMENT_TEXT, advancesEditable, defaultFund, lineRemaining, monthLoadText, paidText, payBlocker, payQuestion, paySelection } from './pay-rules';
import { PayrollAmountPipe } from './payroll-amount.pipe';

type Row = Record<string, unknown>;

/** The month's pay: its run opened by the server, the lines to pay and the fund they are paid from. */
@Component({
  selector: 'app-payroll-month',
  imports: [OfflineGate, RouterLink, LineAdvancePicker, PayrollAmountPipe],
  template: `
    @if (screen.gate()) {
      <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
    } @else {
      <div class="p-filters">
        <button type="button" class="btn btn--small" data-testid="month-prev" (click)="go(-1)">الشهر السابق</button>
        <strong data-testid="month-label">{{ label() }}</strong>
        <button type="button" class="btn btn--small" data-testid="month-next" (click)="go(1)">الشهر التالي</button>
        <select class="k-input" data-testid="month-year" [value]="month().slice(0, 4)" (change)="setYear($any($event.target).value)">
          @for (y of years(); track y) { <option [value]="y" [selected]="y === +month().slice(0, 4)">{{ y }}</option> }
        </select>
        <span class="spacer"></span>
        @if (run(); as r) { <span class="p-tag" data-testid="month-run">{{ r['run_number'] }} — {{ r['status_display'] }}</span> }
      </div>
      @if (loadError(); as e) {
        <div class="p-card" data-testid="month-error"><strong>{{ e.title }}</strong>@if (e.advice) { <p class="p-note">{{ e.advice }}</p> }</div>
      }
      @for (w of warnings(); track $index) { <p class="p-note" data-testid="month-warning">{{ w }}</p> }
      @if (run()) {
        <table class="kit-plain-table p-card" data-testid="month-lines">
          <thead><tr><th></th><th>الموظف</th><th class="num">الصافي</th><th class="num">خصم السلف</th><th class="num">المدفوع</th><th class="num">المتبقي</th><th>مبلغ الصرف</th><th></th></tr></thead>
          <tbody>
            @for (l of lines(); track l['id']) {
              <tr [attr.data-testid]="'month-line-' + l['employee']">
                <td><input type="checkbox" data-testid="line-select" [checked]="selected().has(key(l))" [disabled]="!remainingOf(l)" (change)="toggle(l, $any($event.target).checked)" /></td>
                <td>{{ l['employee_name'] }}</td>
                <td class="num" data-testid="line-net">{{ l['net_amount'] | payrollAmount }}</td>
                <td class="num">{{ l['advance_deduction'] | payrollAmount }}</td>
                <td class="num" data-testid="line-paid">{{ l['paid_amount'] | payrollAmount }}</td>
                <td class="num" data-testid="line-remaining">{{ remainingText(l) }}</td>
                <td><input class="k-input" data-testid="line-amount" inputmode="decimal" [value]="typed()[key(l)] ?? ''" [placeholder]="remainingText(l)"
                  [disabled]="!remainingOf(l)" (input)="type(l, $any($event.target).value)" /></td>
                <td>@if (settledByDeductions(l)) { <span class="p-tag">مسدَّد بالخصومات</span> }
                  @if (adjuster()) {
                    @if (advancesEditable(r0(), l)) { <button type="button" class="btn btn--small" data-testid="month-advances" (click)="picking.set(picking() === key(l) ? null : key(l))">السلف</button> }
                    @if (r0()['status'] === 'calculated' && !paidAny(l)) { <button type="button" class="btn btn--small" data-testid="month-remove" [disabled]="paying()" (click)="removeLine(l)">إزالة</button> }
                    <button type="button" class="btn btn--small" data-testid="month-payslip" (click)="payslip(l)">الكشف</button>
                    <a class="btn btn--small" [routerLink]="['/hr/payroll', r0()['id'], 'lines', l['id']]" [queryParams]="{ month: month() }">الحاسبة</a>
                  }</td>
              </tr>
              @if (picking() === key(l)) {
                <tr><td colspan="8"><app-line-advance-picker [run]="r0()" [line]="l" variant="month" (changed)="picking.set(null); load()" /></td></tr>
              }
            }
          </tbody>
        </table>
        <div class="p-filters p-card">
          <label>الصندوق
            <select class="k-input" data-testid="month-fund" [value]="fundId()" (change)="fundId.set($any($event.target).value)">
              @for (f of funds(); track f.id) { <option [value]="f.id" [selected]="f.id === fundId()">{{ f.fund_name }}</option> }
            </select>
          </label>
          <span>المجموع: <strong data-testid="month-total">{{ totalText() }}</strong> ({{ selection().lineIds.length }})</span>
          <span class="spacer"></span>
          @if (blocker()) { <span class="p-error" data-testid="month-blocker">{{ blocker() }}</span> }
          @if (payer()) { <button type="button" class="btn btn--primary" data-testid="month-pay" [disabled]="paying() || !!blocker() || !selection().lineIds.length || !fundId()" (click)="pay()">صرف الرواتب المحددة</button> }
        </div>
      }
    }
  `,
  styleUrls: ['../../../shared/styles/screens.css', '../../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PayrollMonthComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly fundsService = inject(FundService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);

  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  private readonly loads = new LoadSequence();
  protected readonly month = signal(defaultPayrollMonth(this.hr.today(), this.route.snapshot.queryParamMap.get('month')));
  protected readonly label = computed(() => monthLabel(this.month()));
  protected readonly years = computed(() => yearChoices(this.month(), this.hr.today()));
  protected readonly run = signal<Row | null>(null);
  protected readonly r0 = computed(() => this.run() ?? {});
  protected readonly preflight = signal<Row | null>(null);
  protected readonly loadError = signal<{ title: string; advice?: string } | null>(null);
  protected readonly warnings = computed(() => (this.run()?.['recalculation_warnings'] as string[] | undefined) ?? []);
  protected readonly selected = signal(new Set<string>());
  protected readonly typed = signal<Record<string, string>>({});
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly fundId = signal('');
  protected readonly paying = signal(false);
  private readonly employee = this.route.snapshot.queryParamMap.get('employee');
  private readonly downloads = inject(DownloadService);
  protected readonly picking = signal<string | null>(null);
  protected readonly advancesEditable = advancesEditable;
  protected readonly adjuster = computed(() => { this.auth.currentUser(); return this.auth.can('hr.payroll_adjust'); });
  protected readonly payer = computed(() => { this.auth.currentUser(); return this.auth.can('hr.payroll_pay'); });

  protected readonly lines = computed(() => {
    const all = (this.run()?.['lines'] as Row[] | undefined) ?? [];
    return this.employee ? all.filter((l) => String(l['employee']) === this.employee) : all;
  });
  protected readonly selection = computed(() => paySelection(this.lines(), this.selected(), this.typed()));
  protected readonly totalText = computed(() => toText(this.selection().total, this.hr.decimals()));
  protected readonly blocker = computed(() => payBlocker(this.run(), {
    canApprove: this.auth.can('hr.payroll_approve'),
    blockers: (this.preflight()?.['blockers'] as string[] | undefined) ?? [],
    overpaid: this.selection().overpaid,
  }));

  ngOnInit(): void {
    void this.load();
    void this.loadFunds();
  }

  protected key(l: Row): string {
    return String(l['id']);
  }

  protected remainingOf(l: Row): boolean {
    return lineRemaining(l).units > 0n;
  }

  protected remainingText(l: Row): string {
    return toText(lineRemaining(l), this.hr.decimals());
  }

  protected settledByDeductions(l: Row): boolean {
    return Number(l['net_amount']) === 0 && Number(l['paid_amount']) === 0 && (Number(l['advance_deduction']) > 0 || Number(l['client_deduction']) > 0);
  }

  protected paidAny(l: Row): boolean {
    return Number(l['paid_amount'] ?? 0) > 0;
  }

  /** Takes the line out of the calculated run, after the question; its advance and commission holds are released. */
  protected async removeLine(l: Row): Promise<void> {
    const run = this.run();
    if (!run || this.paying()) return;
    const name = String(l['employee_name'] ?? '');
    const ok = await this.confirm.askDelete({ title: 'إزالة موظف من المسيّر', deleting: `سطر ${name} من مسيّر ${String(run['run_number'] ?? '')}`,
      message: 'يُزال السطر من هذا المسيّر المحسوب فقط وتُفكّ حجوزات السلف والعمولات.' });
    if (!ok) return;
    this.paying.set(true);
    try {
      await this.hr.post(`runs/${run['id']}/remove_line/`, { line_id: l['id'] });
      this.notices.success(`أُزيل ${name} من المسيّر`);
      await this.load();
    } catch (e) {
      this.notices.error(failText(e, ['error', 'detail'], 'تعذّر إزالة الموظف من المسيّر'));
    } finally {
      this.paying.set(false);
    }
  }

  protected async payslip(l: Row): Promise<void> {
    const run = this.run();
    if (!run) return;
    try {
      const name = `كشف_راتب_${fileNamePart(l['employee_name'])}_${this.month()}.pdf`;
      if (await this.downloads.fetch(`hr/runs/${run['id']}/payslip/`, { line_id: String(l['id']), fmt: 'pdf' }, name)) this.notices.success('تم تنزيل كشف الراتب المفصّل');
    } catch {
      this.notices.error('تعذّر تنزيل كشف الراتب');
    }
  }

  protected go(delta: number): void {
    this.setMonth(shiftMonth(this.month(), delta));
  }

  protected setYear(year: string): void {
    this.setMonth(`${year}-${this.month().slice(5)}`);
  }

  private setMonth(month: string): void {
    this.month.set(month);
    void this.router.navigate([], { relativeTo: this.route, queryParams: { month }, queryParamsHandling: 'merge', replaceUrl: true });
    void this.load();
  }

  /** Opens the month's run; an answer to an older request (another month) is dropped. */
  async load(): Promise<void> {
    const ticket = this.loads.begin();
    const month = this.month();
    if (!this.hr.online()) {
      this.screen.offline();
      return;
    }
    try {
      const run = await this.hr.post<Row>('runs/month/', { month });
      if (!this.loads.isCurrent(ticket)) return;
      const status = run['status'];
      const preflight = status === 'draft' || status === 'calculated' ? await this.hr.get<Row>(`runs/${run['id']}/preflight/`).catch(() => null) : null;
      if (!this.loads.isCurrent(ticket)) return;
      this.show(run, preflight);
    } catch (e) {
      if (!this.loads.isCurrent(ticket)) return;
      if (isNetworkFailure(e)) {
        this.screen.offline();
        return;
      }
      this.run.set(null);
      this.loadError.set(monthLoadText(failText(e, ['detail', 'error'], '')));
    }
  }

  private show(run: Row, preflight: Row | null): void {
    this.screen.show({ data: run, fromCache: false, savedAt: null });
    this.run.set(run);
    this.preflight.set(preflight);
    this.loadError.set(null);
    const lines = (run['lines'] as Row[] | undefined) ?? [];
    this.selected.set(new Set(lines.filter((l) => l['status'] !== 'void' && this.remainingOf(l)).map((l) => this.key(l))));
    this.typed.set({});
  }

  private async loadFunds(): Promise<void> {
    try {
      const funds = await this.fundsService.getFunds(true);
      this.funds.set(funds.filter((f) => f.is_active !== false));
      if (!this.fundId()) this.fundId.set(defaultFund(funds)?.id ?? '');
    } catch {
      this.funds.set([]);
    }
  }

  protected toggle(l: Row, on: boolean): void {
    this.selected.update((s) => {
      const next = new Set(s);
      if (on) next.add(this.key(l));
      else next.delete(this.key(l));
      return next;
    });
  }

  protected type(l: Row, value: string): void {
    this.typed.update((t) => ({ ...t, [this.key(l)]: value }));
  }

  /**
   * Pays the selected lines with one request. An answer that never comes is
   * not sent again: the run is read again and shows what was paid.
   */
  protected async pay(): Promise<void> {
    if (this.paying() || !this.payer()) return;
    const run = this.run();
    const sel = this.selection();
    if (!run || !sel.lineIds.length || this.blocker()) return;
    this.paying.set(true);
    try {
      const fund = this.funds().find((f) => f.id === this.fundId());
      if (!fund) return;
      const decimals = this.hr.decimals();
      const total = toText(sel.total, decimals);
      const needsApproval = run['status'] === 'draft' || run['status'] === 'calculated';
      const answer = await this.confirm.confirm({ ...payQuestion(this.label(), total, sel.lineIds.length, fund.fund_name, needsApproval), type: 'warning' });
      if (answer.choice !== 'confirm') return;
      const amounts = Object.fromEntries(Object.entries(sel.amounts).map(([id, a]) => [id, amountText(a, decimals)]));
      const sent = await this.hr.sendOnce<Row>(`runs/${run['id']}/pay_lines/`, { fund_id: fund.id, line_ids: sel.lineIds, amounts });
      if ('lost' in sent) {
        this.notices.warning(LOST_PAYMENT_TEXT);
        await this.load();
      } else {
        this.notices.success(paidText(Number(sent.answer['paid'] ?? sel.lineIds.length), total));
        const after = sent.answer['run'] as Row | undefined;
        if (after) this.show(after, null);
        else await this.load();
      }
      this.fundsService.getFunds(true).then((f) => this.funds.set(f.filter((x) => x.is_active !== false))).catch(() => undefined);
    } catch (e) {
      this.notices.error(failText(e, ['error', 'detail'], 'تعذّر الصرف'));
    } finally {
      this.paying.set(false);
    }
  }
}
