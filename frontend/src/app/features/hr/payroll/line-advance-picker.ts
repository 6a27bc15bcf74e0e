import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { Decimal, ZERO, add, compare, sign, toText } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { LoadSequence } from '../../../shared';
import { ActionGuard } from '../action-guard';
import { amountText, atLeastZero, dec, readAmount } from '../hr-amounts';
import { failText } from '../hr-messages';
import { HrService } from '../hr.service';
import { AdvanceRow, capToBudget, checkSelection, deductUpToSalary, distributeTotal, hints, remainingAfterSalary, selectionErrorText, takeRow, withAmounts } from './advance-distribution';
import { advanceRowsFrom } from './line-forms';

type Row = Record<string, unknown>;
const FIX_BUTTON = 'ضبط تلقائي';

/** How the month tab and the runs tab word the advance choice of a line. */
interface PickerTexts {
  loadFields: readonly string[];
  loadFailed: string;
  saved: (employee: string, total: string) => string;
  restored: string;
  failFields: readonly string[];
  failed: string;
}

const TEXTS: Record<'month' | 'runs', PickerTexts> = {
  month: { loadFields: [], loadFailed: 'تعذّر تحميل سلف الموظف', saved: (e) => `حُفظ اختيار السلف لـ${e}`, restored: 'أُعيد خصم السلف لاقتراح النظام',
    failFields: ['error', 'detail'], failed: 'تعذّر حفظ اختيار السلف' },
  runs: { loadFields: ['detail'], loadFailed: 'تعذّر تحميل السلف', saved: (e, t) => `صار خصم السلف من ${e} ${t}`, restored: 'عاد خصم السلف إلى ما حسبه النظام',
    failFields: ['detail', 'error'], failed: 'تعذّر حفظ الخصم' },
};

