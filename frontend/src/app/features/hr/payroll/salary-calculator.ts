import { ChangeDetectionStrategy, Component, ElementRef, OnInit, computed, inject, signal, viewChild } from '@angular/core';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { Decimal, ZERO, add, compare, sign, sub, toText } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { AuthService } from '../../../core/session/auth.service';
import { FallbackScreen, OfflineGate } from '../../../shared';
import { amountText, atLeastZero, dec, readAmount } from '../hr-amounts';
import { failText } from '../hr-messages';
import { statusLabel } from '../attendance-status';
import { HrService } from '../hr.service';
import { AdvanceRow, capToBudget, checkSelection, deductUpToSalary, distributeForNet, distributeTotal, hints, remainingAfterSalary, selectionErrorText, takeRow } from './advance-distribution';
import { ActionGuard } from '../action-guard';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { ReceiptPrinter } from '../../../printing/receipt/receipt-printer';
import { DownloadService } from '../../../shared/download/download.service';
import { LoadSequence } from '../../../shared';
import { CALCULATOR_ADJUST, LineAdjustForm } from './line-adjust-form';
import { advanceRowsFrom, docExtension, fileNamePart } from './line-forms';
import { PayrollAmountPipe } from './payroll-amount.pipe';

type Row = Record<string, unknown>;
const FIX_BUTTON = 'ضبط تلقائي';

