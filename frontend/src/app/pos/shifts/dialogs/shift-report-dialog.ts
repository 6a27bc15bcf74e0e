import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../../core/notices/notice.service';
import { CurrencyConfigService } from '../../../core/regional/currency-config.service';
import { KitDialogFrame } from '../../../shared';
import { reportTotals } from '../../../domain/shifts/local-shift-report';
import { ShiftPrintService } from '../shift-print.service';
import { expectedBreakdown, varianceTone } from '../shift-screen-texts';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { CurrencyTotals, ShiftReport } from '../../../domain/shifts/shift-types';
import { SHIFT_DIALOG_STYLES } from './dialog-styles';

const sub = (...v: unknown[]) => v.reduce<number>((s, x, i) => s + (i === 0 ? 1 : -1) * (Number(x) || 0), 0);

/** The Z report of a shift: the expected-cash breakdown, the count and variance, currencies, banks and the drawer's flow. */
@Component({
  selector: 'app-shift-report-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'تقرير الوردية رقم ' + (report()?.shift?.shift_number ?? '')" testId="shift-report-dialog" size="large">
      @if (error()) { <p class="sd-error" role="alert">{{ error() }}</p> }
      @if (report(); as r) {
        @if (r.warning) { <p class="k-alert k-alert--warning" data-testid="report-warning">{{ r.warning }}</p> }
        <table class="s-table z-table" data-testid="z-breakdown">
          @for (l of breakdown(); track l.key) {
            <tr [class.z-total]="l.sign === '='"><td>@if (l.sign && l.sign !== '=') {<span class="z-sign">({{ l.sign }})</span>} {{ l.label }}</td>
              <td class="z-num" [attr.data-testid]="'z-' + l.key">{{ config.format(l.value) }}</td></tr>
          }
          @if (totals().counted_cash !== undefined && totals().counted_cash !== null) {
            <tr class="z-total"><td>النقد المعدود</td><td class="z-num" data-testid="z-counted">{{ config.format(totals().counted_cash) }}</td></tr>
          }
          @if (!r.variance_hidden && totals().variance !== undefined && totals().variance !== null) {
            <tr class="z-total"><td>الفرق ({{ totals().variance_label }})</td>
              <td class="z-num" [class]="'tone-' + tone()" data-testid="z-variance">{{ config.format(totals().variance) }}</td></tr>
          }
        </table>
        @if (currencies().length) {
          <h3>ملخّص العملات</h3>
          <table class="s-table" data-testid="z-currencies">
            <thead><tr><th>العملة</th><th>الافتتاحي</th><th>المتوقع</th><th>المعدود</th><th>الفرق</th></tr></thead>
            @for (c of currencies(); track c.currency_code) {
              <tr><td>{{ c.currency_code }}</td><td>{{ c.opening_float ?? '—' }}</td><td>{{ c.expected_cash ?? '—' }}</td><td>{{ c.counted_cash ?? '—' }}</td>
                <td [class]="'tone-' + toneOf(c.variance)">{{ c.variance ?? '—' }}</td></tr>
            }
          </table>
        }
        <h3>البنوك والآجل</h3>
        <table class="s-table" data-testid="z-bank">
          @for (b of r.bank_breakdown ?? []; track b.fund_name) {
            <tr><td>{{ b.fund_name }}</td><td>مبيعات {{ config.format(b.sales_in ?? 0) }} · مرتجعات {{ config.format(b.returns_out ?? 0) }} · أخرى {{ config.format(other(b)) }}</td>
              <td class="z-num">{{ config.format(b.net_movement ?? 0) }}</td></tr>
          }
          <tr><td>مبيعات بنكية</td><td></td><td class="z-num">{{ config.format(totals().total_bank_sales ?? 0) }}</td></tr>
          <tr><td>مرتجعات بنكية</td><td>{{ totals().bank_returns_pending_count ? 'منها ' + totals().bank_returns_pending_count + ' لم تُحوَّل بعد' : '' }}</td>
            <td class="z-num">{{ config.format(totals().total_bank_returns ?? 0) }}</td></tr>
          <tr><td>صافي البنك</td><td></td><td class="z-num">{{ config.format(netBank()) }}</td></tr>
          <tr><td>مبيعات آجلة</td><td></td><td class="z-num">{{ config.format(totals().total_credit_sales ?? 0) }}</td></tr>
          <tr><td>عدد المستندات</td><td></td><td class="z-num">{{ totals().documents_count ?? 0 }}</td></tr>
        </table>
        @if ((r.transactions ?? []).length) {
          <h3>حركة الدرج</h3>
          <table class="s-table" data-testid="z-flow">
            <thead><tr><th>العملية</th><th>المبلغ</th><th>الأثر</th><th>الرصيد بعد</th></tr></thead>
            @for (t of r.transactions; track $index) {
              <tr><td>{{ t.type_label }}</td><td>{{ t.amount }}</td><td>{{ t.signed_amount }}</td><td>{{ t.balance_after }}</td></tr>
            }
          </table>
        }
      } @else if (!error()) { <p class="sd-note">جارٍ تحميل التقرير…</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
        <button type="button" class="btn" data-testid="print-thermal" [disabled]="!report()" (click)="thermal()">طباعة حرارية</button>
        <button type="button" class="btn btn--primary" data-testid="print-a4" [disabled]="!report()" (click)="a4()">طباعة A4</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: SHIFT_DIALOG_STYLES + `
    h3 { margin: 14px 0 6px; font-size: 15px; }
    .z-num { text-align: left; direction: ltr; font-variant-numeric: tabular-nums; white-space: nowrap; }
    .z-total td { font-weight: 800; border-top: 2px solid var(--k-line); }
    .z-sign { color: var(--k-muted); font-size: 13px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ShiftReportDialog {
  private readonly id = inject<number | string>(DIALOG_DATA);
  protected readonly ref = inject(DialogRef);
  protected readonly config = inject(CurrencyConfigService);
  private readonly shifts = inject(ShiftService);
  private readonly printing = inject(ShiftPrintService);
  private readonly notices = inject(NoticeService);
  protected readonly report = signal<ShiftReport | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly totals = computed(() => reportTotals(this.report()));
  protected readonly breakdown = computed(() => expectedBreakdown(this.totals()).filter((l) => !(this.report()?.figures_hidden && l.key === 'expected_cash')));
  protected readonly currencies = computed(() => Object.values(this.totals().totals_by_currency ?? {}) as CurrencyTotals[]);
  protected readonly tone = computed(() => varianceTone(this.totals().variance));
  protected readonly netBank = computed(() => sub(this.totals().total_bank_sales, this.totals().total_bank_returns));

  constructor() {
    this.shifts.getReport(this.id).then((r) => this.report.set(r), (e: unknown) => this.error.set(e instanceof Error ? e.message : 'فشل تحميل تقرير الوردية'));
  }

  protected toneOf(v: unknown): string {
    return varianceTone(v);
  }

  protected other(b: { receipts_in?: unknown; disbursements_out?: unknown; supplier_payments_out?: unknown; expenses_out?: unknown; purchases_out?: unknown }): number {
    return sub(b.receipts_in, b.disbursements_out, b.supplier_payments_out, b.expenses_out, b.purchases_out);
  }

  protected thermal(): void {
    const r = this.report();
    if (r) void this.printing.printThermal(r);
  }

  protected a4(): void {
    const r = this.report();
    const refused = r ? this.printing.printA4(r) : null;
    if (refused) this.notices.error(refused);
  }
}
