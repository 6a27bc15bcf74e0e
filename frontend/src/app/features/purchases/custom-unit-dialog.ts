import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths, multiplyByQuantity, quantize } from '../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';

export interface CustomUnitData {
  purchasePrice: Thousandths;
  salePrice: Thousandths;
  decimals: MoneyDecimals;
}

export interface CustomUnit {
  name: string;
  factor: number;
  purchasePrice: Thousandths;
  salePrice: Thousandths;
}

/** The checks of a custom packaging unit: a name; the factor a whole number of at least 1; prices at least 0. */
export function customUnitOf(name: string, factor: number, purchase: Thousandths, sale: Thousandths): CustomUnit | { error: string } {
  if (!name.trim()) return { error: 'اكتب اسم العبوة' };
  return { name: name.trim(), factor: Math.max(1, Math.round(Number.isFinite(factor) ? factor : 1)), purchasePrice: Math.max(0, purchase), salePrice: Math.max(0, sale) };
}

/** "+ عبوة مخصصة...": a packaging unit made on the invoice and saved on the product. */
@Component({
  selector: 'app-custom-unit-dialog',
  imports: [KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit],
  template: `
    <kit-dialog-frame title="عبوة مخصصة" testId="custom-unit">
      <p class="p-note">تُحفظ هذه العبوة تلقائياً على بطاقة الصنف لتظهر في نقطة البيع والمشتريات القادمة.</p>
      <kit-form-field label="اسم العبوة"><input class="k-input" data-testid="custom-unit-name" [value]="name()" (input)="name.set($any($event.target).value)" /></kit-form-field>
      <kit-form-field label="عدد الحبات في العبوة"><input class="k-input" type="number" min="1" data-testid="custom-unit-factor" [value]="factor()" (input)="setFactor(+$any($event.target).value)" /></kit-form-field>
      <kit-form-field label="سعر الشراء"><kit-money-input testId="custom-unit-purchase" [decimals]="data.decimals" [(value)]="purchase" /></kit-form-field>
      <kit-form-field label="سعر البيع"><kit-money-input testId="custom-unit-sale" [decimals]="data.decimals" [value]="sale()" (valueChange)="typedSale($event)" /></kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="custom-unit-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="custom-unit-apply" kitSubmit (kitSubmit)="apply()">تطبيق</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CustomUnitDialog {
  protected readonly data = inject<CustomUnitData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<CustomUnit>>(DialogRef);
  protected readonly name = signal('كرتونة');
  protected readonly factor = signal(12);
  protected readonly purchase = signal<number | null>(this.times(this.data.purchasePrice, 12));
  protected readonly sale = signal<number | null>(this.times(this.data.salePrice, 12));
  protected readonly error = signal<string | null>(null);
  private saleTyped = false;

  private times(price: Thousandths, factor: number): Thousandths {
    return quantize(multiplyByQuantity(price, factor), this.data.decimals);
  }

  protected setFactor(f: number): void {
    this.factor.set(f);
    this.purchase.set(this.times(this.data.purchasePrice, f || 0));
    if (!this.saleTyped) this.sale.set(this.times(this.data.salePrice, f || 0));
  }

  protected typedSale(v: number | null): void {
    if (v !== this.sale()) this.saleTyped = true;
    this.sale.set(v);
  }

  protected apply(): void {
    const unit = customUnitOf(this.name(), this.factor(), this.purchase() ?? 0, this.sale() ?? 0);
    if ('error' in unit) this.error.set(unit.error);
    else this.ref.close(unit);
  }
}