/** One line of a run: its figures, the advances its salary settles, and a manual net. */
@Component({
  selector: 'app-salary-calculator',
  imports: [OfflineGate, RouterLink, LineAdjustForm, PayrollAmountPipe],
  template: `
    <section class="p-screen" data-testid="salary-calculator">
      <header class="p-head"><div class="p-head__text"><h1>حاسبة الراتب</h1><p>{{ line()?.['employee_name'] ?? '' }}</p></div><span class="spacer"></span>
        <a class="btn" [routerLink]="back().path" [queryParams]="back().query">رجوع</a></header>
      @if (missing) {
        <p class="p-error" data-testid="calc-missing">معرّف المسيّر أو سطر الموظف غير موجود.</p>
      } @else if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (line(); as l) {
        <div class="p-row">
          <span class="spacer"></span>
          <button type="button" class="btn btn--small" data-testid="calc-export-pdf" (click)="exportCalc('pdf')">النموذج PDF</button>
          <button type="button" class="btn btn--small" data-testid="calc-export-excel" (click)="exportCalc('excel')">النموذج Excel</button>
          <button type="button" class="btn btn--small" data-testid="calc-payslip" (click)="payslip('pdf')">كشف الراتب</button>
          <button type="button" class="btn btn--small" data-testid="calc-print" (click)="print()">طباعة</button>
        </div>
        <div #sheet data-testid="calc-sheet">
        <div class="p-summary">
          <div class="p-card"><span>الإجمالي</span><strong>{{ l['gross_amount'] | payrollAmount }}</strong></div>
          <div class="p-card"><span>الصافي قبل السلف</span><strong data-testid="calc-budget">{{ budgetText() }}</strong></div>
          <div class="p-card"><span>الصافي</span><strong data-testid="calc-net">{{ l['net_amount'] | payrollAmount }}</strong></div>
          <div class="p-card"><span>المتبقي للصرف</span><strong>{{ remainingText() }}</strong></div>
        </div>
        @if (days().length) {
          <details class="p-card" data-testid="calc-days"><summary>الحضور في الفترة ({{ days().length }} يوماً)</summary>
            <table class="kit-plain-table"><tbody>
              @for (d of days(); track d['date']) { <tr><td>{{ d['date'] }}</td><td>{{ statusText(d['status']) }}</td><td class="num">{{ d['worked_hours'] }}</td></tr> }
            </tbody></table>
          </details>
        }
        @if (rows().length) {
          <table class="kit-plain-table p-card" data-testid="calc-advances">
            <thead><tr><th></th><th>السلفة</th><th class="num">المتبقي</th><th class="num">المتاح</th><th>الخصم</th><th class="num">يبقى بعد الراتب</th><th></th></tr></thead>
            <tbody>
              @for (r of rows(); track r.advance_id; let i = $index) {
                <tr><td><input type="checkbox" [disabled]="!canEditAdvances()" [checked]="ticked(r)" (change)="tick(i, $any($event.target).checked)" /></td>
                  <td>{{ r.advance_id }}</td><td class="num">{{ r.remaining }}</td><td class="num">{{ r.available }}</td>
                  <td><input class="k-input" data-testid="calc-advance-amount" inputmode="decimal" [disabled]="!canEditAdvances()" [value]="r.input" (input)="typeRow(i, $any($event.target).value)" /></td>
                  <td class="num">{{ after(r) }}</td>
                  <td>@if (canEditAdvances() && shareable(i)) { <button type="button" class="btn btn--small" data-testid="calc-take-share" (click)="takeShare(i)">الحصة المتاحة</button> }</td></tr>
              }
            </tbody>
          </table>
          @if (canEditAdvances()) {
            <div class="p-row">
              <button type="button" class="btn btn--small" data-testid="calc-upto" (click)="upToSalary()">خصم بقدر الراتب</button>
              <button type="button" class="btn btn--small" data-testid="calc-cap" (click)="cap()">{{ fixButton }}</button>
              <label>صافٍ مستهدف <input class="k-input" data-testid="calc-target-net" inputmode="decimal" [value]="targetNet()" (change)="forNet($any($event.target).value)" /></label>
              <label>خصم إجمالي <input class="k-input" data-testid="calc-target-total" inputmode="decimal" [value]="targetTotal()" (change)="forTotal($any($event.target).value)" /></label>
              <button type="button" class="btn btn--small" data-testid="calc-clear" (click)="clear()">تصفير</button>
              <button type="button" class="btn btn--primary" data-testid="calc-save" [disabled]="busy()" (click)="saveAdvances()">حفظ توزيع السلف</button>
              <button type="button" class="btn btn--small" [disabled]="busy()" (click)="restore()">اقتراح النظام</button>
            </div>
          }
          @if (hint()) { <p class="p-note" data-testid="calc-hint">{{ hint() }}</p> }
        }
        </div>
        @if (canEdit()) {
          <div class="p-card p-row">
            <label>مستحق يدوي <input class="k-input" data-testid="calc-manual-net" inputmode="decimal" [value]="manualNet()" (input)="manualNet.set($any($event.target).value)" /></label>
            <label>السبب <input class="k-input" data-testid="calc-manual-reason" [value]="manualReason()" (input)="manualReason.set($any($event.target).value)" /></label>
            <button type="button" class="btn" data-testid="calc-manual-save" [disabled]="busy()" (click)="saveManual()">حفظ المستحق</button>
            @if (l['is_manual']) { <button type="button" class="btn btn--small" [disabled]="busy()" (click)="clearManual()">العودة للمحسوب</button> }
          </div>
          <div class="p-card"><app-line-adjust-form [run]="run()!" [line]="l" [texts]="adjustTexts" (changed)="load()" /></div>
        }
      }
    </section>
  `,
  styleUrls: ['../../../shared/styles/screens.css', '../../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SalaryCalculatorComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly route = inject(ActivatedRoute);
  private readonly auth = inject(AuthService);
  private readonly runId = this.route.snapshot.paramMap.get('runId');
  private readonly lineId = this.route.snapshot.paramMap.get('lineId');
  protected readonly missing = !this.runId || !this.lineId;
  protected readonly fixButton = FIX_BUTTON;
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  protected readonly run = signal<Row | null>(null);
  protected readonly line = signal<Row | null>(null);
  protected readonly rows = signal<AdvanceRow[]>([]);
  protected readonly hint = signal('');
  protected readonly targetNet = signal('');
  protected readonly targetTotal = signal('');
  protected readonly manualNet = signal('');
  protected readonly manualReason = signal('');
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;
  private readonly confirm = inject(ConfirmService);
  private readonly printer = inject(ReceiptPrinter);
  private readonly downloads = inject(DownloadService);
  private readonly loads = new LoadSequence();
  private readonly sheet = viewChild<ElementRef<HTMLElement>>('sheet');
  protected readonly adjustTexts = CALCULATOR_ADJUST;
  protected readonly days = signal<Row[]>([]);
  /** The advance amounts as saved, to tell unsaved changes before an export or a print. */
  private readonly savedInputs = signal<string[]>([]);

  private readonly d = () => this.hr.decimals();
  protected readonly budget = computed(() => add(dec(this.line()?.['net_amount']), dec(this.line()?.['advance_deduction'])));
  protected readonly budgetText = computed(() => toText(this.budget(), this.d()));
  protected readonly remainingText = computed(() => toText(atLeastZero(sub(dec(this.line()?.['net_amount']), dec(this.line()?.['paid_amount']))), this.d()));
  /** The line's figures (advances, manual net, items) change only with the right to adjust the payroll. */
  protected readonly canEdit = computed(() => ['calculated', 'approved', 'partially_paid', 'paid'].includes(String(this.run()?.['status'])) && this.line()?.['status'] !== 'void'
    && this.auth.can('hr.payroll_adjust'));
  protected readonly canEditAdvances = computed(() => this.canEdit() && sign(dec(this.line()?.['paid_amount'])) === 0 && !this.rows().some((r) => r.stamped));

  protected back() {
    const q = this.route.snapshot.queryParamMap;
    return q.get('from') === 'runs' ? { path: '/hr/payroll', query: { tab: 'runs', run: this.runId } } : { path: '/hr/payroll', query: { tab: 'month', month: q.get('month') } };
  }

  ngOnInit(): void {
    if (!this.missing) void this.load();
  }

  async load(): Promise<void> {
    if (!this.hr.online()) return this.screen.offline();
    const ticket = this.loads.begin();
    try {
      const [run, advances, breakdown] = await Promise.all([this.hr.get<Row>(`runs/${this.runId}/`), this.hr.get<Row>(`runs/${this.runId}/line_advances/`, { line_id: this.lineId }),
        this.hr.get<Row>(`runs/${this.runId}/line_breakdown/`, { line_id: this.lineId }).catch(() => null)]);
      // An answer overtaken by a newer read (after a save) is dropped.
      if (!this.loads.isCurrent(ticket)) return;
      this.days.set(Array.isArray(breakdown?.['attendance']) ? (breakdown['attendance'] as Row[]) : []);
      const line = ((run['lines'] as Row[]) ?? []).find((l) => String(l['id']) === this.lineId) ?? null;
      this.screen.show({ data: run, fromCache: false, savedAt: null });
      this.run.set(run);
      this.line.set(line);
      this.rows.set(advanceRowsFrom(advances, this.d()));
      this.savedInputs.set(this.rows().map((r) => r.input));
    } catch (e) {
      if (this.loads.isCurrent(ticket) && !this.screen.failed(e)) this.notices.error(failText(e, ['detail'], 'تعذّر تحميل السلف'));
    }
  }

  protected ticked(r: AdvanceRow): boolean {
    return sign(readAmount(r.input) ?? ZERO) > 0;
  }

  protected after(r: AdvanceRow): string {
    return toText(remainingAfterSalary(r), this.d());
  }

  protected tick(i: number, on: boolean): void {
    if (!on) return this.setRow(i, toText(ZERO, this.d()), false, '');
    const took = takeRow(this.rows(), i, this.budget());
    const [taken, available, rest] = [toText(took.taken, this.d()), toText(dec(this.rows()[i].available), this.d()), toText(took.rest, this.d())];
    if (took.kind === 'exhausted') return this.hint.set(hints.exhausted(this.budgetText()));
    this.setRow(i, taken, true, took.kind === 'partial' ? hints.calculatorPartial(taken, available, rest) : '');
  }

  /** A row not chosen yet whose available amount is more than the salary leaves for it: it may take just that share. */
  protected shareable(i: number): boolean {
    return !this.ticked(this.rows()[i]) && takeRow(this.rows(), i, this.budget()).kind === 'partial';
  }

  protected takeShare(i: number): void {
    const took = takeRow(this.rows(), i, this.budget());
    const taken = toText(took.taken, this.d());
    this.setRow(i, taken, true, hints.calculatorShare(taken, toText(took.rest, this.d())));
  }

  protected typeRow(i: number, v: string): void {
    this.setRow(i, v, true, '');
  }

  private setRow(i: number, input: string, locked: boolean, hint: string): void {
    this.rows.update((rows) => rows.map((r, j) => (j === i ? { ...r, input, locked } : r)));
    this.hint.set(hint);
  }

  private apply(amounts: readonly Decimal[], locked: (a: Decimal) => boolean): void {
    this.rows.update((rows) => rows.map((r, i) => ({ ...r, input: toText(amounts[i], this.d()), locked: locked(amounts[i]) })));
  }

  protected upToSalary(): void {
    const a = deductUpToSalary(this.rows(), this.budget());
    this.apply(a.amounts, () => false);
    this.targetNet.set('0');
    this.targetTotal.set(toText(a.total, this.d()));
    this.hint.set(hints.calculatorUpToSalary(toText(a.total, this.d())));
  }

  protected cap(): void {
    const amounts = capToBudget(this.rows(), this.budget());
    this.apply(amounts, (a) => sign(a) > 0);
    this.hint.set(hints.calculatorCap(toText(amounts.reduce(add, ZERO), this.d()), this.budgetText()));
  }

  protected forNet(text: string): void {
    this.targetNet.set(text);
    const target = readAmount(text);
    if (!target) return;
    const r = distributeForNet(this.rows(), this.budget(), target);
    this.apply(r.allocation.amounts, () => false);
    const [total, net, diff] = [toText(r.allocation.total, this.d()), toText(r.resultingNet, this.d()), toText(r.difference, this.d())];
    this.hint.set(sign(r.difference) === 0 ? hints.netReached(total, net) : hints.netShort(net, diff));
  }

  protected forTotal(text: string): void {
    this.targetTotal.set(text);
    const target = readAmount(text);
    if (!target) return;
    const r = distributeTotal(this.rows(), this.budget(), target);
    this.apply(r.allocation.amounts, () => false);
    this.hint.set(r.capped ? hints.totalCapped(toText(r.cap, this.d()), toText(r.allocation.total, this.d())) : '');
  }

  protected clear(): void {
    this.apply(this.rows().map(() => ZERO), () => false);
    this.targetNet.set('');
    this.targetTotal.set('');
    this.hint.set(hints.cleared);
  }

  protected saveAdvances(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.canEdit()) return;
      if (this.rows().some((r) => r.input.trim() !== '' && (readAmount(r.input) === null || compare(readAmount(r.input)!, ZERO) < 0))) {
        this.notices.error('اكتب مبلغ الخصم رقماً لا يقلّ عن صفر');
        return;
      }
      if (checkSelection(this.rows(), this.budget()).error) {
        this.notices.error(selectionErrorText(this.budgetText(), FIX_BUTTON));
        return;
      }
      const items = this.rows().map((r) => ({ advance_id: r.advance_id, amount: amountText(atLeastZero(readAmount(r.input) ?? ZERO), this.d()) }));
      try {
        await this.hr.post(`runs/${this.runId}/set_line_advances/`, { line_id: Number(this.lineId) || this.lineId, items });
        this.notices.success('حُفظ توزيع السلف والمسحوبات');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر حفظ التوزيع'));
      }
    });
  }

  protected restore(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.canEdit()) return;
      try {
        await this.hr.post(`runs/${this.runId}/set_line_advances/`, { line_id: Number(this.lineId) || this.lineId, clear: true });
        this.notices.success('أُعيد توزيع السلف لاقتراح النظام');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر حفظ التوزيع'));
      }
    });
  }

  protected saveManual(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.canEdit()) return;
      const net = readAmount(this.manualNet());
      if (!net || sign(net) < 0) {
        this.notices.error('اكتب المستحق رقماً لا يقلّ عن صفر');
        return;
      }
      if (!this.manualReason().trim()) {
        this.notices.error('اكتب سبب التعديل اليدوي — يظهر في القسيمة');
        return;
      }
      try {
        await this.hr.post(`runs/${this.runId}/set_line_net/`, { line_id: Number(this.lineId) || this.lineId, net_amount: amountText(net, this.d()), reason: this.manualReason().trim() });
        this.notices.success('حُفظ المستحق اليدوي');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر الحفظ'));
      }
    });
  }

  protected clearManual(): Promise<void> {
    return this.guard.run(async () => {
      if (!this.canEdit()) return;
      try {
        await this.hr.post(`runs/${this.runId}/set_line_net/`, { line_id: Number(this.lineId) || this.lineId, clear: true });
        this.notices.success('عاد المستحق إلى المحسوب');
        await this.load();
      } catch (e) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر الحفظ'));
      }
    });
  }

  protected statusText(status: unknown): string {
    return statusLabel(status);
  }

  private fileBase(): string {
    return `${fileNamePart(this.line()?.['employee_name'])}_${String(this.run()?.['period_code'] ?? '')}`;
  }

  /** Exports and prints show the saved figures: with unsaved advance changes the user chooses first. */
  private async savedFiguresAccepted(): Promise<boolean> {
    const amount = (text: string | undefined) => readAmount(text ?? '') ?? ZERO;
    const unsaved = this.rows().some((r, i) => compare(amount(r.input), amount(this.savedInputs()[i])) !== 0);
    if (!unsaved) return true;
    const answer = await this.confirm.ask({ title: 'تعديلات غير محفوظة على السلف', type: 'warning',
      message: 'النموذج المُنزّل يعرض القيم المحفوظة حالياً. هل تريد التنزيل بالقيم المحفوظة أم الرجوع لحفظ التعديلات أولاً؟',
      confirmLabel: 'تنزيل بالقيم المحفوظة', cancelLabel: 'رجوع للحفظ' });
    return answer.choice === 'confirm';
  }

  private async download(path: string, fmt: 'pdf' | 'excel', name: string, failure: string, success: string): Promise<void> {
    try {
      if (await this.downloads.fetch(`hr/runs/${this.runId}/${path}/`, { line_id: String(this.lineId), fmt }, name)) this.notices.success(success);
    } catch {
      this.notices.error(failure);
    }
  }

  protected async exportCalc(fmt: 'pdf' | 'excel'): Promise<void> {
    if (!(await this.savedFiguresAccepted())) return;
    await this.download('line_breakdown_export', fmt, `حاسبة_راتب_${this.fileBase()}${docExtension(fmt)}`, 'تعذّر تنزيل نموذج الحاسبة', 'تم تنزيل نموذج تفاصيل الحاسبة');
  }

  protected payslip(fmt: 'pdf' | 'excel'): Promise<void> {
    return this.download('payslip', fmt, `كشف_راتب_${this.fileBase()}${docExtension(fmt)}`, 'تعذّر تنزيل كشف الراتب', 'تم تنزيل كشف الراتب المفصّل');
  }

  protected async print(): Promise<void> {
    const sheet = this.sheet()?.nativeElement;
    if (!sheet || !(await this.savedFiguresAccepted())) return;
    if (!(await this.printer.printElement(sheet, 'payroll', 'حاسبة الراتب'))) this.notices.error('تعذّر فتح الطباعة');
  }
}
