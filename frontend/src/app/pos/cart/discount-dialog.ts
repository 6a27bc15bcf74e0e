import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths } from '../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../shared';
import { discountPresets, fractionDiscount } from './discount';

export interface DiscountDialogData {
  discount: Thousandths;
  subtotal: Thousandths;
  decimals: MoneyDecimals;
}

/** The invoice discount: one amount, with presets of the subtotal. Answers the amount, 0 to clear. */
@Component({
  selector: 'app-pos-discount-dialog',
  imports: [MoneyTextPipe, KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame title="تطبيق خصم على الفاتورة" testId="discount-dialog">
      <kit-form-field label="قيمة الخصم">
        <kit-money-input testId="discount-value" [decimals]="data.decimals" [(value)]="value" (submitted)="apply()" />
      </kit-form-field>
      <div class="presets">
        @for (p of presets; track p.percent) {
          <button type="button" class="btn btn--small" [attr.data-testid]="'discount-' + p.percent" (click)="value.set(p.amount)">{{ p.percent }}٪ ({{ p.amount | moneyText: data.decimals }})</button>
        }
        <button type="button" class="btn btn--small" data-testid="discount-fraction" (click)="value.set(fraction)">الكسر ({{ fraction | moneyText: data.decimals }})</button>
      </div>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="discount-apply" (click)="apply()">تطبيق</button>
        <button type="button" class="btn" data-testid="discount-clear" (click)="ref.close(0)">إلغاء الخصم</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.presets { display: flex; flex-wrap: wrap; gap: 6px; margin-bottom: 10px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DiscountDialog {
  protected readonly data = inject<DiscountDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Thousandths>>(DialogRef);
  protected readonly value = signal<number | null>(this.data.discount || null);
  protected readonly presets = discountPresets(this.data.subtotal, this.data.decimals);
  protected readonly fraction = fractionDiscount(this.data.subtotal, this.data.decimals);

  protected apply(): void {
    this.ref.close(this.value() ?? 0);
  }
}
