import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { FallbackScreen, LoadSequence, OfflineGate } from '../../shared';
import { advanceEditable, settlementAmount } from './advance-rules';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService } from './hr.service';
import { defaultFund } from './payroll/pay-rules';
import { ActionGuard } from './action-guard';
import { DownloadService } from '../../shared/download/download.service';
import { DrawingForm } from './drawing-form';
import { AdvanceRequestDialog } from './advance-request-dialog';
import { KitDialogService } from '../../shared/dialog/kit-dialog.service';
import { ADVANCES_DRAWING } from './drawing-rules';

type Row = Record<string, unknown>;

const STATUSES: [string, string][] = [['', 'كل الحالات'], ['pending', 'بانتظار الاعتماد'], ['approved', 'معتمدة'], ['paid', 'مصروفة'], ['settled', 'مسددة'], ['cancelled', 'ملغاة'], ['rejected', 'مرفوضة']];

/** Advances and drawings: filters, and the actions each status allows. */
@Component({
  selector: 'app-advances',
  imports: [OfflineGate, RouterLink, DrawingForm],
  template: `
    <section class="p-screen" data-testid="advances">
      <header class="p-head"><div class="p-head__text"><h1>السلف والمسحوبات</h1></div><span class="spacer"></span>
        <button type="button" class="btn" data-testid="advance-request" (click)="quickRequest()">طلب سريع</button>
        <a class="btn btn--primary" routerLink="/hr/advances/new" data-testid="advance-new">سلفة جديدة</a></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-filters">
          <div class="p-seg">
            @for (k of kinds; track k[0]) { <button type="button" [attr.aria-pressed]="kind() === k[0]" (click)="kind.set(k[0]); load()">{{ k[1] }}</button> }
          </div>
          <select class="k-input" data-testid="advance-status" (change)="status.set($any($event.target).value); load()">
            @for (s of statuses; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
          </select>
        </div>
        @if (error()) { <p class="p-error">{{ error() }}</p> }
        <app-drawing-form [employees]="employees()" [texts]="drawingTexts" (saved)="load()" />
        <table class="kit-plain-table p-card" data-testid="advances-table">
          <thead><tr><th>الموظف</th><th>النوع</th><th class="num">المبلغ</th><th class="num">المتبقي</th><th>الأقساط</th><th>الحالة</th><th></th></tr></thead>
          <tbody>
            @for (a of rows(); track a['id']) {
              <tr [attr.data-testid]="'advance-' + a['id']">
                <td>{{ a['employee_name'] }}</td><td>{{ a['kind_display'] }}</td><td class="num">{{ a['amount'] }}</td><td class="num">{{ a['remaining_balance'] }}</td>
                <td>{{ a['installments_count'] }}</td><td data-testid="advance-state">{{ statusText(a['status']) }}</td>
                <td class="p-actions">
                  @if (a['status'] === 'pending' && approver()) {
                    <button type="button" class="btn btn--small btn--primary" data-testid="advance-approve" [disabled]="busy()" (click)="act(a, 'approve')">اعتماد</button>
                    <button type="button" class="btn btn--small" data-testid="advance-reject" [disabled]="busy()" (click)="act(a, 'reject')">رفض</button>
                  }
                  @if (a['status'] === 'approved' && approver()) { <button type="button" class="btn btn--small btn--primary" data-testid="advance-pay" [disabled]="busy()" (click)="act(a, 'pay')">صرف</button> }
                  @if (a['status'] === 'paid') {
                    <button type="button" class="btn btn--small" data-testid="advance-repay" [disabled]="busy()" (click)="settle(a, 'repay')">سداد</button>
                    <button type="button" class="btn btn--small" data-testid="advance-waive" [disabled]="busy()" (click)="settle(a, 'waive')">إعفاء</button>
                  }
                  @if (a['status'] === 'paid' && approver() && !started(a)) {
                    <button type="button" class="btn btn--small btn--danger" data-testid="advance-cancel" [disabled]="busy()" (click)="cancel(a)">إلغاء</button>
                  }
                  @if (editable(a)) {
                    <a class="btn btn--small" [routerLink]="['/hr/advances', a['id'], 'edit']">تعديل</a>
                  }
                  <button type="button" class="btn btn--small" data-testid="advance-details" (click)="toggle(a)">الأقساط</button>
                  @if (a['status'] === 'paid' || a['status'] === 'settled') {
                    <button type="button" class="btn btn--small" data-testid="advance-voucher" (click)="voucher(a)">السند</button>
                  }
                </td>
              </tr>
              @if (opened() === String(a['id'])) {
                <tr data-testid="advance-plan"><td colspan="7">
                  <table class="kit-plain-table">
                    <thead><tr><th>القسط</th><th class="num">المبلغ</th><th>الحالة</th></tr></thead>
                    <tbody>
                      @for (i of list(a, 'installments'); track $index) { <tr><td>{{ i['number'] }}</td><td class="num">{{ i['amount'] }}</td><td>{{ installmentText(i['status']) }}</td></tr> }
                    </tbody>
                  </table>
                  @for (x of list(a, 'settlements'); track x['id']) {
                    <p class="p-row" data-testid="advance-settlement">{{ x['kind_display'] }} {{ x['amount'] }} @if (x['status'] === 'void') { <span class="p-tag">ملغاة</span> } @else {
                      <button type="button" class="btn btn--small" data-testid="settlement-void" [disabled]="busy()" (click)="voidSettlement(a, x)">إلغاء</button> }</p>
                  }
                </td></tr>
              }
            } @empty { <tr><td colspan="7" class="p-note">لا سلف</td></tr> }
          </tbody>
        </table>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AdvancesComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly fundService = inject(FundService);
  protected readonly kinds: [string, string][] = [['', 'الكل'], ['cash', 'السلف النقدية'], ['drawing', 'المسحوبات']];
  protected readonly statuses = STATUSES;
  protected readonly screen = new FallbackScreen<Row[]>(() => this.load());
  private readonly loads = new LoadSequence();
  protected readonly rows = signal<Row[]>([]);
  protected readonly kind = signal('');
  protected readonly status = signal('');
  protected readonly error = signal('');
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;
  private funds: FundRow[] = [];
  private readonly downloads = inject(DownloadService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly drawingTexts = ADVANCES_DRAWING;
  protected readonly employees = signal<Row[]>([]);
  protected readonly opened = signal<string | null>(null);
  protected readonly String = String;

  ngOnInit(): void {
    void this.load();
    void this.fundService.getFunds().then((f) => (this.funds = f)).catch(() => undefined);
    void this.hr.employees({ is_active: true }).then((r) => this.employees.set(r.data)).catch(() => undefined);
  }

  protected async quickRequest(): Promise<void> {
    if (await this.dialogs.open<boolean>(AdvanceRequestDialog, { employees: this.employees() })) await this.load();
  }

  protected list(a: Row, key: 'installments' | 'settlements'): Row[] {
    return Array.isArray(a[key]) ? (a[key] as Row[]) : [];
  }

  /** Deductions have started: an instalment no longer scheduled, or a settlement in force. */
  protected started(a: Row): boolean {
    return this.list(a, 'installments').some((i) => i['status'] !== 'scheduled') || this.list(a, 'settlements').some((x) => x['status'] === 'active');
  }

  protected installmentText(s: unknown): string {
    return ({ scheduled: 'مجدول', deducted: 'مخصوم من الراتب', repaid: 'مسدد', waived: 'معفى', cancelled: 'ملغى' } as Record<string, string>)[String(s)] ?? String(s);
  }

  protected toggle(a: Row): void {
    this.opened.update((id) => (id === String(a['id']) ? null : String(a['id'])));
  }

  protected voucher(a: Row): void {
    void this.downloads.fetch(`hr/advances/${a['id']}/voucher/`, { fmt: 'pdf' }, `سند_سلفة_${String(a['employee_name'] ?? '')}.pdf`)
      .catch(() => this.notices.error('تعذّر تنزيل السند'));
  }

  /** A paid advance cancelled before deductions: its amount returns to the fund or the stock. */
  protected cancel(a: Row): Promise<void> {
    return this.guard.run(async () => {
      const answer = await this.confirm.confirm({ title: 'إلغاء سلفة مصروفة',
        message: `إلغاء سلفة ${String(a['employee_name'] ?? '')} بمبلغ ${String(a['amount'] ?? '')}؟ يعود المبلغ إلى الصندوق أو المخزون.`,
        confirmLabel: 'إلغاء السلفة', cancelLabel: 'تراجع', type: 'error' });
      if (answer.choice !== 'confirm') return;
      try {
        await this.hr.post(`advances/${a['id']}/cancel/`, {});
        this.notices.success('أُلغيت السلفة');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر إلغاء السلفة'));
      }
    });
  }

  /** A repayment or waiver undone: the amount is the employee's debt again (and a repayment leaves the fund). */
  protected voidSettlement(a: Row, x: Row): Promise<void> {
    return this.guard.run(async () => {
      const kind = String(x['kind_display'] ?? '') || 'التسوية';
      const answer = await this.confirm.confirm({ title: `إلغاء ${kind}`,
        message: `إلغاء ${kind} بمبلغ ${String(x['amount'] ?? '')}؟ يعود المبلغ ديناً على الموظف` + (x['kind'] === 'repayment' ? ' ويخرج من الصندوق.' : '.'),
        confirmLabel: 'تأكيد الإلغاء', cancelLabel: 'تراجع', type: 'warning' });
      if (answer.choice !== 'confirm') return;
      try {
        const updated = await this.hr.post<Row>(`advances/${a['id']}/void_settlement/`, { settlement_id: x['id'] });
        this.rows.update((rows) => rows.map((r) => (String(r['id']) === String(a['id']) ? updated : r)));
        this.notices.success('أُلغي');
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر الإلغاء'));
      }
    });
  }

  protected approver(): boolean {
    return this.auth.can('hr.advances_approve');
  }

  protected editable(a: Row): boolean {
    return advanceEditable(a, (code) => this.auth.can(code));
  }

  protected statusText(s: unknown): string {
    return STATUSES.find((x) => x[0] === s)?.[1] ?? String(s);
  }

  async load(): Promise<void> {
    const ticket = this.loads.begin();
    if (!this.hr.online()) return this.screen.offline();
    try {
      const rows = await this.hr.all('advances/', { status: this.status(), kind: this.kind() });
      if (!this.loads.isCurrent(ticket)) return;
      this.screen.show({ data: rows, fromCache: false, savedAt: null });
      this.rows.set(rows);
      this.error.set('');
    } catch (e) {
      if (this.loads.isCurrent(ticket) && !this.screen.failed(e)) this.error.set(failText(e, ['detail'], HR_TEXTS.advancesFailed));
    }
  }

  protected act(a: Row, action: 'approve' | 'reject' | 'pay'): Promise<void> {
    const texts = { approve: [HR_TEXTS.approved, HR_TEXTS.approveFailed], reject: [HR_TEXTS.rejected, HR_TEXTS.rejectFailed], pay: [HR_TEXTS.paid, HR_TEXTS.payFailed] }[action];
    return this.guard.run(async () => {
      const fund = action === 'pay' ? defaultFund(this.funds) : null;
      try {
        await this.hr.post(`advances/${a['id']}/${action}/`, action === 'pay' ? { fund_id: fund?.id ?? null } : {});
        this.notices.success(texts[0]);
        await this.load();
      } catch {
        this.notices.error(texts[1]);
      }
    });
  }

  /** A repayment or waiver, at the shop's decimals; the amount defaults to what is left. */
  protected settle(a: Row, action: 'repay' | 'waive'): Promise<void> {
    return this.guard.run(async () => {
      const answer = await this.confirm.confirm({ title: action === 'repay' ? 'سداد السلفة' : 'إعفاء من السلفة', inputValue: String(a['remaining_balance'] ?? ''),
        inputMode: 'decimal', inputRequired: true, confirmLabel: action === 'repay' ? 'سداد' : 'إعفاء', cancelLabel: 'تراجع' });
      if (answer.choice !== 'confirm') return;
      const amount = settlementAmount(answer.input, this.hr.decimals());
      if (!amount) {
        this.notices.error(HR_TEXTS.amountAboveZero);
        return;
      }
      const today = this.hr.today();
      const fund = this.funds.find((f) => f.fund_type === 'cash' && f.is_active !== false) ?? defaultFund(this.funds);
      const body = action === 'repay'
        ? { amount, payment_method: 'cash', fund_id: fund?.id ?? null, reference_number: '', reason: '', settled_on: today }
        : { amount, waiver_account: 'salaries', reason: '', settled_on: today };
      try {
        await this.hr.post(`advances/${a['id']}/${action}/`, body);
        this.notices.success(action === 'repay' ? HR_TEXTS.repaid : HR_TEXTS.waived);
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], HR_TEXTS.settleFailed));
      }
    });
  }
}
