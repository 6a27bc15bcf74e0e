import { ChangeDetectionStrategy, Component, OnInit, computed, inject, input, signal } from '@angular/core';
import { Router } from '@angular/router';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { AuthService } from '../../../core/session/auth.service';
import { DownloadService } from '../../../shared/download/download.service';
import { FundRow } from '../../../domain/funds/fund-row';
import { FundService } from '../../../domain/funds/fund.service';
import { NoticeService } from '../../../core/notices/notice.service';
import { FallbackScreen, LoadSequence, OfflineGate, isNetworkFailure } from '../../../shared';
import { failText } from '../hr-messages';
import { PayrollAmountPipe } from './payroll-amount.pipe';
import { HrService } from '../hr.service';
import { ActionGuard } from '../action-guard';
import { docExtension } from './line-forms';
import { RunLinePanel } from './run-line-panel';

type Row = Record<string, unknown>;

/** Payroll runs: the list, periods and draft runs, one run's lines with calculate, approve and void. */
@Component({
  selector: 'app-payroll-runs',
  imports: [OfflineGate, RunLinePanel, PayrollAmountPipe],
  template: `
    @if (screen.gate()) {
      <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
    } @else {
      <div class="p-filters p-card">
        <label>السنة <input class="k-input" data-testid="gen-year" inputmode="numeric" [value]="year()" (input)="year.set($any($event.target).value)" /></label>
        <button type="button" class="btn" data-testid="gen-periods" [disabled]="busy()" (click)="generate()">توليد الفترات</button>
        <select class="k-input" data-testid="run-period" (change)="period.set($any($event.target).value)">
          <option value="">اختر الفترة</option>
          @for (p of periods(); track p['id']) { <option [value]="p['id']">{{ p['period_code'] }}</option> }
        </select>
        <button type="button" class="btn btn--primary" data-testid="run-create" [disabled]="busy()" (click)="create()">تشغيلة جديدة</button>
      </div>
      @if (error()) { <p class="p-error">{{ error() }}</p> }
      <table class="kit-plain-table p-card" data-testid="runs-table">
        <thead><tr><th>التشغيلة</th><th>الفترة</th><th>الحالة</th><th class="num">الموظفون</th><th class="num">الصافي</th><th class="num">المدفوع</th></tr></thead>
        <tbody>
          @for (r of runs(); track r['id']) {
            <tr [attr.data-testid]="'run-' + r['id']" (click)="open(r['id'])" style="cursor: pointer">
              <td>{{ r['run_number'] }}</td><td>{{ r['period_code'] }}</td><td>{{ r['status_display'] }}</td>
              <td class="num">{{ r['employees_count'] }}</td><td class="num">{{ r['total_net'] | payrollAmount }}</td><td class="num">{{ r['total_paid'] | payrollAmount }}</td>
            </tr>
          } @empty { <tr><td colspan="6" class="p-note">لا تشغيلات بعد</td></tr> }
        </tbody>
      </table>
      @if (run(); as r) {
        <section class="p-card" data-testid="run-details">
          <div class="p-row"><strong>{{ r['run_number'] }}</strong><span class="p-tag">{{ r['status_display'] }}</span><span class="spacer"></span>
            @if (rights().calculate) { <button type="button" class="btn" data-testid="run-calculate" [disabled]="busy()" (click)="act('calculate')">احتساب</button> }
            @if (rights().approve) {
              <button type="button" class="btn btn--primary" data-testid="run-approve" [disabled]="busy()" (click)="act('approve')">اعتماد</button>
              <button type="button" class="btn btn--danger" data-testid="run-void" [disabled]="busy()" (click)="voidRun()">إبطال</button>
            }
          </div>
          <div class="p-row" title="لكل موظف: أجره وإضافاته واستقطاعاته وصافيه وخانة توقيعه">
            <span>كشف مسيّر الرواتب</span>
            <button type="button" class="btn btn--small" data-testid="run-register-pdf" (click)="register('pdf')">PDF</button>
            <button type="button" class="btn btn--small" data-testid="run-register-excel" (click)="register('excel')">Excel</button>
          </div>
          @for (b of blockers(); track $index) { <p class="p-error">{{ b }}</p> }
          @for (w of preflightWarnings(); track $index) { <p class="p-note" data-testid="run-warning">{{ w }}</p> }
          <table class="kit-plain-table">
            <thead><tr><th>الموظف</th><th class="num">الإجمالي</th><th class="num">الخصومات</th><th class="num">الصافي</th><th class="num">المدفوع</th><th></th></tr></thead>
            <tbody>
              @for (l of lines(); track l['id']) {
                <tr [attr.data-testid]="'line-' + l['id']" [attr.aria-current]="String(l['id']) === lineId()"><td>{{ l['employee_name'] }} @if (l['is_manual']) { <span class="p-tag">يدوي</span> }</td><td class="num">{{ l['gross_amount'] | payrollAmount }}</td>
                  <td class="num">{{ l['total_deductions'] | payrollAmount }}</td><td class="num">{{ l['net_amount'] | payrollAmount }}</td><td class="num">{{ l['paid_amount'] | payrollAmount }}</td>
                  <td><button type="button" class="btn btn--small" data-testid="line-open" (click)="lineId.set(String(l['id']))">تفاصيل</button></td></tr>
              }
            </tbody>
          </table>
          @if (line(); as l) { <app-run-line-panel [run]="r" [line]="l" [funds]="funds()" (changed)="reopen()" /> }
          @if (payments().length) {
            <table class="kit-plain-table" data-testid="run-payments">
              <thead><tr><th>الدفعة</th><th>الموظف</th><th class="num">المبلغ</th><th>الطريقة</th><th>التاريخ</th><th></th></tr></thead>
              <tbody>
                @for (p of payments(); track p['id']) {
                  <tr [attr.data-testid]="'payment-' + p['id']"><td>{{ p['payment_number'] }}</td><td>{{ p['employee_name'] }}</td><td class="num">{{ p['amount'] | payrollAmount }}</td>
                    <td>{{ p['method'] === 'bank' ? 'تحويل بنكي' : 'نقداً' }}</td><td>{{ p['date'] }}</td>
                    <td>@if (p['status'] === 'void') { <span class="p-tag">ملغاة</span> } @else if (rights().voidPayment) {
                      <button type="button" class="btn btn--small btn--danger" data-testid="payment-void" [disabled]="busy()" (click)="voidPayment(p)">إبطال</button> }</td></tr>
                }
              </tbody>
            </table>
          }
        </section>
      }
    }
  `,
  styleUrls: ['../../../shared/styles/screens.css', '../../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PayrollRunsComponent implements OnInit {
  private readonly hr = inject(HrService);

  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly router = inject(Router);
  private readonly fundService = inject(FundService);
  private readonly downloads = inject(DownloadService);
  private readonly auth = inject(AuthService);
  protected readonly String = String;
  readonly initialRun = input<string | null>(null);

  protected readonly screen = new FallbackScreen<Row[]>(() => this.load());
  private readonly runLoads = new LoadSequence();
  protected readonly runs = signal<Row[]>([]);
  protected readonly periods = signal<Row[]>([]);
  protected readonly run = signal<Row | null>(null);
  protected readonly lines = signal<Row[]>([]);
  protected readonly blockers = signal<string[]>([]);
  protected readonly preflightWarnings = signal<string[]>([]);
  protected readonly error = signal('');
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;
  protected readonly year = signal(this.hr.today().slice(0, 4));
  protected readonly period = signal('');
  protected readonly payments = signal<Row[]>([]);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly lineId = signal<string | null>(null);
  protected readonly line = computed(() => this.lines().find((l) => String(l['id']) === this.lineId()) ?? null);
  /** The run's actions each need their own right: calculating the payroll, approving or voiding it, voiding a payment. */
  protected readonly rights = computed(() => {
    this.auth.currentUser();
    return { calculate: this.auth.can('hr.payroll'), approve: this.auth.can('hr.payroll_approve'), voidPayment: this.auth.can(['hr.payroll_approve', 'hr.payroll_pay']) };
  });

  ngOnInit(): void {
    void this.load();
    void this.fundService.getFunds().then((f) => this.funds.set(f.filter((x) => x.is_active !== false))).catch(() => undefined);
    const id = this.initialRun();
    if (id) void this.open(id);
  }

  async load(): Promise<void> {
    if (!this.hr.online()) return this.screen.offline();
    try {
      const [runs, periods] = await Promise.all([this.hr.all('runs/'), this.hr.all('periods/', { status: 'open' })]);
      this.screen.show({ data: runs, fromCache: false, savedAt: null });
      this.runs.set(runs);
      this.periods.set(periods);
      this.error.set('');
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set(failText(e, ['detail', 'error'], 'تعذر تحميل تشغيلات الرواتب'));
    }
  }

  /** One run's details; an answer for a run no longer asked for is dropped. */
  protected async open(id: unknown): Promise<void> {
    const ticket = this.runLoads.begin();
    try {
      const run = await this.hr.get<Row>(`runs/${id}/`);
      const [preflight, payments] = await Promise.all([
        ['draft', 'calculated'].includes(String(run['status'])) ? this.hr.get<Row>(`runs/${id}/preflight/`).catch(() => null) : null,
        this.hr.all('payments/', { run_id: String(id) }).catch(() => []),
      ]);
      if (!this.runLoads.isCurrent(ticket)) return;
      if (String(this.run()?.['id']) !== String(id)) this.lineId.set(null);
      this.payments.set(payments);
      this.run.set(run);
      this.lines.set((run['lines'] as Row[]) ?? []);
      this.blockers.set((preflight?.['blockers'] as string[]) ?? []);
      this.preflightWarnings.set([...((run['recalculation_warnings'] as string[] | undefined) ?? []), ...((preflight?.['warnings'] as string[] | undefined) ?? [])]);
      void this.router.navigate([], { queryParams: { tab: 'runs', run: id }, queryParamsHandling: 'merge', replaceUrl: true });
    } catch (e) {
      if (this.runLoads.isCurrent(ticket) && !isNetworkFailure(e)) this.error.set(failText(e, ['detail', 'error'], 'تعذر تحميل تشغيلات الرواتب'));
    }
  }

  /** The open run read again (and the list with it) after a change on one of its lines. */
  protected async reopen(): Promise<void> {
    const id = this.run()?.['id'];
    await this.load();
    if (id !== undefined) await this.open(id);
  }

  protected register(fmt: 'pdf' | 'excel'): void {
    const run = this.run();
    if (!run) return;
    void this.downloads.fetch(`hr/runs/${run['id']}/register/`, { fmt }, `مسير_رواتب_${String(run['period_code'] ?? '')}${docExtension(fmt)}`)
      .catch(() => this.notices.error('تعذّر التنزيل'));
  }

  /** A salary payment voided: its amount returns to the fund. */
  protected voidPayment(p: Row): Promise<void> {
    return this.guard.run(async () => {
      const answer = await this.confirm.confirm({ title: 'إبطال دفعة راتب',
        message: `إبطال دفعة ${String(p['payment_number'] ?? '')} لـ${String(p['employee_name'] ?? '')} بمبلغ ${String(p['amount'] ?? '')}؟ يعود المبلغ إلى الصندوق.`,
        confirmLabel: 'إبطال الدفعة', cancelLabel: 'تراجع', type: 'error' });
      if (answer.choice !== 'confirm') return;
      try {
        await this.hr.post(`payments/${p['id']}/void/`, {});
        this.notices.success('أُبطلت الدفعة');
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر إبطال الدفعة'));
      }
      await this.reopen();
    });
  }

  protected generate(): Promise<void> {
    return this.guard.run(async () => {
      try {
        const r = await this.hr.post<Row>('periods/generate/', { year: Number(this.year()), frequency: 'monthly' });
        this.notices.success(typeof r['detail'] === 'string' ? r['detail'] : 'تم توليد الفترات بنجاح');
        await this.load();
      } catch {
        this.notices.error('حدث خطأ أثناء توليد الفترات');
      }
    });
  }

  protected create(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.period()) {
        this.notices.warning('يرجى اختيار الفترة أولاً');
        return;
      }
      try {
        const run = await this.hr.post<Row>('runs/', { period: Number(this.period()) });
        this.notices.success('تم إنشاء مسودة التشغيلة بنجاح');
        await this.load();
        await this.open(run['id']);
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'حدث خطأ أثناء إنشاء التشغيلة'));
      }
    });
  }

  protected act(action: 'calculate' | 'approve'): Promise<void> {
    return this.guard.run(async () => {
      const run = this.run();
      if (!run || !this.rights()[action]) return;
      try {
        const after = await this.hr.post<Row>(`runs/${run['id']}/${action}/`, {});
        const warning = ((after['recalculation_warnings'] as string[] | undefined) ?? [])[0];
        if (action === 'calculate' && warning) this.notices.warning(warning);
        else this.notices.success(action === 'calculate' ? 'تم حساب وتحديث رواتب جميع الموظفين بنجاح' : 'تم اعتماد تشغيلة الرواتب وقفل الفترة بنجاح');
        await this.load();
        await this.open(run['id']);
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], action === 'calculate' ? 'تعذر حساب التشغيلة' : 'تعذر اعتماد التشغيلة'));
      }
    });
  }

  protected voidRun(): Promise<void> {
    return this.guard.run(async () => {
      const run = this.run();
      if (!run || !this.rights().approve) return;
      const answer = await this.confirm.confirm({ title: 'إبطال تشغيلة الرواتب', message: 'تُبطَل التشغيلة وسطورها ويُعكس قيد الاستحقاق، وتعود الفترة مفتوحةً لتشغيلةٍ جديدة.',
        inputPlaceholder: 'سبب الإبطال', inputRequired: true, confirmLabel: 'إبطال', cancelLabel: 'تراجع', type: 'error' });
      if (answer.choice !== 'confirm' || !answer.input.trim()) return;
      try {
        await this.hr.post(`runs/${run['id']}/void/`, { reason: answer.input.trim() });
        this.notices.success('أُبطلت التشغيلة');
        await this.load();
        await this.open(run['id']);
      } catch (e) {
        const body = (e as { error?: unknown }).error;
        this.notices.error(Array.isArray(body) && typeof body[0] === 'string' ? body[0] : failText(e, ['detail', 'error'], 'تعذّر إبطال التشغيلة'));
      }
    });
  }
}
