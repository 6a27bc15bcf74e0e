import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, fromNumber, moneyToText } from '../../../core/money';
import { KitDialogFrame } from '../../../shared';
import { isTextField } from '../text-field';
import { ProductUnit } from '../../../domain/catalog/catalog-product';
import { ScanBuffer } from '../../../domain/cart/scan-buffer';
import { PickerDigits, UnitRow, pickedUnits, pickerTotal } from './unit-picker';

export interface UnitPickerData {
  name: string;
  rows: UnitRow[];
  /** The row that starts at 1: a scanned unit's, or the base row for the product's own barcode; none opens at 0. */
  start: number | null;
  decimals: MoneyDecimals;
}

export interface UnitPickerResult {
  picks: { unit: ProductUnit | null; quantity: number }[];
  /** A code scanned while the picker was open, to be handled after these picks. */
  next?: string;
}

/** Picks how many of each unit of a product go into the cart. */
@Component({
  selector: 'app-pos-unit-picker-modal',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="data.name" testId="unit-picker" size="wide">
      @for (group of groups(); track $index) {
        @if (group.pack) { <p class="unit-picker__group">عبوات</p> }
        @for (i of group.rows; track i) {
          @let r = data.rows[i];
          <div class="unit-picker__row" [attr.data-testid]="'unit-row-' + i">
            <span class="unit-picker__label">{{ r.label }}</span>
            <span class="unit-picker__price">{{ text(r.price) }}</span>
            <span class="unit-picker__qty">
              <button type="button" class="btn btn--small" [attr.data-testid]="'unit-minus-' + i" aria-label="إنقاص" (click)="step(i, -1)">−</button>
              <input class="k-input" inputmode="numeric" [attr.data-testid]="'unit-qty-' + i" [value]="quantities()[i]" (change)="typed(i, $event)" aria-label="الكمية" />
              <button type="button" class="btn btn--small" [attr.data-testid]="'unit-plus-' + i" aria-label="زيادة" (click)="step(i, 1)">+</button>
            </span>
            <span class="unit-picker__sub" [attr.data-testid]="'unit-subtotal-' + i">{{ text(quantities()[i] * r.price) }}</span>
            <span class="muted">= {{ quantities()[i] * r.factor }} {{ baseLabel }}</span>
            @if (r.saving > 0.01) { <span class="tag" [attr.data-testid]="'unit-saving-' + i">توفير {{ text(r.saving) }}</span> }
          </div>
        }
      }
      <p class="unit-picker__total">المجموع الإجمالي: <b data-testid="unit-total">{{ text(total()) }}</b></p>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="unit-confirm" (click)="confirm()">تأكيد الإضافة للسلة (Enter)</button>
        <button type="button" class="btn" data-testid="unit-cancel" (click)="ref.close()">إلغاء (Esc)</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .unit-picker__row { display: grid; grid-template-columns: 1fr 70px auto 80px 70px auto; align-items: center; gap: 8px; padding: 6px 0; border-bottom: 1px solid var(--k-border); }
    .unit-picker__qty { display: inline-flex; gap: 4px; align-items: center; }
    .unit-picker__qty input { width: 56px; text-align: center; }
    .unit-picker__group { margin: 10px 0 0; font-weight: 600; color: var(--k-muted); }
    .unit-picker__total { margin-top: 10px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class UnitPickerDialog {
  protected readonly data = inject<UnitPickerData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<UnitPickerResult>>(DialogRef);
  protected readonly quantities = signal<number[]>(this.data.rows.map((_, i) => (i === this.data.start ? 1 : 0)));
  protected readonly total = computed(() => pickerTotal(this.data.rows, this.quantities()));
  protected readonly baseLabel = this.data.rows[0]?.label.replace(' (فردي / مفرق) ', '') ?? '';
  protected readonly groups = computed(() => {
    const rows = this.data.rows.map((r, i) => ({ r, i }));
    return [
      { pack: false, rows: rows.filter((x) => !x.r.pack).map((x) => x.i) },
      { pack: true, rows: rows.filter((x) => x.r.pack).map((x) => x.i) },
    ].filter((g) => g.rows.length);
  });
  private readonly digits = new PickerDigits((row) => this.step(row, 1), () => this.data.rows.length);
  private readonly scan = new ScanBuffer();

  constructor() {
    const onKey = (e: KeyboardEvent) => this.onKey(e);
    document.addEventListener('keydown', onKey);
    inject(DestroyRef).onDestroy(() => {
      document.removeEventListener('keydown', onKey);
      this.digits.cancel();
    });
  }

  protected text(x: number): string {
    return moneyToText(fromNumber(x), this.data.decimals);
  }

  protected step(i: number, delta: number): void {
    this.quantities.update((q) => q.map((v, j) => (j === i ? Math.max(0, v + delta) : v)));
  }

  protected typed(i: number, e: Event): void {
    const input = e.target as HTMLInputElement;
    const n = Number.parseInt(input.value.replace(/[٠-٩]/g, (d) => String(d.charCodeAt(0) - 0x660)), 10);
    const value = Number.isFinite(n) && n >= 0 ? n : this.quantities()[i];
    input.value = String(value);
    this.quantities.update((q) => q.map((v, j) => (j === i ? value : v)));
  }

  protected confirm(next?: string): void {
    this.ref.close({ picks: pickedUnits(this.data.rows, this.quantities()), ...(next ? { next } : {}) });
  }

  private onKey(e: KeyboardEvent): void {
    const code = this.scan.key(e, e.timeStamp);
    if (code !== null) {
      // A new code: the current choice goes into the cart first.
      e.preventDefault();
      this.digits.cancel();
      return this.confirm(code);
    }
    if (e.key === 'Enter') {
      e.preventDefault();
      this.digits.cancel();
      return this.confirm();
    }
    if (isTextField(e.target)) return;
    this.digits.key(e.key, e.timeStamp);
  }
}
