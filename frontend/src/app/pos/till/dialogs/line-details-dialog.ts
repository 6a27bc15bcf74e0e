import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { MoneyDecimals, fromNumber, moneyToText } from '../../../core/money';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { KitDialogFrame } from '../../../shared';
import { CartLine } from '../../../domain/cart/cart-line';
import { LineCost } from '../../costing/line-cost';

export interface LineDetailsData {
  line: CartLine;
  cost: LineCost | null;
  /** The replacement cost of one sale unit (the last purchase price), when known. */
  replacement: number | null;
  viewProfit: boolean;
  decimals: MoneyDecimals;
}

/** The quantity and unit as the delete question names them. */
export function lineLabel(line: CartLine, payable: string): string {
  return `${line.product_name} — ${line.quantity} ${line.unit_name || 'حبة'} (${payable})`;
}

/** One cart line in full: its unit, price and total, and with the right to see profit its cost and tiers; closes with "delete" once confirmed. */
@Component({
  selector: 'app-pos-line-details',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="data.line.product_name" testId="line-details" size="wide">
      <p class="ld-sub">تفاصيل الصنف في الفاتورة</p>
      <dl class="ld">
        <div><dt>الوحدة</dt><dd>{{ data.line.unit_name || 'حبة' }}</dd></div>
        <div><dt>معامل التحويل</dt><dd>{{ data.line.conversion_factor ?? 1 }}</dd></div>
        @if (data.line.batch_number) { <div><dt>رقم التشغيلة</dt><dd>{{ data.line.batch_number }}</dd></div> }
        <div><dt>الكمية</dt><dd data-testid="line-details-qty">{{ data.line.quantity }}</dd></div>
        <div><dt>السعر</dt><dd>{{ fmt(data.line.price) }}</dd></div>
        @if (data.line.list_price !== undefined) { <div><dt>السعر العام</dt><dd>{{ fmt(data.line.list_price) }}</dd></div> }
        <div class="ld__strong"><dt>إجمالي السطر</dt><dd data-testid="line-details-total">{{ payable() }}</dd></div>
      </dl>
      @if (data.viewProfit) {
        @if (data.cost; as c) {
          <dl class="ld" data-testid="line-details-cost">
            <div><dt>بكم علينا (تكلفة الوحدة)</dt><dd>{{ fmt(c.unitCost) }}</dd></div>
            @if (data.replacement !== null) { <div><dt>آخر سعر شراء (الاستبدال)</dt><dd>{{ fmt(data.replacement) }}</dd></div> }
            @if (c.tiers.length) {
              <div class="ld__tiers"><dt>تفصيل الشرائح المستهلكة (الأقدم أولاً):</dt>
                <dd>@for (t of c.tiers; track $index) { <span>{{ t.quantity }} × {{ fmt(t.unitCost) }}</span> }</dd></div>
            }
            <div class="ld__strong" [class.is-loss]="profit() < 0"><dt>{{ profit() < 0 ? 'خسارة السطر' : 'ربح السطر' }}</dt><dd data-testid="line-details-profit">{{ fmt(abs(profit())) }}</dd></div>
          </dl>
        } @else {
          <p class="ld-none" data-testid="line-details-no-cost">لا سعر شراء مسجّل لهذا الصنف — سجّله من شاشة الأصناف ليظهر هامش الربح هنا.</p>
        }
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--danger" data-testid="line-details-delete" (click)="remove()">حذف من الفاتورة</button>
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .ld-sub { margin: 0 0 8px; color: var(--k-muted); }
    .ld { margin: 0 0 10px; display: flex; flex-direction: column; gap: 4px; }
    .ld div { display: flex; justify-content: space-between; gap: 12px; }
    .ld dd { margin: 0; font-variant-numeric: tabular-nums; }
    .ld__strong { font-weight: 700; }
    .ld__strong.is-loss { color: var(--k-danger); }
    .ld__tiers dd { display: flex; flex-direction: column; align-items: flex-end; }
    .ld-none { color: var(--k-muted); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LineDetailsDialog {
  protected readonly data = inject<LineDetailsData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<'delete'>>(DialogRef);
  private readonly confirm = inject(ConfirmService);
  protected readonly abs = Math.abs;

  protected fmt(value: number): string {
    return moneyToText(fromNumber(value), this.data.decimals);
  }

  protected payable(): string {
    return this.fmt(this.data.line.total_price + (this.data.line.amount_adjustment ?? 0));
  }

  protected profit(): number {
    const l = this.data.line;
    return l.total_price + (l.amount_adjustment ?? 0) - (this.data.cost?.total ?? 0);
  }

  protected async remove(): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'حذف الصنف من الفاتورة', message: lineLabel(this.data.line, this.payable()), confirmLabel: 'حذف الصنف', cancelLabel: 'تراجع', type: 'warning',
    });
    if (answer.choice === 'confirm') this.ref.close('delete');
  }
}
