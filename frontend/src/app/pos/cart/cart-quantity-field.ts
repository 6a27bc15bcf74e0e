import { Injectable, inject } from '@angular/core';
import { fromNumber, moneyToNumber } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { DecimalInputBase } from '../../shared/input/decimal-input-base';
import { CartLine } from '../../domain/cart/cart-line';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { quantityRefusal } from './quantity-refusal';

/**
 * A cart line's quantity field, as both tills use it (a kit quantity input
 * with `restoreRefused`): a quantity the cart refuses puts the line's own
 * quantity back in the field, and a text that does not read is told with
 * its reason.
 */
@Injectable({ providedIn: 'root' })
export class CartQuantityField {
  private readonly cart = inject(PosCartService);
  private readonly notices = inject(NoticeService);

  /** The line's quantity in the field's thousandths. */
  lineValue(line: CartLine): number {
    return fromNumber(line.quantity);
  }

  typed(index: number, value: number | null, field: DecimalInputBase): void {
    const line = this.cart.selectedItems()[index];
    // The field echoing the line's own quantity (after a revert) is no change.
    if (value === null || !line || value === this.lineValue(line)) return;
    if (!this.cart.setItemQuantity(index, moneyToNumber(value))) field.revertTo(this.lineValue(line));
  }

  /** The field has already gone back to the line's quantity; the cashier is told why. */
  refused(typed: string): void {
    const { title, detail } = quantityRefusal(typed);
    this.notices.error(title, detail);
  }
}
