import { ChangeDetectionStrategy, Component, DestroyRef, effect, inject, untracked } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { moneyToNumber, toThousandthsOr } from '../../core/money';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { ActiveCartStore } from '../active-cart/active-cart.store';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { CustomerDisplayService } from '../customer-display/customer-display.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillCheckout } from '../till/till-checkout.service';
import { HeldPanelComponent } from './held-panel.component';
import { autoHoldDecision } from './hold-rules';
import { TillHolds } from './till-holds.service';

export const PANEL_OPEN_KEY = 'pos_held_panel_open';
const HELD_QUERY = 'held';

/**
 * The till's hold button and its held panel;
 * while it is on screen the cart is kept in local storage and shown on the
 * customer display.
 */
@Component({
  selector: 'app-till-held-bar',
  imports: [HeldPanelComponent],
  template: `
    <div class="hb" data-testid="held-bar">
      <button type="button" class="btn" data-testid="hold-invoice" [disabled]="checkout.busy()" (click)="holds.holdCurrentInvoice()">تعليق</button>
      <button type="button" class="btn" data-testid="held-toggle" [attr.aria-pressed]="holds.panelOpen()" (click)="toggle()">
        المعلّقة <span class="hb__count" data-testid="held-toggle-count">{{ holds.held.count() }}</span>
      </button>
      @if (holds.target().localId !== null && holds.target().serverId === null) { <span class="hb__draft" data-testid="held-on-device">معلّقة على هذا الجهاز</span> }
    </div>
    @if (holds.panelOpen()) { <app-held-panel class="hb__panel" /> }
  `,
  styles: `
    :host { display: contents; }
    .hb { display: flex; gap: 6px; flex-wrap: wrap; align-items: center; }
    .hb__count { display: inline-block; min-width: 18px; padding: 0 5px; border-radius: 999px; background: var(--k-primary-soft, #ecebe4); font-size: 12px; }
    .hb__draft { font-size: 13px; padding: 2px 8px; border-radius: 6px; background: #fff3c4; }
    .hb__panel { position: fixed; inset-block: 64px 8px; inset-inline-start: 8px; width: 400px; max-width: calc(100vw - 16px); z-index: var(--kit-layer-side); box-shadow: 0 8px 28px rgb(0 0 0 / 18%); border-radius: 10px; overflow: hidden; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillHeldBarComponent {
  protected readonly holds = inject(TillHolds);
  protected readonly display = inject(CustomerDisplayService);
  protected readonly checkout = inject(TillCheckout);
  private readonly cart = inject(PosCartService);
  private readonly payment = inject(PosPaymentService);
  private readonly activeCart = inject(ActiveCartStore);
  private readonly settings = inject(StoreSettingsService);
  private readonly store = inject(LOCAL_STORE);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private leaving = false;

  constructor() {
    const stored = this.store.get(PANEL_OPEN_KEY);
    // The supermarket opens its list on its key only: the panel would cover the cart.
    const startOpen = this.holds.mode() === 'supermarket' ? false : stored === null ? typeof window !== 'undefined' && window.innerWidth >= 1500 : stored === '1';
    this.holds.setPanel(startOpen);
    this.openWhenAsked();
    this.display.listen();
    void this.holds.restoreActiveCart();

    const owner = {};
    this.activeCart.setFlushProvider(() => (this.cart.isEmpty() ? null : this.holds.activeSnapshot()), owner);
    // Every change of the cart: saved (or forgotten when empty) and shown to the customer.
    effect(() => {
      const lines = this.cart.selectedItems();
      const totals = this.cart.totals();
      this.cart.saleDiscount();
      this.cart.roundingDirection();
      this.checkout.selectedClient();
      this.payment.saleNote();
      this.payment.saleInternalNote();
      const active = this.cart.effectiveActiveLine();
      const misc = this.cart.miscellaneousAmount();
      const decimals = this.cart.activeInvoiceDecimals();
      untracked(() => {
        this.holds.cartChanged();
        this.display.publishCart({ lines, activeIndex: active, miscellaneousAmount: misc, totals, decimals });
      });
    });
    // A sale is known by its cart identity: the server's answer later replaces the record, not the sale.
    const saleId = (sale: { number: string; record: Record<string, unknown> } | null) => (sale ? String(sale.record['client_uuid'] ?? sale.number) : null);
    let seen = saleId(this.checkout.lastSale());
    effect(() => {
      const sale = this.checkout.lastSale();
      const id = saleId(sale);
      if (!sale || id === seen) return;
      seen = id;
      untracked(() => {
        const total = moneyToNumber(toThousandthsOr(sale.total));
        const tendered = this.display.takeTendered() ?? total;
        this.display.publishCompletedSale({ total, tendered, change: Math.max(0, Math.round((tendered - total) * 1000) / 1000), invoiceNumber: sale.number },
          this.cart.activeInvoiceDecimals());
      });
    });
    const onVisibility = () => {
      if (document.visibilityState !== 'hidden') return;
      if (autoHoldDecision(this.settings.heldPolicy(), 'background', this.cart.selectedItems().length) === 'hold') {
        void this.holds.autoHold('background', { leaving: () => this.leaving });
      }
    };
    document.addEventListener('visibilitychange', onVisibility);
    inject(DestroyRef).onDestroy(() => {
      this.leaving = true;
      document.removeEventListener('visibilitychange', onVisibility);
      this.activeCart.setFlushProvider(null, owner);
    });
  }

  /** "?held=open" (the frame's F3 and held-invoices button) opens the panel, then leaves the address. */
  private openWhenAsked(): void {
    const sub = this.route.queryParamMap.subscribe((q) => {
      if (q.get(HELD_QUERY) !== 'open') return;
      this.holds.setPanel(true);
      setTimeout(() => void this.router.navigate([], { relativeTo: this.route, queryParams: { [HELD_QUERY]: null }, queryParamsHandling: 'merge', replaceUrl: true }));
    });
    inject(DestroyRef).onDestroy(() => sub.unsubscribe());
  }

  protected toggle(): void {
    const open = !this.holds.panelOpen();
    this.store.set(PANEL_OPEN_KEY, open ? '1' : '0');
    this.holds.setPanel(open);
  }
}
