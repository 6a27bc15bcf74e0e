import { MoneyTextPipe } from '../../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths } from '../../../core/money';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { ClearingTarget, ClearingValue, EMPTY_CLEARING, clearingError } from '../../../domain/payment/clearing-fields';
import { ClearingFieldsComponent } from '../../../domain/payment/clearing-fields.component';

export interface ClearingDialogData {
  total: Thousandths;
  decimals: MoneyDecimals;
  hasClient: boolean;
  targets: readonly ClearingTarget[];
  requireAccount: boolean;
  scope: 'all' | 'selected';
  /** The shop takes receipt pictures. */
  allowImage: boolean;
}

export interface ClearingDialogResult {
  value: ClearingValue;
  /** A part paid; the rest goes on the client's account. Null: the whole total. */
  paid: Thousandths | null;
  image: File | null;
}

/** A sale paid by the client straight to one of the shop's suppliers. */
@Component({
  selector: 'app-pos-clearing-dialog',
  imports: [MoneyTextPipe, KitDialogFrame, KitFormField, KitMoneyInput, ClearingFieldsComponent],
  template: `
    <kit-dialog-frame title="مقاصة لمورد" testId="clearing-dialog" size="wide">
      <p class="pay-total">المطلوب <b data-testid="clearing-total">{{ data.total | moneyText: data.decimals }}</b></p>
      <app-clearing-fields [targets]="data.targets" [requireAccount]="data.requireAccount" [scope]="data.scope" [(value)]="value" />
      <kit-form-field label="المبلغ المدفوع (اتركه فارغاً للمبلغ كاملاً)">
        <kit-money-input testId="clearing-paid" ariaLabel="المبلغ المدفوع" [decimals]="data.decimals" [(value)]="paid" />
      </kit-form-field>
      @if (data.allowImage) {
        <kit-form-field label="إشعار المقاصة">
          <input type="file" accept="image/*" data-testid="clearing-image" (change)="pickImage($event)" />
        </kit-form-field>
      }
      @if (error(); as e) { <p class="k-alert k-alert--warning" data-testid="clearing-error">{{ e }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="clearing-confirm" [disabled]="error() !== null" (click)="confirm()">إتمام البيع</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.pay-total { font-size: 18px; margin: 4px 0 10px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClearingDialog {
  protected readonly data = inject<ClearingDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<ClearingDialogResult>>(DialogRef);
  protected readonly value = signal<ClearingValue>(EMPTY_CLEARING);
  protected readonly paid = signal<number | null>(null);
  private readonly image = signal<File | null>(null);
  protected readonly error = computed(() => clearingError({
    supplier: this.value().supplier, account: this.value().account, requireAccount: this.data.requireAccount,
    total: this.data.total, paid: this.paid(), hasClient: this.data.hasClient,
  }));

  protected pickImage(event: Event): void {
    this.image.set((event.target as HTMLInputElement).files?.[0] ?? null);
  }

  protected confirm(): void {
    if (this.error() !== null) return;
    this.ref.close({ value: { ...this.value(), reference: this.value().reference.trim() }, paid: this.paid(), image: this.image() });
  }
}
