import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { KitDialogFrame } from '../../shared';
import { Id, OrderItem } from './restaurant-types';

/** The items that move to a bill of their own. */
@Component({
  selector: 'app-split-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="فصل حساب" testId="split-dialog">
      <p class="muted">تنتقل البنود المختارة إلى طلبٍ يُدفع وحده، وتبقى الطاولة مفتوحة.</p>
      @for (i of data.items; track i.id) {
        <label class="row"><input type="checkbox" data-testid="split-item" [checked]="chosen().has(i.id)" (change)="flip(i.id)" /> {{ i.product_name }} × {{ i.quantity }} <span dir="ltr">{{ i.total_price }}</span></label>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="split-confirm" [disabled]="!chosen().size || chosen().size === data.items.length" (click)="ref.close([...chosen()])">فصل</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.row { display: flex; gap: 8px; align-items: center; padding: 4px 0; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SplitDialog {
  protected readonly data = inject<{ items: OrderItem[] }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Id[]>>(DialogRef);
  protected readonly chosen = signal<ReadonlySet<Id>>(new Set());

  protected flip(id: Id): void {
    const next = new Set(this.chosen());
    if (next.has(id)) next.delete(id);
    else next.add(id);
    this.chosen.set(next);
  }
}
