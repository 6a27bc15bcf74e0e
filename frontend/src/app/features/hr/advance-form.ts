import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { errorTitleForStatus } from '../../core/session/http-errors';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { AdvanceFormValue, advanceFormError, advanceReview, createAdvanceBody, editAdvanceBody, advanceEditable, figuresLocked } from './advance-rules';
import { amountText, readAmount } from './hr-amounts';
import { HR_TEXTS, failText } from './hr-messages';
import { HrService } from './hr.service';
import { defaultFund } from './payroll/pay-rules';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

type Row = Record<string, unknown>;

/** A new advance (paid at once by an approver, else a request) or an advance's edit, each reviewed before it is saved. */
@Component({
  selector: 'app-advance-form',
  imports: [KitDateInput, RouterLink, KitSubmit, KitForm],
  template: `
    <section class="p-screen p-form" data-testid="advance-form" kitForm>
      <header class="p-head"><div class="p-head__text"><h1>{{ id ? 'تعديل سلفة' : 'سلفة جديدة' }}</h1></div><span class="spacer"></span><a class="btn" routerLink="/hr/advances">رجوع</a></header>
      @if (error()) { <p class="p-error" data-testid="advance-error">{{ error() }}</p> }
      @if (refused()) {
        <p class="k-alert k-alert--error" role="alert" data-testid="advance-refused">{{ refusedText }}</p>
      } @else {
      <div class="p-card p-grid">
        <label>الموظف
          <select class="k-input" data-testid="af-employee" [disabled]="locked()" (change)="set('employee', $any($event.target).value)">
            <option value="">اختر الموظف</option>
            @for (e of employees(); track e['id']) { <option [value]="e['id']" [selected]="value().employee === '' + e['id']">{{ e['name'] }}</option> }
          </select></label>
        <label>المبلغ <input class="k-input" inputmode="decimal" data-testid="af-amount" [disabled]="locked()" [value]="value().amount" (input)="set('amount', $any($event.target).value)" /></label>
        <label>عدد الأقساط <input class="k-input" inputmode="numeric" data-testid="af-installments" [disabled]="locked()" [value]="value().installments" (input)="set('installments', $any($event.target).value)" /></label>
        <label>تاريخ الطلب <kit-date-input testId="af-date" [disabled]="locked()" [value]="value().requestDate" (valueChange)="set('requestDate', $event)" /></label>
        <label>الصندوق
          <select class="k-input" data-testid="af-fund" [disabled]="locked()" (change)="set('fund', $any($event.target).value)">
            <option value="">بلا صندوق</option>
            @for (f of funds(); track f.id) { <option [value]="f.id" [selected]="value().fund === f.id">{{ f.fund_name }}</option> }
          </select></label>
        <label>السبب <input class="k-input" data-testid="af-reason" [value]="value().reason" (input)="set('reason', $any($event.target).value)" /></label>
        @if (!id && approver()) { <label class="p-row"><input type="checkbox" data-testid="af-pay-now" [checked]="value().payNow" (change)="setPayNow($any($event.target).checked)" /> صرف فوري</label> }
      </div>
      <div class="p-row"><button type="button" class="btn btn--primary" data-testid="advance-save" [disabled]="saving() || !!(id && !editing())" kitSubmit (kitSubmit)="save()">حفظ</button></div>
      }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AdvanceFormComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly fundService = inject(FundService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  protected readonly id = this.route.snapshot.paramMap.get('id');
  protected readonly employees = signal<Row[]>([]);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly value = signal<AdvanceFormValue>({
    employee: this.route.snapshot.queryParamMap.get('employee') ?? '', employeeName: '', amount: '', installments: '1', requestDate: this.hr.today(),
    fund: '', fundName: '', reason: '', payNow: this.auth.can('hr.advances_approve'),
  });
  protected readonly editing = signal<Row | null>(null);
  /** An advance opened by its address that this user may not edit (a paid one without the right to approve): the refusal, not the form. */
  protected readonly refused = computed(() => { const a = this.editing(); return a !== null && !advanceEditable(a, (code) => this.auth.can(code)); });
  protected readonly refusedText = errorTitleForStatus(403);
  protected readonly locked = computed(() => !!this.editing() && figuresLocked(this.editing()!));
  protected readonly error = signal('');
  protected readonly saving = signal(false);

  protected approver(): boolean {
    return this.auth.can('hr.advances_approve');
  }

  async ngOnInit(): Promise<void> {
    const [employees, funds] = await Promise.all([
      this.hr.employees({ is_active: true }).then((r) => r.data).catch(() => []),
      this.fundService.getFunds().catch(() => [] as FundRow[]),
    ]);
    this.employees.set(employees);
    const live = funds.filter((f) => f.is_active !== false);
    this.funds.set(live);
    if (!this.id) this.value.update((v) => ({ ...v, fund: defaultFund(live)?.id ?? '' }));
    if (!this.id) return;
    try {
      const a = await this.hr.get<Row>(`advances/${this.id}/`);
      this.editing.set(a);
      this.value.update((v) => ({ ...v, employee: String(a['employee'] ?? ''), amount: String(a['amount'] ?? ''), installments: String(a['installments_count'] ?? '1'),
        requestDate: String(a['request_date'] ?? ''), fund: a['fund'] === null || a['fund'] === undefined ? '' : String(a['fund']), reason: String(a['reason'] ?? ''), payNow: false }));
    } catch (e) {
      this.error.set(failText(e, ['detail'], HR_TEXTS.advanceLoadFailed));
    }
  }

  protected set(key: keyof AdvanceFormValue, v: string): void {
    this.value.update((f) => ({ ...f, [key]: v }));
  }

  protected setPayNow(on: boolean): void {
    this.value.update((f) => ({ ...f, payNow: on }));
  }

  protected async save(): Promise<void> {
    if (this.saving() || this.refused() || (this.id && !this.editing())) return;
    const f = {
      ...this.value(),
      employeeName: String(this.employees().find((e) => String(e['id']) === this.value().employee)?.['name'] ?? ''),
      fundName: this.funds().find((x) => x.id === this.value().fund)?.fund_name ?? '',
    };
    const refused = advanceFormError(f);
    if (refused) {
      this.error.set(refused);
      return;
    }
    this.saving.set(true);
    this.error.set('');
    const decimals = this.hr.decimals();
    const editing = this.editing();
    try {
      const review = advanceReview(f, editing, decimals);
      if ((await this.confirm.confirm(review)).choice !== 'confirm') return;
      const amount = amountText(readAmount(f.amount), decimals);
      if (editing) {
        await this.hr.patch(`advances/${this.id}/`, editAdvanceBody(f, editing, decimals));
        this.notices.success(HR_TEXTS.advanceEdited);
      } else {
        const saved = await this.hr.post<Row>('advances/', createAdvanceBody(f, decimals));
        this.notices.success(saved['status'] === 'paid' ? HR_TEXTS.advancePaid(amount) : HR_TEXTS.advanceRequested(amount));
      }
      void this.router.navigateByUrl('/hr/advances');
    } catch (e) {
      this.error.set(editing ? failText(e, ['error', 'detail'], HR_TEXTS.advanceEditFailed) : failText(e, ['detail', 'error'], HR_TEXTS.advanceCreateFailed));
    } finally {
      this.saving.set(false);
    }
  }
}
