import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, fromNumber, moneyToNumber } from '../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput, KitQuantityInput } from '../../shared';
import { adjustmentAllowed, soldAt, weightForAmount } from './weight-by-amount';

export interface WeightDialogData {
  name: string;
  /** Price per kilogram. */
  price: number;
  decimals: MoneyDecimals;
}

export interface WeightDialogResult {
  weight: number;
  price: number;
  adjustment: number;
}

const WEIGHTS: [number, string][] = [[0.25, '¼'], [0.5, '½'], [0.75, '¾'], [1, '1'], [1.5, '1½'], [2, '2'], [3, '3'], [5, '5']];
const AMOUNTS = [5, 10, 15, 20, 25, 30, 40, 50];

/** A weighed product: by weight, or by the amount the customer asks for. */
@Component({
  selector: 'app-pos-weight-dialog',
  imports: [MoneyTextPipe, KitDialogFrame, KitFormField, KitMoneyInput, KitQuantityInput],
  template: `
    <kit-dialog-frame [title]="data.name" testId="weight-dialog">
      <div class="segmented">
        <button type="button" data-testid="weight-mode" [class.is-active]="mode() === 'weight'" (click)="mode.set('weight')">بالوزن</button>
        <button type="button" data-testid="amount-mode" [class.is-active]="mode() === 'amount'" (click)="mode.set('amount')">بالمبلغ</button>
      </div>
      <kit-form-field label="سعر الكيلو">
        <kit-money-input testId="weight-price" [decimals]="data.decimals" [(value)]="price" />
      </kit-form-field>
      @if (mode() === 'weight') {
        <kit-form-field label="الوزن (كغ)"><kit-quantity-input testId="weight-value" [(value)]="weight" (submitted)="confirm()" /></kit-form-field>
        <div class="presets">
          @for (w of weights; track w[0]) { <button type="button" class="btn btn--small" (click)="weight.set(w[0] * 1000)">{{ w[1] }}</button> }
        </div>
      } @else {
        <kit-form-field label="المبلغ المطلوب"><kit-money-input testId="weight-amount" [decimals]="data.decimals" [(value)]="amount" (submitted)="confirm()" /></kit-form-field>
        <div class="presets">
          @for (a of amounts; track a) { <button type="button" class="btn btn--small" (click)="amount.set(a * 1000)">{{ a }}</button> }
        </div>
        <kit-form-field label="الوزن الفعلي (اختياري)"><kit-quantity-input testId="weight-actual" [(value)]="actual" /></kit-form-field>
        @if (byAmount(); as r) {
          <p data-testid="weight-suggested">الوزن {{ r.weight }} كغ @if (r.adjustment) { · فرق {{ r.adjustment | moneyText: data.decimals }} }</p>
        }
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="weight-confirm" [disabled]="!result()" (click)="confirm()">إضافة</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.presets { display: flex; flex-wrap: wrap; gap: 6px; margin-bottom: 10px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class WeightDialog {
  protected readonly data = inject<WeightDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<WeightDialogResult>>(DialogRef);
  protected readonly weights = WEIGHTS;
  protected readonly amounts = AMOUNTS;
  protected readonly mode = signal<'weight' | 'amount'>('weight');
  protected readonly price = signal<number | null>(fromNumber(this.data.price));
  protected readonly weight = signal<number | null>(1000);
  protected readonly amount = signal<number | null>(null);
  protected readonly actual = signal<number | null>(null);

  private readonly pricePerKg = computed(() => {
    const p = this.price();
    return p === null || p < 0 ? fromNumber(this.data.price) : p;
  });
  protected readonly byAmount = computed(() => {
    const amount = this.amount();
    if (amount === null) return null;
    const suggested = weightForAmount(amount, this.pricePerKg());
    const actual = this.actual();
    if (!suggested || actual === null) return suggested;
    return soldAt(amount, this.pricePerKg(), actual);
  });
  protected readonly result = computed<WeightDialogResult | null>(() => {
    const price = moneyToNumber(this.pricePerKg());
    if (this.mode() === 'weight') {
      const w = this.weight();
      return w !== null && w > 0 ? { weight: w / 1000, price, adjustment: 0 } : null;
    }
    const r = this.byAmount();
    if (!r || r.weight <= 0 || !adjustmentAllowed(r.adjustment, this.amount() ?? 0)) return null;
    return { weight: r.weight, price, adjustment: moneyToNumber(r.adjustment) };
  });

  protected confirm(): void {
    const r = this.result();
    if (r) this.ref.close(r);
  }
}
