import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { KitDialogFrame } from '../../shared';
import { defaultChoice, tillChoiceError, tillToggle, waiterChoiceError } from './restaurant-rules';
import { Id, ModifierGroup } from './restaurant-types';

export interface ModifierDialogData {
  productName: string;
  groups: ModifierGroup[];
  /** The till: radio groups, a refused choice past the maximum, and a quantity. */
  till: boolean;
}

export interface ModifierDialogResult {
  modifierIds: Id[];
  quantity: number;
}

/** The options of one dish, the defaults chosen to start with. */
@Component({
  selector: 'app-modifier-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="data.productName" testId="modifier-dialog">
      @for (g of data.groups; track g.id) {
        <fieldset class="group">
          <legend>{{ g.name }} @if (g.is_required || g.min_select > 0) { <span class="muted">(إلزامي)</span> }</legend>
          @for (m of g.modifiers; track m.id) {
            <button type="button" class="chip" [class.chip--on]="isChosen(m.id)" [attr.aria-pressed]="isChosen(m.id)" data-testid="modifier-option"
              (click)="toggle(g, m.id)">{{ m.name }}@if (m.price_delta !== '0.00' && m.price_delta !== '0') { <small dir="ltr"> {{ m.price_delta }}</small> }</button>
          }
        </fieldset>
      }
      @if (data.till) {
        <label class="qty">الكمية <input class="k-input" type="number" min="1" step="1" data-testid="modifier-quantity" [value]="quantity()" (input)="quantity.set(+$any($event.target).value)" /></label>
      }
      @if (error()) { <p class="k-alert k-alert--error" role="alert" data-testid="modifier-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="modifier-confirm" (click)="confirm()">إضافة</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .group { border: 0; padding: 0; margin: 0 0 10px; display: flex; flex-wrap: wrap; gap: 6px; }
    .group legend { font-weight: 700; margin-bottom: 6px; }
    .chip--on { background: var(--k-primary); color: #fff; }
    .qty { display: flex; gap: 8px; align-items: center; }
    .qty input { width: 90px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ModifierDialog {
  protected readonly data = inject<ModifierDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<ModifierDialogResult>>(DialogRef);
  protected readonly chosen = signal<Id[]>(defaultChoice(this.data.groups));
  protected readonly quantity = signal(1);
  protected readonly error = signal<string | null>(null);

  protected isChosen(id: Id): boolean {
    return this.chosen().some((c) => String(c) === String(id));
  }

  protected toggle(group: ModifierGroup, id: Id): void {
    if (this.data.till) {
      const r = tillToggle(group, this.chosen(), id);
      this.chosen.set(r.chosen);
      this.error.set(r.error);
      return;
    }
    this.chosen.set(this.isChosen(id) ? this.chosen().filter((c) => String(c) !== String(id)) : [...this.chosen(), id]);
    this.error.set(null);
  }

  protected confirm(): void {
    const error = this.data.till ? tillChoiceError(this.data.groups, this.chosen()) : waiterChoiceError(this.data.groups, this.chosen());
    this.error.set(error);
    if (error) return;
    this.ref.close({ modifierIds: this.chosen(), quantity: Math.max(1, Math.floor(this.quantity() || 1)) });
  }
}
