import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { ZERO, compare, sign, sub, toText } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { FundRow } from '../../../domain/funds/fund-row';
import { FundService } from '../../../domain/funds/fund.service';
import { FallbackScreen, isNetworkFailure, KitDateInput, LoadSequence, OfflineGate } from '../../../shared';
import { amountText, atLeastZero, dec, readAmount } from '../hr-amounts';
import { failText, statusOf } from '../hr-messages';
import { HrService } from '../hr.service';
import { AdvanceRow, capToBudget, checkSelection, greedyAllocation, takeRow } from './advance-distribution';
import { defaultFund } from './pay-rules';
import { QuickPayPreset, quickPayPeriod } from './payroll-dates';

type Row = Record<string, unknown>;

const PRESETS: { id: QuickPayPreset; label: string }[] = [
  { id: 'month', label: 'الشهر الحالي' }, { id: 'to_date', label: 'من أول الشهر حتى اليوم' }, { id: 'first_half', label: 'النصف الأول' },
  { id: 'second_half', label: 'النصف الثاني' }, { id: 'last_7', label: 'آخر 7 أيام' }, { id: 'previous_month', label: 'الشهر السابق' },
];

/** Pays one employee for any period outside the runs, settling advances from the salary. */
@Component({
  selector: 'app-quick-pay',
  imports: [KitDateInput, OfflineGate, RouterLink],
  template: `
    <section class="p-screen" data-testid="quick-pay">
      <header class="p-head"><div class="p-head__text"><h1>صرف سريع للراتب</h1><p>{{ preview()?.['employee_name'] ?? '' }}</p></div>
        <span class="spacer"></span><a class="btn" routerLink="/hr/employees">رجوع</a></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-filters p-card">
          <label>من <kit-date-input testId="qp-start" [value]="start()" (valueChange)="setStart($event)" /></label>
          <label>إلى <kit-date-input testId="qp-end" [value]="end()" (valueChange)="setEnd($event)" /></label>
          <div class="p-chips">
            @for (p of presets; track p.id) { <button type="button" class="p-chip" [attr.data-testid]="'qp-preset-' + p.id" (click)="preset(p.id)">{{ p.label }}</button> }
          </div>
        </div>
        @if (error()) { <p class="p-error" data-testid="qp-error">{{ error() }}</p> }
        @if (preview(); as pv) {
          <div class="p-summary">
            <div class="p-card"><span>الراتب المقترح</span><strong data-testid="qp-suggested">{{ pv['suggested_salary'] }}</strong></div>
            <div class="p-card"><span>أيام الحضور</span><strong>{{ pv['recorded_attendance'] }}</strong></div>
            <div class="p-card"><span>الغياب</span><strong>{{ pv['absences'] }}</strong></div>
          </div>
          <div class="p-card p-row">
            <label>الراتب <input class="k-input" data-testid="qp-salary" inputmode="decimal" [value]="salaryText()" (input)="typeSalary($any($event.target).value)" /></label>
            <button type="button" class="btn btn--small" data-testid="qp-restore" (click)="restore()">استعادة المقترح</button>
            @if (difference()) { <span class="p-note" data-testid="qp-difference">الفرق عن المقترح: {{ difference() }}</span> }
          </div>
          @if (rows().length) {
            <table class="kit-plain-table p-card" data-testid="qp-advances">
              <thead><tr><th></th><th>السلفة</th><th class="num">المتبقي</th><th class="num">المتاح</th><th>الخصم</th><th>الحالة</th></tr></thead>
              <tbody>
                @for (r of rows(); track r.advance_id; let i = $index) {
                  <tr [attr.data-testid]="'qp-advance-' + r.advance_id">
                    <td><input type="checkbox" data-testid="qp-tick" [checked]="ticked(r)" (change)="tick(i, $any($event.target).checked)" /></td>
                    <td>{{ kinds()[i] }}</td><td class="num">{{ r.remaining }}</td><td class="num">{{ r.available }}</td>
                    <td><input class="k-input" data-testid="qp-advance-amount" inputmode="decimal" [value]="r.input" (input)="typeRow(i, $any($event.target).value)" /></td>
                    <td data-testid="qp-advance-state">{{ rowState(r) }}</td>
                  </tr>
                }
              </tbody>
            </table>
            <div class="p-row">
              <button type="button" class="btn btn--small" data-testid="qp-deduct-all" (click)="deductAll()">خصم الكل ضمن الراتب</button>
              <button type="button" class="btn btn--small" data-testid="qp-cap" (click)="cap()">ضبط ضمن الراتب</button>
              <button type="button" class="btn btn--small" data-testid="qp-defer" (click)="defer()">ترحيل الكل</button>
            </div>
          }
          @if (overlaps().length) {
            <div class="p-card" data-testid="qp-overlaps"><strong>الفترة تتداخل مع:</strong>
              @for (o of overlaps(); track $index) { <p class="p-note">{{ o['run_number'] }} ({{ o['start_date'] }} — {{ o['end_date'] }})</p> }
              <label class="p-row"><input type="checkbox" data-testid="qp-confirm-overlap" [checked]="overlapOk()" (change)="overlapOk.set($any($event.target).checked)" /> أؤكد الصرف رغم التداخل</label>
            </div>
          }
          <div class="p-card p-row">
            <span>مجموع الخصم: <strong data-testid="qp-deduction">{{ deductionText() }}</strong></span>
            <span>الصافي: <strong data-testid="qp-net">{{ netText() }}</strong></span>
            @if (netPositive()) {
              <label>الصندوق <select class="k-input" data-testid="qp-fund" (change)="fundId.set($any($event.target).value)">
                @for (f of funds(); track f.id) { <option [value]="f.id" [selected]="f.id === fundId()">{{ f.fund_name }}</option> }
              </select></label>
            }
            <input class="k-input" data-testid="qp-notes" placeholder="ملاحظات" [value]="notes()" (input)="notes.set($any($event.target).value)" />
            <span class="spacer"></span>
            <button type="button" class="btn btn--primary" data-testid="qp-send" [disabled]="!canSend()" (click)="send()">صرف</button>
          </div>
          @if (receipt(); as rc) {
            <div class="p-card" data-testid="qp-receipt"><strong>{{ rc['run_number'] }}</strong> — {{ rc['period'] }}:
              الراتب {{ rc['salary'] }}، الخصم {{ rc['deduction'] }}، الصافي {{ rc['net'] }}</div>
          }
        }
      }
    </section>
  `,
  styleUrls: ['../../../shared/styles/screens.css', '../../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickPayComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly fundsService = inject(FundService);
  private readonly notices = inject(NoticeService);
  private readonly route = inject(ActivatedRoute);

  protected readonly presets = PRESETS;
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  private readonly loads = new LoadSequence();
  private readonly id = this.route.snapshot.paramMap.get('id') ?? '';
  protected readonly start = signal(quickPayPeriod('to_date', this.hr.today()).start);
  protected readonly end = signal(this.hr.today());
  protected readonly preview = signal<Row | null>(null);
  protected readonly loading = signal(false);
  protected readonly error = signal('');
  protected readonly typedSalary = signal<string | null>(null);
  protected readonly rows = signal<AdvanceRow[]>([]);
  protected readonly kinds = signal<string[]>([]);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly fundId = signal('');
  protected readonly notes = signal('');
  protected readonly overlapOk = signal(false);
  protected readonly answeredOverlaps = signal<Row[]>([]);
  protected readonly sending = signal(false);
  protected readonly receipt = signal<Row | null>(null);

  private readonly suggested = computed(() => {
    const s = dec(this.preview()?.['suggested_salary']);
    return sign(s) > 0 ? toText(s, this.hr.decimals()) : '';
  });
  protected readonly salaryText = computed(() => this.typedSalary() ?? this.suggested());
  private readonly salary = computed(() => readAmount(this.salaryText()));
  private readonly budget = computed(() => atLeastZero(this.salary() ?? ZERO));
  private readonly check = computed(() => checkSelection(this.rows(), this.budget()));
  protected readonly deductionText = computed(() => toText(this.check().total, this.hr.decimals()));
  private readonly net = computed(() => atLeastZero(sub(this.budget(), this.check().total)));
  protected readonly netText = computed(() => toText(this.net(), this.hr.decimals()));
  protected readonly netPositive = computed(() => sign(this.net()) > 0);
  protected readonly overlaps = computed(() => [...((this.preview()?.['overlaps'] as Row[] | undefined) ?? []), ...this.answeredOverlaps()]);
  protected readonly difference = computed(() => {
    const s = this.salary();
    const suggested = dec(this.preview()?.['suggested_salary']);
    return s && this.typedSalary() !== null && compare(s, suggested) !== 0 ? toText(sub(s, suggested), this.hr.decimals()) : '';
  });
  protected readonly canSend = computed(() => !this.loading() && !this.sending() && !!this.preview() && !!this.salary() && sign(this.salary()!) > 0 &&
    !this.check().error && (!this.netPositive() || !!this.fundId()) && (!this.overlaps().length || this.overlapOk()));

  ngOnInit(): void {
    void this.load();
    void this.fundsService.getFunds().then((funds) => {
      const live = funds.filter((f) => f.is_active !== false);
      this.funds.set(live);
      this.fundId.set(defaultFund(live)?.id ?? '');
    }).catch(() => this.funds.set([]));
  }

  protected setStart(v: string): void {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(v)) return;
    this.start.set(v);
    if (v > this.end()) this.end.set(v);
    void this.load();
  }

  protected setEnd(v: string): void {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(v)) return;
    this.end.set(v);
    if (v < this.start()) this.start.set(v);
    void this.load();
  }

  protected preset(id: QuickPayPreset): void {
    const p = quickPayPeriod(id, this.hr.today());
    this.start.set(p.start);
    this.end.set(p.end);
    void this.load();
  }

  /** The period's preview; while it loads nothing can be sent, and an answer for an older period is dropped. */
  async load(): Promise<void> {
    const ticket = this.loads.begin();
    if (!this.hr.online()) return this.screen.offline();
    this.loading.set(true);
    try {
      const pv = await this.hr.get<Row>(`employees/${this.id}/quick_pay_preview/`, { start_date: this.start(), end_date: this.end() });
      if (!this.loads.isCurrent(ticket)) return;
      this.screen.show({ data: pv, fromCache: false, savedAt: null });
      this.preview.set(pv);
      this.answeredOverlaps.set([]);
      const typed = new Map(this.rows().filter((r) => r.locked || r.input).map((r) => [String(r.advance_id), r]));
      const advances = (pv['advances'] as Row[] | undefined) ?? [];
      this.rows.set(advances.map((a) => {
        const kept = typed.get(String(a['advance_id']));
        return { advance_id: a['advance_id'], available: String(a['available'] ?? '0'), remaining: String(a['remaining'] ?? a['remaining_before'] ?? '0'),
          input: kept?.input ?? '', locked: kept?.locked ?? false };
      }));
      this.kinds.set(advances.map((a) => String(a['kind_display'] ?? a['kind'] ?? '')));
      this.error.set('');
    } catch (e) {
      if (!this.loads.isCurrent(ticket) || this.screen.failed(e)) return;
      this.preview.set(null);
      this.error.set(failText(e, ['detail', 'error'], 'تعذّر إتمام الصرف السريع.'));
    } finally {
      if (this.loads.isCurrent(ticket)) this.loading.set(false);
    }
  }

  protected typeSalary(v: string): void {
    this.typedSalary.set(v);
  }

  protected restore(): void {
    this.typedSalary.set(null);
  }

  protected ticked(r: AdvanceRow): boolean {
    return sign(readAmount(r.input) ?? ZERO) > 0;
  }

  protected tick(i: number, on: boolean): void {
    const taken = on ? takeRow(this.rows(), i, this.budget()).taken : ZERO;
    this.setRow(i, toText(taken, this.hr.decimals()), on);
  }

  protected typeRow(i: number, v: string): void {
    this.setRow(i, v, true);
  }

  private setRow(i: number, input: string, locked: boolean): void {
    this.rows.update((rows) => rows.map((r, j) => (j === i ? { ...r, input, locked } : r)));
  }

  private setAll(amounts: readonly { units: bigint; scale: number }[]): void {
    const d = this.hr.decimals();
    this.rows.update((rows) => rows.map((r, i) => ({ ...r, input: toText(amounts[i], d), locked: false })));
  }

  protected deductAll(): void {
    this.setAll(greedyAllocation(this.rows(), this.budget(), false).amounts);
  }

  protected cap(): void {
    this.setAll(capToBudget(this.rows(), this.budget()));
  }

  protected defer(): void {
    this.setAll(this.rows().map(() => ZERO));
  }

  protected rowState(r: AdvanceRow): string {
    const amount = atLeastZero(readAmount(r.input) ?? ZERO);
    if (sign(amount) === 0) return 'ترحيل كامل دون خصم';
    const rest = sub(dec(r.remaining), amount);
    return sign(rest) <= 0 ? 'خصم كامل' : `خصم جزئي (يُرحَّل ${toText(rest, this.hr.decimals())})`;
  }

  /** Sends the payment once; a lost answer reads the preview again instead of paying a second time. */
  protected async send(): Promise<void> {
    if (!this.canSend()) return;
    this.sending.set(true);
    const d = this.hr.decimals();
    const netPositive = this.netPositive();
    const body = {
      start_date: this.start(), end_date: this.end(), salary_amount: amountText(this.salary(), d),
      advances: this.rows().map((r) => ({ advance_id: r.advance_id, amount: atLeastZero(readAmount(r.input) ?? ZERO) }))
        .filter((a) => sign(a.amount) > 0).map((a) => ({ advance_id: a.advance_id, amount: amountText(a.amount, d) })),
      fund_id: netPositive ? this.fundId() : null, notes: this.notes().trim(), manual_reason: this.difference() ? this.notes().trim() : '',
      confirm_overlap: this.overlaps().length > 0 && this.overlapOk(),
    };
    try {
      const sent = await this.hr.sendOnce<Row>(`employees/${this.id}/quick_pay/`, body);
      if ('lost' in sent) {
        this.notices.warning('لم يصل رد الصرف — أُعيدت قراءة الفترة ليظهر ما صُرف فعلاً');
        await this.load();
        return;
      }
      this.receipt.set(sent.answer);
      this.notices.success('تم تنفيذ الصرف السريع للراتب بنجاح');
      this.typedSalary.set(null);
      this.rows.set([]);
      await this.load();
    } catch (e) {
      const answer = (e as { error?: Row }).error;
      if (statusOf(e) === 409 && answer?.['code'] === 'OVERLAP_CONFIRM_REQUIRED') {
        this.answeredOverlaps.set(Array.isArray(answer['overlaps']) ? (answer['overlaps'] as Row[]) : []);
        this.overlapOk.set(false);
        this.notices.warning(failText(e, ['detail'], 'الفترة تتداخل مع مسيّر معتمد'));
      } else if (!isNetworkFailure(e)) {
        this.notices.error(failText(e, ['detail', 'error'], 'تعذّر إتمام الصرف السريع.'));
      }
    } finally {
      this.sending.set(false);
    }
  }
}
