import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ZERO, add, decimal, toText, toWesternDigits } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { documentDateError, documentDateToIso } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { isNetworkFailure, KitDateInput, KitForm, KitFormField, KitSubmit, OfflineGate, ReloadWhenBack } from '../../shared';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { FundShortfallResolver } from '../../domain/funds/shortfall-resolver';
import { ExpenseService } from '../../domain/expenses/expense.service';
import { expenseFailure } from './expense-form';
import { PayLine, instalmentExpense, payLines, payResultText } from './recurring-pay';
import { Frequency, ObligationForm, frequencyText, reminderText, instalmentStatus, monthlyEquivalent, obligationBody, obligationForm, obligationProblem, progress } from './recurring-rules';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;
type Tab = 'active' | 'paused' | 'finished' | 'all';

const stats = (o: Row) => (o['stats'] as Row | undefined) ?? {};

/** Recurring obligations (online only): the schedule of each, skipping, and paying one or several instalments as expenses. */
@Component({
  selector: 'app-recurring-expenses',
  imports: [MoneyPipe, KitDateInput, KitFormField, OfflineGate, KitSubmit, KitForm],
  template: `
    @if (gate()) { <app-offline-gate (retry)="back.retry()" /> } @else {
      <div class="p-summary" data-testid="recurring-head">
        <div class="p-card"><span>متأخرة</span><strong>{{ heads().overdue | money }}</strong></div>
        <div class="p-card"><span>مستحقة قريباً</span><strong>{{ heads().soonCount }} · {{ heads().soon | money }}</strong></div>
        <div class="p-card"><span>الكلفة الشهرية المتوقعة</span><strong data-testid="recurring-monthly">{{ heads().monthly | money }}</strong></div>
        <div class="p-card"><span>النشطة</span><strong>{{ heads().active }}</strong></div>
      </div>
      <div class="p-row">
        <div class="p-seg" role="group">@for (t of tabs; track t.key) { <button type="button" [attr.aria-pressed]="tab() === t.key" (click)="tab.set(t.key)">{{ t.label }}</button> }</div>
        <span class="spacer"></span>
        @if (can('expenses.edit')) { <button type="button" class="btn btn--primary" data-testid="recurring-new" (click)="startNew()">التزام جديد</button> }
      </div>
      @if (editing(); as f) {
        <div class="p-card" data-testid="recurring-form" kitForm>
          <div class="p-grid">
            <kit-form-field label="اسم الالتزام" [required]="true"><input class="k-input" data-testid="recurring-name" [value]="f.name" (input)="patch({ name: $any($event.target).value })" /></kit-form-field>
            <kit-form-field label="البند" [required]="true"><select class="k-input" (change)="patch({ category: $any($event.target).value })">
              @for (c of categories(); track c['id']) { <option [value]="c['id']" [selected]="str(c['id']) === f.category">{{ c['name'] }}</option> }</select></kit-form-field>
            <kit-form-field label="المبلغ"><input class="k-input" inputmode="decimal" data-testid="recurring-amount" [value]="f.amount" (input)="patch({ amount: $any($event.target).value })" /></kit-form-field>
            <kit-form-field label="التكرار"><select class="k-input" (change)="patch({ frequency: $any($event.target).value })">
              <option value="weekly" [selected]="f.frequency === 'weekly'">أسبوعي</option><option value="monthly" [selected]="f.frequency === 'monthly'">شهري</option><option value="yearly" [selected]="f.frequency === 'yearly'">سنوي</option></select></kit-form-field>
            <kit-form-field label="كل"><input class="k-input" inputmode="numeric" [value]="f.interval" (input)="patch({ interval: wholeNumber($any($event.target).value) })" /></kit-form-field>
            <kit-form-field label="أوّل استحقاق" [required]="true"><kit-date-input [value]="f.start_date" (valueChange)="patch({ start_date: $event })" /></kit-form-field>
            <kit-form-field label="آخر استحقاق" hint="اتركه فارغاً لالتزام مستمر حتى إيقافه"><kit-date-input testId="recurring-end" [value]="f.end_date" (valueChange)="patch({ end_date: $event })" /></kit-form-field>
            <kit-form-field label="ذكّرني قبل الاستحقاق بـ (أيام)"><input class="k-input" inputmode="numeric" data-testid="recurring-remind" [value]="f.remind_days_before" (input)="patch({ remind_days_before: wholeNumber($any($event.target).value) })" /></kit-form-field>
            <kit-form-field label="الصندوق المعتاد"><select class="k-input" data-testid="recurring-fund" (change)="patch({ fund: $any($event.target).value })">
              <option value="" [selected]="!f.fund">يُختار عند الدفع</option>
              @for (x of funds(); track x.id) { <option [value]="x.id" [selected]="x.id === f.fund">{{ x.fund_name }}</option> }</select></kit-form-field>
          </div>
          <div class="p-seg" role="group">
            <button type="button" [attr.aria-pressed]="f.amount_type === 'fixed'" (click)="patch({ amount_type: 'fixed' })">ثابت — نفس المبلغ كل مرة</button>
            <button type="button" [attr.aria-pressed]="f.amount_type === 'variable'" (click)="patch({ amount_type: 'variable' })">متغيّر — يُكتب عند الدفع</button>
          </div>
          <label class="p-row"><input type="checkbox" data-testid="recurring-auto" [checked]="f.auto_record && canAuto(f)" [disabled]="!canAuto(f)" (change)="patch({ auto_record: $any($event.target).checked })" />
            سجّله تلقائياً في يوم استحقاقه</label>
          <p class="p-note">{{ canAuto(f) ? 'للمبالغ التي تُقتطع تلقائياً (خصم بنكي): لا يُسجَّل شيء إن لم يكفِ رصيد الصندوق.' : 'يتطلّب مبلغاً ثابتاً وصندوقاً معتاداً.' }}</p>
          <kit-form-field label="ملاحظات"><input class="k-input" data-testid="recurring-notes" [value]="f.notes" (input)="patch({ notes: $any($event.target).value })" /></kit-form-field>
          @if (formError()) { <p class="p-error" role="alert" data-testid="recurring-error">{{ formError() }}</p> }
          <div class="p-row"><button type="button" class="btn btn--primary" data-testid="recurring-save" kitSubmit (kitSubmit)="saveObligation()">حفظ</button><button type="button" class="btn" (click)="editing.set(null)">إلغاء</button></div>
        </div>
      }
      @for (o of shown(); track o['id']) {
        <div class="p-card" data-testid="obligation">
          <div class="p-row"><strong>{{ o['name'] }}</strong><span class="p-tag">{{ freq(o) }}</span><span class="p-note">شهرياً ≈ {{ (monthly(o)) | money }} · {{ pct(o) }}%</span>
            <span class="p-note" data-testid="obligation-reminder">{{ reminder(o) }}</span>
            <span class="spacer"></span>
            <button type="button" class="btn btn--small" data-testid="obligation-schedule" (click)="openSchedule(o)">الأقساط</button>
            @if (can('expenses.edit')) { <button type="button" class="btn btn--small" (click)="toggleActive(o)">{{ o['is_active'] === false ? 'استئناف' : 'إيقاف' }}</button>
              <button type="button" class="btn btn--small" data-testid="obligation-edit" (click)="startEdit(o)">تعديل</button>
              <button type="button" class="btn btn--small" data-testid="obligation-delete" (click)="remove(o)">حذف</button> }</div>
          @if (openId() === str(o['id'])) {
            <table class="kit-plain-table"><tbody>
              @for (i of schedule(); track i['id']) {
                <tr data-testid="installment"><td>@if (payable(i)) { <input type="checkbox" [attr.data-testid]="'pick-' + i['id']" [checked]="picked().has(str(i['id']))" (change)="pick(i, $any($event.target).checked)" /> }</td>
                  <td>{{ i['period_label'] }}</td><td>{{ i['due_date'] }}</td><td data-testid="installment-status">{{ status(i) }}</td>
                  <td>@if (payable(i)) { <button type="button" class="btn btn--small" (click)="skip(i, true)">تجاوز القسط</button> } @else if (i['status'] === 'skipped') { <button type="button" class="btn btn--small" (click)="skip(i, false)">إعادة</button> }</td></tr>
              }
            </tbody></table>
            @if (lines().length) {
              <div class="p-row" kitForm>
                @for (l of lines(); track l.installment['id']) { <label>{{ l.installment['period_label'] }} <input class="k-input" inputmode="decimal" [attr.data-testid]="'pay-amount-' + l.installment['id']" [value]="l.amount" (input)="setAmount(l, $any($event.target).value)" /></label> }
                <select class="k-input" data-testid="pay-fund" (change)="payFund.set($any($event.target).value)">
                  @for (f of funds(); track f.id) { <option [value]="f.id" [selected]="f.id === payFund()">{{ f.fund_name }}</option> }</select>
                <kit-date-input [value]="payDate()" (valueChange)="payDate.set($event)" />
                <button type="button" class="btn btn--primary" data-testid="pay-installments" [disabled]="busy()" kitSubmit (kitSubmit)="pay(o)">دفع المحدَّد</button>
              </div>
              @if (payError()) { <p class="p-error" role="alert" data-testid="pay-error">{{ payError() }}</p> }
            }
          }
        </div>
      } @empty { <p class="p-card p-note">لا توجد التزامات.</p> }
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RecurringExpensesComponent {
  private readonly service = inject(ExpenseService);
  private readonly fundService = inject(FundService);
  private readonly resolver = inject(FundShortfallResolver);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly back = new ReloadWhenBack(() => this.load());
  protected readonly tabs: { key: Tab; label: string }[] = [{ key: 'active', label: 'النشطة' }, { key: 'paused', label: 'الموقوفة' }, { key: 'finished', label: 'المنتهية' }, { key: 'all', label: 'الكل' }];
  protected readonly tab = signal<Tab>('active');
  /** A count typed in any digits (NaN when it is not one, which the body's clamps replace). */
  protected readonly wholeNumber = (text: string) => Number(toWesternDigits(text).trim());
  protected readonly list = signal<Row[]>([]);
  protected readonly due = signal<Row[]>([]);
  protected readonly categories = signal<Row[]>([]);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly gate = signal(false);
  protected readonly editing = signal<ObligationForm | null>(null);
  /** The obligation being edited; null for a new one. */
  private readonly editingId = signal<string | null>(null);
  protected readonly formError = signal<string | null>(null);
  protected readonly openId = signal<string | null>(null);
  protected readonly schedule = signal<Row[]>([]);
  protected readonly picked = signal<Set<string>>(new Set());
  protected readonly lines = signal<PayLine[]>([]);
  protected readonly payFund = signal('');
  protected readonly payDate = signal(this.service.today());
  protected readonly busy = signal(false);
  protected readonly payError = signal<string | null>(null);
  protected readonly str = (v: unknown) => String(v);
  private readonly today = this.service.today();

  protected readonly shown = computed(() => this.list().filter((o) => {
    const finished = stats(o)['is_finished'] === true;
    const active = o['is_active'] !== false;
    return this.tab() === 'all' || (this.tab() === 'active' ? active && !finished : this.tab() === 'paused' ? !active : finished);
  }));
  protected readonly heads = computed(() => {
    const sum = (rows: Row[]) => toText(rows.reduce((s, i) => add(s, decimal(String(i['estimate'] ?? '0') || '0')), ZERO), 2);
    const active = this.list().filter((o) => o['is_active'] !== false && stats(o)['is_finished'] !== true);
    const monthly = toText(active.reduce((s, o) => add(s, decimal(this.monthly(o))), ZERO), 2);
    const soon = this.due().filter((i) => i['status'] === 'due');
    return { overdue: sum(this.due().filter((i) => i['status'] === 'overdue')), soon: sum(soon), soonCount: soon.length, monthly, active: active.length };
  });

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    try {
      const [list, due] = await Promise.all([this.service.recurring(), this.service.dueInstallments()]);
      this.list.set(list);
      this.due.set(due);
      this.gate.set(false);
      this.back.note(false);
      this.service.categories().then((c) => this.categories.set(c.filter((x) => x['is_active'] !== false)), () => undefined);
      this.fundService.getFunds().then((f) => this.funds.set(f.filter((x) => x.is_active)), () => undefined);
    } catch (e) {
      if (isNetworkFailure(e)) { this.gate.set(true); this.back.note(true); } else this.notices.error('تعذّر تحميل الالتزامات الدورية');
    }
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected monthly(o: Row): string {
    return monthlyEquivalent(String(stats(o)['estimate'] ?? o['amount'] ?? '0') || '0', (o['frequency'] as Frequency) ?? 'monthly', Number(o['interval'] ?? 1));
  }

  protected freq(o: Row): string {
    return frequencyText((o['frequency'] as Frequency) ?? 'monthly', Number(o['interval'] ?? 1));
  }

  protected canAuto(f: ObligationForm): boolean {
    return f.amount_type === 'fixed' && !!f.fund;
  }

  protected reminder(o: Row): string {
    const fund = this.funds().find((f) => f.id === String(o['fund'] ?? ''))?.fund_name;
    return reminderText(Number(o['remind_days_before'] ?? 3), o['auto_record'] === true, fund ?? null);
  }

  protected pct(o: Row): number {
    const s = stats(o);
    return progress(Number(s['paid_count'] ?? 0), Number(s['skipped_count'] ?? 0), Number(s['total_periods'] ?? 0));
  }

  protected status(i: Row): string {
    return instalmentStatus(String(i['status'] ?? ''), String(i['due_date'] ?? ''), this.today);
  }

  protected payable(i: Row): boolean {
    return i['status'] !== 'paid' && i['status'] !== 'skipped';
  }

  protected startNew(): void {
    this.formError.set(null);
    this.editingId.set(null);
    this.editing.set({ name: '', category: String(this.categories()[0]?.['id'] ?? ''), fund: '', amount_type: 'fixed', amount: '', frequency: 'monthly', interval: 1,
      start_date: this.today, end_date: '', remind_days_before: 3, auto_record: false, is_active: true, notes: '' });
  }

  protected startEdit(o: Row): void {
    this.formError.set(null);
    this.editingId.set(String(o['id']));
    this.editing.set(obligationForm(o));
  }

  protected async remove(o: Row): Promise<void> {
    const ok = await this.confirm.askDelete({ title: 'حذف الالتزام', message: 'تُحذف الأقساط غير المدفوعة، وتبقى المصاريف المدفوعة كما هي.', deleting: String(o['name'] ?? '') });
    if (!ok) return;
    try {
      await this.service.deleteRecurring(String(o['id']));
      this.notices.success('حُذف الالتزام');
      if (this.openId() === String(o['id'])) this.openId.set(null);
      await this.load();
    } catch (e) {
      this.notices.error(fieldText(errorBody(e), 'detail') ?? fieldText(errorBody(e), 'error') ?? 'تعذّر حذف الالتزام');
    }
  }

  protected patch(p: Partial<ObligationForm>): void {
    this.editing.update((f) => (f ? { ...f, ...p } : f));
  }

  async saveObligation(): Promise<void> {
    const f = this.editing();
    if (!f) return;
    const problem = obligationProblem(f);
    this.formError.set(problem);
    if (problem) return;
    try {
      const id = this.editingId();
      await this.service.saveRecurring(id, obligationBody(f));
      this.notices.success(id ? 'حُفظ الالتزام' : 'أُضيف الالتزام — سيذكّرك بموعد كل قسط');
      this.editing.set(null);
      await this.load();
    } catch (e) {
      this.formError.set(fieldText(errorBody(e), 'detail') ?? Object.values(errorBody(e)).flat().find((x) => typeof x === 'string') as string ?? 'تعذّر حفظ الالتزام');
    }
  }

  protected async toggleActive(o: Row): Promise<void> {
    const resume = o['is_active'] === false;
    try {
      await this.service.saveRecurring(String(o['id']), { is_active: resume });
      this.notices.success(resume ? 'استُؤنف الالتزام' : 'أُوقف الالتزام — لا تذكيرات جديدة');
      await this.load();
    } catch (e) {
      this.notices.error(fieldText(errorBody(e), 'error') ?? 'تعذّر تحديث الالتزام');
    }
  }

  protected async openSchedule(o: Row): Promise<void> {
    const id = String(o['id']);
    this.openId.set(this.openId() === id ? null : id);
    this.picked.set(new Set());
    this.lines.set([]);
    this.payFund.set(o['fund'] ? String(o['fund']) : this.funds()[0]?.id ?? '');
    if (this.openId()) {
      try {
        this.schedule.set(await this.service.installments(id));
      } catch {
        this.notices.error('تعذّر تحميل الأقساط');
      }
    }
  }

  protected pick(i: Row, on: boolean): void {
    const id = String(i['id']);
    this.picked.update((s) => { const n = new Set(s); if (on) n.add(id); else n.delete(id); return n; });
    this.lines.set(this.schedule().filter((x) => this.picked().has(String(x['id']))).map((x) => this.lines().find((l) => l.installment['id'] === x['id']) ?? { installment: x, amount: String(x['estimate'] ?? '') }));
  }

  protected setAmount(line: PayLine, amount: string): void {
    this.lines.update((ls) => ls.map((l) => (l === line ? { ...l, amount } : l)));
  }

  protected async skip(i: Row, on: boolean): Promise<void> {
    try {
      await this.service.skipInstallment(String(i['id']), '', on);
      if (on) this.notices.success('تُجووز القسط');
      this.schedule.set(await this.service.installments(String(i['recurring'])));
    } catch (e) {
      this.notices.error(fieldText(errorBody(e), 'error') ?? (on ? 'تعذّر التجاوز' : 'تعذّرت الإعادة'));
    }
  }

  async pay(o: Row): Promise<void> {
    if (this.busy()) return;
    const lines = this.lines();
    const zone = this.settings.regionalSettings().timezone || 'UTC';
    const problem = lines.some((l) => !(Number(l.amount) > 0)) ? 'اكتب مبلغ كل قسط' : !this.payFund() ? 'اختر الصندوق' : documentDateError(this.payDate(), zone);
    this.payError.set(problem);
    if (problem) return;
    this.busy.set(true);
    const fund = this.funds().find((f) => f.id === this.payFund());
    const date = documentDateToIso(this.payDate(), zone);
    try {
      const result = await payLines(lines, (line) => {
        const body = instalmentExpense(line, o, this.payFund(), date);
        const clientUuid = this.service.newClientUuid();
        return this.resolver.save((a) => this.service.create(body, { clientUuid, repeat: a.repeat, autoFeed: a.autoFeed }), { id: fund?.id, name: fund?.fund_name });
      });
      if (result.paid) this.notices.success(payResultText(result.paid));
      if (result.failed) {
        const label = `تعذّر دفع «${o['name']} — ${result.failed.installment['period_label']}»`;
        this.payError.set(result.error ? `${label}: ${expenseFailure(result.error, '')}`.replace(/: $/, '') : label);
      }
      this.schedule.set(await this.service.installments(String(o['id'])));
      this.picked.set(new Set());
      this.lines.set(result.failed ? lines.slice(lines.indexOf(result.failed)) : []);
      void this.load();
    } finally {
      this.busy.set(false);
    }
  }
}
