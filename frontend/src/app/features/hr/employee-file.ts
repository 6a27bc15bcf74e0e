import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { FallbackScreen, OfflineGate } from '../../shared';
import { contractSummary } from './employees-directory';
import { BAD_END_DATE, terminationDate } from './employee-rules';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService } from './hr.service';
import { ActionGuard } from './action-guard';

type Row = Record<string, unknown>;

/** One employee's file: their position with the shop, contracts, client account and deletion. */
@Component({
  selector: 'app-employee-file',
  imports: [OfflineGate, RouterLink],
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
          <a class="btn" [routerLink]="['/hr/employees', id, 'quick-pay']">صرف سريع</a>
          @if (!employee()['client']) { <button type="button" class="btn" data-testid="file-client" [disabled]="busy()" (click)="createClient()">إنشاء حساب زبون</button> }
          <button type="button" class="btn btn--danger" data-testid="file-delete" [disabled]="busy() || !clear()" (click)="remove()">حذف</button></header>
        <div class="p-summary">
          <div class="p-card"><span>مستحق له</span><strong>{{ position()['owed_to_employee'] }}</strong></div>
          <div class="p-card"><span>عليه (سلف ومسحوبات)</span><strong>{{ position()['owed_by_employee'] }}</strong></div>
          <div class="p-card"><span>الصافي</span><strong>{{ position()['net'] }}</strong></div>
        </div>
        <table class="p-table p-card" data-testid="file-contracts">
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
  styleUrl: '../parties/party-screens.css',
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

  ngOnInit(): void {
    void this.load();
  }

  protected summary(c: Row): string {
    return contractSummary(c);
  }

  async load(): Promise<void> {
    if (!this.hr.online()) return this.screen.offline();
    try {
      const [file, contracts] = await Promise.all([this.hr.get<Row>(`employees/${this.id}/statement/`), this.hr.all('contracts/', { employee_id: this.id })]);
      this.screen.show({ data: { ...file, contracts }, fromCache: false, savedAt: null });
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

  protected remove(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.clear()) return;
      if (!(await this.confirm.askDelete({ title: 'حذف الموظف', deleting: String(this.employee()['name'] ?? '') }))) return;
      try {
        await this.hr.delete(`employees/${this.id}/`);
        this.notices.success('تم حذف الموظف بنجاح');
        void this.router.navigateByUrl('/hr/employees');
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر حذف الموظف'));
      }
    });
  }
}
