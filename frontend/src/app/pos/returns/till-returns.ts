import { ChangeDetectionStrategy, Component, Injectable, computed, inject } from '@angular/core';
import { moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { KitDialogService } from '../../shared';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClients } from '../../domain/clients/till-clients';
import { toolRefusal } from '../till/till-tools';
import { PosFreeReturnData, PosFreeReturnModal } from './pos-free-return-modal';
import { PosReturnData, PosReturnModal, PosReturnResult } from './pos-return-modal';
import { TillExchange } from './till-exchange';

type Doc = Record<string, unknown>;

/** The till's two return tools and what follows a saved return (reloads, the exchange mode). */
@Injectable({ providedIn: 'root' })
export class TillReturns {
  private readonly dialogs = inject(KitDialogService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly checkout = inject(TillCheckout);
  private readonly cart = inject(PosCartService);
  private readonly clients = inject(TillClients);
  private readonly catalog = inject(PosCatalogService);
  private readonly exchange = inject(TillExchange);

  private refused(tool: 'return' | 'returnWithoutInvoice'): boolean {
    const refusal = toolRefusal(tool, (p) => this.auth.can(p));
    if (refusal) this.notices.error(refusal);
    return refusal !== null;
  }

  async openReturn(sale: Doc | null = null): Promise<void> {
    if (this.refused('return')) return;
    this.after(await this.dialogs.open<PosReturnResult, PosReturnData>(PosReturnModal, { sale }));
  }

  /** The last-sales list's "إرجاع" on one of its rows. */
  returnSale(sale: Doc): void {
    void this.openReturn(sale);
  }

  freeReturn(): void {
    void this.openFreeReturn();
  }

  async openFreeReturn(): Promise<void> {
    if (this.refused('returnWithoutInvoice')) return;
    const client = this.checkout.selectedClient();
    this.after(await this.dialogs.open<PosReturnResult, PosFreeReturnData>(PosFreeReturnModal, { client: client ? { id: client.id, name: client.name } : null }));
  }

  private after(result: PosReturnResult | undefined): void {
    if (!result) return;
    void this.clients.load();
    void this.catalog.loadCatalog();
    const e = result.exchange;
    if (!e) return;
    this.cart.clearCart();
    this.checkout.selectedClient.set(e.client ? (this.clients.clients().find((c) => String(c.id) === e.client) ?? null) : null);
    this.exchange.start(e);
  }
}

/** The banner of an active exchange: the return, what it means for the money, and the difference to settle. */
@Component({
  selector: 'app-till-exchange-banner',
  template: `
    @if (exchange.active(); as e) {
      <div class="xb" role="status" data-testid="exchange-banner">
        <b>حالة استبدال نشطة</b> — مرتجع {{ e.serial }} بقيمة {{ amount() }}
        <p>{{ exchange.explanation() }}</p>
        <p data-testid="exchange-difference">{{ difference() < 0 ? 'الفرق للزبون:' : 'المتبقي للتحصيل:' }} {{ differenceText() }}</p>
        <button type="button" class="btn btn--small" data-testid="exchange-dismiss" (click)="exchange.dismiss()">إنهاء الاستبدال</button>
      </div>
    }
  `,
  styles: `
    .xb { margin: 6px 0; padding: 8px 12px; border-radius: 10px; background: var(--k-warning-soft); color: var(--k-warning); }
    .xb p { margin: 4px 0; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillExchangeBanner {
  protected readonly exchange = inject(TillExchange);
  private readonly cart = inject(PosCartService);
  protected readonly difference = computed(() => this.exchange.difference(this.cart.totals().grandTotal));
  protected readonly amount = computed(() => {
    const e = this.exchange.active();
    return e ? moneyToText(e.amount, e.decimals) : '';
  });
  protected readonly differenceText = computed(() => moneyToText(Math.abs(this.difference()), this.exchange.active()?.decimals ?? 2));
}