/** The advances a line's salary settles, chosen in the month tab or the runs tab; the distributions follow the shared rules. */
@Component({
  selector: 'app-line-advance-picker',
  template: `
    <section class="p-card" data-testid="advance-picker">
      @if (rows().length) {
        <table class="kit-plain-table">
          <thead><tr><th></th><th>السلفة</th><th class="num">المتبقي</th><th class="num">المتاح</th><th>الخصم</th><th class="num">يبقى بعد الراتب</th></tr></thead>
          <tbody>
            @for (r of rows(); track r.advance_id; let i = $index) {
              <tr><td><input type="checkbox" data-testid="picker-tick" [checked]="ticked(r)" (change)="tick(i, $any($event.target).checked)" /></td>
                <td>{{ r.advance_id }}</td><td class="num">{{ r.remaining }}</td><td class="num">{{ r.available }}</td>
                <td><input class="k-input" data-testid="picker-amount" inputmode="decimal" [value]="r.input" (input)="typeRow(i, $any($event.target).value)" /></td>
                <td class="num">{{ after(r) }}</td></tr>
            }
          </tbody>
        </table>
        <div class="p-row">
          @if (variant() === 'month') { <button type="button" class="btn btn--small" data-testid="picker-upto" (click)="upToSalary()">خصم بقدر الراتب</button> }
          @if (variant() === 'runs') {
            <label>خصم إجمالي <input class="k-input" data-testid="picker-total" inputmode="decimal" [value]="target()" (change)="forTotal($any($event.target).value)" /></label>
          }
          <button type="button" class="btn btn--small" data-testid="picker-cap" (click)="cap()">{{ fixButton }}</button>
          <span>الصافي المتاح: {{ budgetText() }}</span>
          <span class="spacer"></span>
          <button type="button" class="btn btn--primary" data-testid="picker-save" [disabled]="busy()" (click)="save()">حفظ</button>
          <button type="button" class="btn btn--small" data-testid="picker-restore" [disabled]="busy()" (click)="restore()">اقتراح النظام</button>
        </div>
        @if (hint()) { <p class="p-note" data-testid="picker-hint">{{ hint() }}</p> }
      } @else if (loaded()) { <p class="p-note">لا سلف مفتوحة على الموظف</p> }
    </section>
  `,
  styleUrls: ['../../../shared/styles/screens.css', '../../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LineAdvancePicker {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  readonly run = input.required<Row>();
  readonly line = input.required<Row>();
  readonly variant = input.required<'month' | 'runs'>();
  readonly changed = output<void>();
  protected readonly fixButton = FIX_BUTTON;
  protected readonly rows = signal<AdvanceRow[]>([]);
  protected readonly loaded = signal(false);
  protected readonly hint = signal('');
  protected readonly target = signal('');
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;
  private readonly d = () => this.hr.decimals();
  private readonly texts = computed(() => TEXTS[this.variant()]);
  protected readonly budget = computed(() => add(dec(this.line()['net_amount']), dec(this.line()['advance_deduction'])));
  protected readonly budgetText = computed(() => toText(this.budget(), this.d()));

  private readonly which = computed(() => `${String(this.run()['id'])}/${String(this.line()['id'])}`);
  private readonly loads = new LoadSequence();

  constructor() {
    // Another line (not new figures of the same one) reads its advances afresh.
    effect(() => {
      const which = this.which();
      untracked(() => void this.load(which));
    });
  }

  private async load(which: string): Promise<void> {
    const ticket = this.loads.begin();
    this.rows.set([]);
    this.loaded.set(false);
    this.hint.set('');
    this.target.set('');
    try {
      const [runId, lineId] = which.split('/');
      const answer = await this.hr.get<Row>(`runs/${runId}/line_advances/`, { line_id: lineId });
      if (!this.loads.isCurrent(ticket)) return;
      this.rows.set(advanceRowsFrom(answer, this.d()));
      this.loaded.set(true);
    } catch (e) {
      if (this.loads.isCurrent(ticket)) this.notices.error(failText(e, this.texts().loadFields, this.texts().loadFailed));
    }
  }

  protected ticked(r: AdvanceRow): boolean {
    return sign(readAmount(r.input) ?? ZERO) > 0;
  }

  protected after(r: AdvanceRow): string {
    return toText(remainingAfterSalary(r), this.d());
  }

  protected tick(i: number, on: boolean): void {
    if (!on) return this.set(i, toText(ZERO, this.d()), '');
    const took = takeRow(this.rows(), i, this.budget());
    if (took.kind === 'exhausted') return this.hint.set(hints.exhausted(this.budgetText()));
    const taken = toText(took.taken, this.d());
    this.set(i, taken, took.kind === 'partial' ? hints.monthPartial(taken, toText(dec(this.rows()[i].available), this.d()), toText(took.rest, this.d())) : '');
  }

  protected typeRow(i: number, value: string): void {
    this.set(i, value, '');
  }

  private set(i: number, input: string, hint: string): void {
    this.rows.update((rows) => rows.map((r, j) => (j === i ? { ...r, input, locked: true } : r)));
    this.hint.set(hint);
  }

  private write(amounts: readonly Decimal[]): void {
    this.rows.set(withAmounts(this.rows(), amounts, this.d(), () => false));
  }

  protected upToSalary(): void {
    const a = deductUpToSalary(this.rows(), this.budget());
    this.write(a.amounts);
    this.hint.set(hints.monthUpToSalary(toText(a.total, this.d())));
  }

  protected cap(): void {
    this.write(capToBudget(this.rows(), this.budget()));
    this.hint.set(this.variant() === 'month' ? hints.monthCap(this.budgetText()) : '');
  }

  protected forTotal(text: string): void {
    this.target.set(text);
    const target = readAmount(text);
    if (!target) return;
    const r = distributeTotal(this.rows(), this.budget(), target);
    this.write(r.allocation.amounts);
    this.hint.set('');
  }

  protected save(): Promise<void> {
    return this.guard.run(async () => {
      const bad = this.rows().some((r) => r.input.trim() !== '' && (readAmount(r.input) === null || compare(readAmount(r.input)!, ZERO) < 0));
      if (bad) {
        this.notices.error('اكتب مبلغ الخصم رقماً لا يقلّ عن صفر');
        return;
      }
      if (checkSelection(this.rows(), this.budget()).error) {
        this.notices.error(selectionErrorText(this.budgetText(), FIX_BUTTON));
        return;
      }
      const amounts = this.rows().map((r) => atLeastZero(readAmount(r.input) ?? ZERO));
      const items = this.rows().map((r, i) => ({ advance_id: r.advance_id, amount: amountText(amounts[i], this.d()) }));
      const total = toText(amounts.reduce(add, ZERO), this.d());
      await this.send({ items }, this.texts().saved(String(this.line()['employee_name'] ?? ''), total));
    });
  }

  protected restore(): Promise<void> {
    return this.guard.run(() => this.send({ clear: true }, this.texts().restored));
  }

  private async send(body: Row, success: string): Promise<void> {
    try {
      await this.hr.post(`runs/${this.run()['id']}/set_line_advances/`, { line_id: this.line()['id'], ...body });
      this.notices.success(success);
      this.changed.emit();
    } catch (e) {
      this.notices.error(failText(e, this.texts().failFields, this.texts().failed));
    }
  }
}
