import { Injectable, computed, effect, inject, signal } from '@angular/core';
import { fromNumber } from '../../core/money';
import { AuthService } from '../../core/session/auth.service';
import { CartLine } from '../../domain/cart/cart-line';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { invoiceProfitOf, lineProfit } from '../costing/profit';
import { TillCosts } from './till-costs';

const keyOf = (l: CartLine) => `${l.product ?? ''}|${l.product_unit ?? ''}|${l.batch_number ?? ''}`;

/**
 * The profit view of the cart, for a cashier who may see profit: the
 * footer's eye shows or hides every line's profit and the invoice's; a
 * line's own eye flips that line against the footer.
 */
@Injectable({ providedIn: 'root' })
export class TillProfit {
  private readonly cart = inject(PosCartService);
  private readonly catalog = inject(PosCatalogService);
  private readonly costs = inject(TillCosts);
  private readonly auth = inject(AuthService);
  readonly allShown = signal(false);
  private readonly flipped = signal<ReadonlySet<string>>(new Set());

  readonly allowed = computed(() => {
    this.auth.currentUser();
    return this.auth.can('sales.view_profit');
  });
  readonly lines = computed(() => {
    const byId = this.catalog.productsById();
    const costs = this.costs.costs();
    return this.cart.selectedItems().map((l, i) => lineProfit(l, costs[i] ?? null, l.product === undefined ? undefined : byId.get(String(l.product))));
  });
  readonly invoice = computed(() => {
    const t = this.cart.totals();
    return invoiceProfitOf(this.cart.selectedItems(), this.lines(), {
      rounding: t.rounding, discount: fromNumber(this.cart.saleDiscount()), miscellaneous: fromNumber(this.cart.miscellaneousAmount() ?? 0),
    });
  });
  /** Whether any line's profit is on screen (the rows grow to hold it). */
  readonly anyShown = computed(() => this.allowed() && (this.allShown() || this.flipped().size > 0));

  constructor() {
    // An emptied cart forgets the lines' own choices.
    effect(() => {
      if (this.cart.selectedItems().length === 0 && this.flipped().size) this.flipped.set(new Set());
    });
  }

  shown(line: CartLine): boolean {
    return this.allowed() && this.allShown() !== this.flipped().has(keyOf(line));
  }

  toggleAll(): void {
    this.allShown.update((v) => !v);
    this.flipped.set(new Set());
  }

  toggleLine(line: CartLine): void {
    const key = keyOf(line);
    const next = new Set(this.flipped());
    if (next.has(key)) next.delete(key);
    else next.add(key);
    this.flipped.set(next);
  }
}
