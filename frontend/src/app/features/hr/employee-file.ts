import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { FallbackScreen, KitDateInput, KitForm, KitSubmit, OfflineGate } from '../../shared';
import { contractSummary } from './employees-directory';
import { BAD_END_DATE, terminationDate } from './employee-rules';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService } from './hr.service';
import { ActionGuard } from './action-guard';
import { AuthService } from '../../core/session/auth.service';
import { SessionUser } from '../../core/session/user';
import { DownloadService } from '../../shared/download/download.service';
import { DrawingForm } from './drawing-form';
import { FILE_DRAWING } from './drawing-rules';
import { commissionBody } from './commission-rules';

type Row = Record<string, unknown>;

/** One employee's file: their position with the shop, contracts, client account and deletion. */
@Component({
  selector: 'app-employee-file',
  imports: [KitDateInput, OfflineGate, RouterLink, DrawingForm, KitSubmit, KitForm],
  template: `
    <section class="p-screen" data-testid="employee-file">
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <p class="p-error">{{ error() }}</p>
      } @else if (screen.data(); as f) {
        <header class="p-head"><div class="p-head__text"><h1>{{ employee()['name'] }}</h1><p>{{ employee()['job_title'] }} — {{ employee()['department'] }}</p></div>
          <span class="spacer"></span>
          <a class="btn" [routerLink]="['/hr/employees', id, 'edit']">تعديل</a>
          @if (payer()) { <a class="btn" [routerLink]="['/hr/employees', id, 'quick-pay']">صرف سريع</a> }
          @if (!employee()['client']) { <button type="button" class="btn" data-testid="file-client" [disabled]="busy()" (click)="createClient()">إنشاء حساب زبون</button> }
          <button type="button" class="btn btn--danger" data-testid="file-delete" [disabled]="busy() || !clear()" (click)="remove()">حذف</button></header>
        <div class="p-summary">
          <div class="p-card"><span>مستحق له</span><strong>{{ position()['owed_to_employee'] }}</strong></div>
          <div class="p-card"><span>عليه (سلف ومسحوبات)</span><strong>{{ position()['owed_by_employee'] }}</strong></div>
          <div class="p-card"><span>الصافي ({{ position()['net_side'] === 'employee_owes' ? 'على الموظف' : 'للموظف' }})</span><strong data-testid="file-net">{{ position()['net'] }}</strong></div>
        </div>
        <div class="p-summary" data-testid="file-position">
          <div class="p-card"><span>رواتب معتمدة غير مصروفة</span><strong>{{ position()['approved_unpaid'] }}</strong></div>
          <div class="p-card"><span>عمولات معلّقة</span><strong>{{ position()['pending_commissions'] }}</strong></div>
          <div class="p-card"><span>سلف نقدية (1150)</span><strong>{{ position()['cash_advances_outstanding'] }}</strong></div>
          <div class="p-card"><span>مسحوبات (1155)</span><strong>{{ position()['drawings_outstanding'] }}</strong></div>
          <div class="p-card"><span>دين حساب الزبون</span><strong>{{ position()['client_debt'] }}</strong></div>
        </div>
        @if (f['service_duration']) { <p class="p-note">مدة الخدمة: {{ f['service_duration'] }}</p> }
        @for (b of blockers(); track $index) { <p class="p-note" data-testid="file-blocker">{{ b }}</p> }
        @if (custody().length) {
          <ul class="p-card" data-testid="file-custody">
            @for (a of custody(); track $index) { <li>{{ a['name'] ?? a['asset_name'] }} {{ a['code'] ?? '' }}</li> }
          </ul>
        }
        <div class="p-filters p-card">
          <label>من <kit-date-input testId="file-from" [value]="from()" (valueChange)="from.set($event); load()" /></label>
          <label>إلى <kit-date-input testId="file-to" [value]="to()" (valueChange)="to.set($event); load()" /></label>
          <span class="spacer"></span>
          <button type="button" class="btn btn--small" data-testid="file-export-pdf" (click)="exportFile('pdf')">كشف PDF</button>
          <button type="button" class="btn btn--small" data-testid="file-export-excel" (click)="exportFile('excel')">كشف Excel</button>
        </div>
        <table class="kit-plain-table p-card" data-testid="file-rows">
          <thead><tr><th>التاريخ</th><th>البيان</th><th class="num">مدين</th><th class="num">دائن</th><th class="num">الرصيد</th></tr></thead>
          <tbody>
            <tr><td></td><td>رصيد افتتاحي</td><td></td><td></td><td class="num">{{ f['opening_balance'] }}</td></tr>
            @for (r of rows(); track $index) {
              <tr><td>{{ r['date'] }}</td><td>{{ r['description'] }}</td><td class="num">{{ r['debit'] }}</td><td class="num">{{ r['credit'] }}</td><td class="num">{{ r['balance'] }}</td></tr>
            }
          </tbody>
        </table>
        <div class="p-card p-row" data-testid="file-user">
          <span>حساب الدخول: <strong>{{ employee()['user_name'] || 'غير مربوط' }}</strong></span>
          <select class="k-input" data-testid="file-user-select" (change)="linkUser($any($event.target).value)">
            <option value="" [selected]="!employee()['user']">بلا حساب</option>
            @for (u of users(); track u.id) { <option [value]="u.id" [selected]="String(u.id) === String(employee()['user'])">{{ u.full_name || u.username }}</option> }
          </select>
        </div>
        <section class="p-card" data-testid="file-commissions" kitForm>
          <div class="p-row"><strong>العمولات</strong><span class="spacer"></span>
            <input class="k-input" data-testid="commission-amount" inputmode="decimal" placeholder="المبلغ" [value]="cAmount()" (input)="cAmount.set($any($event.target).value)" />
            <input class="k-input" data-testid="commission-reason" placeholder="السبب" [value]="cReason()" (input)="cReason.set($any($event.target).value)" />
            <kit-date-input testId="commission-date" [value]="cDate()" (valueChange)="cDate.set($event)" />
            <button type="button" class="btn" data-testid="commission-add" [disabled]="busy()" kitSubmit (kitSubmit)="addCommission()">إضافة</button>
          </div>
          <table class="kit-plain-table">
            <thead><tr><th>التاريخ</th><th>السبب</th><th class="num">المبلغ</th><th>الحالة</th><th></th></tr></thead>
            <tbody>
              @for (c of commissions(); track c['id']) {
                <tr [attr.data-testid]="'commission-' + c['id']"><td>{{ c['earned_on'] }}</td><td>{{ c['reason'] }}</td><td class="num">{{ c['amount'] }}</td><td>{{ c['state_display'] }}</td>
                  <td>@if (c['state'] === 'pending') { <button type="button" class="btn btn--small" data-testid="commission-delete" [disabled]="busy()" (click)="deleteCommission(c)">حذف</button> }</td></tr>
              } @empty { <tr><td colspan="5" class="p-note">لا عمولات</td></tr> }
            </tbody>
          </table>
        </section>
        <app-drawing-form [employeeId]="id" [texts]="drawingTexts" (saved)="load()" />
        <table class="kit-plain-table p-card" data-testid="file-contracts">
          <thead><tr><th>العقد</th><th>من</th><th>إلى</th><th></th></tr></thead>
          <tbody>
            @for (c of contracts(); track c['id']) {
              <tr [attr.data-testid]="'contract-' + c['id']"><td>{{ summary(c) }}</td><td>{{ c['effective_from'] }}</td><td>{{ c['effective_to'] ?? '—' }}</td>
                <td>@if (!c['effective_to']) { <button type="button" class="btn btn--small" data-testid="contract-terminate" [disabled]="busy()" (click)="terminate(c)">إنهاء</button> }</td></tr>
            }
          </tbody>
        </table>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class EmployeeFileComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  protected readonly id = this.route.snapshot.paramMap.get('id') ?? '';
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  protected readonly error = signal('');
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;

  protected employee = () => (this.screen.data()?.['employee'] as Row) ?? {};
  protected position = () => (this.screen.data()?.['position'] as Row) ?? {};
  protected contracts = () => ((this.screen.data()?.['contracts'] as Row[]) ?? []).slice().sort((a, b) => Number(b['id']) - Number(a['id']));
  protected clear = () => (this.screen.data()?.['clearance'] as Row | undefined)?.['clear'] === true;
  protected rows = () => (this.screen.data()?.['rows'] as Row[]) ?? [];
  protected blockers = () => ((this.screen.data()?.['clearance'] as Row | undefined)?.['blockers'] as string[] | undefined) ?? [];
  protected custody = () => (this.screen.data()?.['custody_assets'] as Row[] | undefined) ?? [];
  protected commissions = () => (this.screen.data()?.['commissions'] as Row[]) ?? [];
  private readonly auth = inject(AuthService);
  /** Quick pay pays a salary: it needs the right to pay. */
  protected readonly payer = computed(() => { this.auth.currentUser(); return this.auth.can('hr.payroll_pay'); });
  private readonly downloads = inject(DownloadService);
  protected readonly String = String;
  protected readonly drawingTexts = FILE_DRAWING;
  protected readonly from = signal(`${this.hr.today().slice(0, 7)}-01`);
  protected readonly to = signal(this.hr.today());
  protected readonly users = signal<SessionUser[]>([]);
  protected readonly cAmount = signal('');
  protected readonly cReason = signal('');
  protected readonly cDate = signal(this.hr.today());
  private readonly range = computed(() => ({ from: this.from(), to: this.to() }));

  ngOnInit(): void {
    void this.load();
    void this.auth.getActiveUsers().then((u) => this.users.set(u)).catch(() => undefined);
  }

  protected summary(c: Row): string {
    return contractSummary(c);
  }

  async load(): Promise<void> {
    if (!this.hr.online()) return this.screen.offline();
    try {
      const [file, contracts, commissions] = await Promise.all([this.hr.get<Row>(`employees/${this.id}/statement/`, this.range()),
        this.hr.all('contracts/', { employee_id: this.id }), this.hr.all('commissions/', { employee_id: this.id })]);
      this.screen.show({ data: { ...file, contracts, commissions }, fromCache: false, savedAt: null });
      this.error.set('');
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set(failText(e, ['detail'], HR_TEXTS.fileFailed));
    }
  }

  /** Ends a contract on the day typed; a text that is not a date is refused, never read as today. */
  protected terminate(c: Row): Promise<void> {
    return this.guard.run(async () => {
      const answer = await this.confirm.confirm({ title: HR_TEXTS.terminateTitle, message: HR_TEXTS.terminateMessage, inputValue: this.hr.today(),
        inputType: 'date', inputRequired: true, confirmLabel: 'إنهاء', cancelLabel: 'تراجع', type: 'warning' });
      if (answer.choice !== 'confirm') return;
      const end = terminationDate(answer.input);
      if (!end) {
        this.notices.error(BAD_END_DATE);
        return;
      }
      try {
        await this.hr.post(`contracts/${c['id']}/terminate/`, { end_date: end });
        this.notices.success(HR_TEXTS.terminated);
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], HR_TEXTS.terminateFailed));
      }
    });
  }

  protected createClient(): Promise<void> {
    return this.guard.run(async () => {
      const answer = await this.confirm.confirm({ title: 'إنشاء حساب زبون للموظف', message: 'إنشاء حسابٍ كزبون باسم الموظف؟ مشترياته الآجلة عليه تُقترح للخصم من راتبه.',
        confirmLabel: 'إنشاء الحساب', cancelLabel: 'تراجع' });
      if (answer.choice !== 'confirm') return;
      try {
        await this.hr.post(`employees/${this.id}/link_client/`, { create: true });
        this.notices.success('أُنشئ حسابه كزبون — اختره في نقطة البيع عند البيع له بالآجل');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail'], 'تعذّر الإنشاء'));
      }
    });
  }

  protected exportFile(fmt: 'pdf' | 'excel'): void {
    const name = `كشف_حساب_${String(this.employee()['name'] ?? '')}${fmt === 'pdf' ? '.pdf' : '.xlsx'}`;
    void this.downloads.fetch(`hr/employees/${this.id}/statement_export/`, { fmt, ...this.range() }, name).catch(() => this.notices.error('تعذّر تنزيل الكشف'));
  }

  /** Links the employee to a sign-in user, or unlinks; the file is read again either way. */
  protected linkUser(value: string): Promise<void> {
    return this.guard.run(async () => {
      try {
        await this.hr.post(`employees/${this.id}/link_user/`, { user_id: value ? Number(value) || value : null });
        this.notices.success(value ? 'رُبط الموظف بالحساب' : 'فُكّ الربط');
      } catch (e) {
        this.notices.error(failText(e, ['error', 'detail'], 'تعذّر الربط'));
      }
      await this.load();
    });
  }

  protected addCommission(): Promise<void> {
    return this.guard.run(async () => {
      const made = commissionBody(this.id, this.cAmount(), this.cReason(), this.cDate(), this.hr.decimals());
      if ('error' in made) {
        this.notices.error(made.error);
        return;
      }
      try {
        await this.hr.post('commissions/', made.body);
        this.notices.success('سُجّلت العمولة');
        this.cAmount.set('');
        this.cReason.set('');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail'], 'تعذّر التسجيل'));
      }
    });
  }

  protected deleteCommission(c: Row): Promise<void> {
    return this.guard.run(async () => {
      if (!(await this.confirm.askDelete({ title: 'حذف العمولة', deleting: `العمولة «${String(c['reason'] ?? '')}» بمبلغ ${String(c['amount'] ?? '')}` }))) return;
      try {
        await this.hr.delete(`commissions/${c['id']}/`);
        this.notices.success('حُذفت العمولة');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail'], 'تعذّر الحذف'));
      }
    });
  }

  /** Deletes the employee once their account is clear; the linked sign-in user too when the server allows it and the user asks. */
  protected remove(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.clear()) return;
      const name = String(this.employee()['name'] ?? '');
      const withUser = this.employee()['user'] && (this.screen.data()?.['linked_user_delete'] as Row | undefined)?.['allowed'] === true;
      const answer = await this.confirm.ask({ title: 'حذف الموظف', message: 'لا يمكن التراجع عن الحذف بعد تأكيده.', deleting: name, confirmLabel: 'حذف', cancelLabel: 'إلغاء',
        ...(withUser ? { extraLabel: 'حذف مع حساب الدخول', extraTone: 'danger' as const } : {}) });
      if (answer.choice === 'cancel') return;
      const alsoUser = answer.choice === 'extra';
      try {
        await this.hr.delete(`employees/${this.id}/`, alsoUser ? { delete_user: 'true' } : {});
        this.notices.success(alsoUser ? 'تم حذف الموظف وحساب الدخول المرتبط' : 'تم حذف الموظف بنجاح');
        void this.router.navigateByUrl('/hr/employees');
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر حذف الموظف'));
      }
    });
  }
}
