import { HttpClient } from '@angular/common/http';
import { Injectable, computed, inject } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitDialogService } from '../../shared';
import { COST_SOURCES_OFFLINE, CostLot } from '../costing/cost-sources';
import { CostSourcesData, CostSourcesDialog, readCostLots } from './cost-sources-dialog';
import { fromNumber, moneyToText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { BELOW_COST_BLOCK_TITLE, BelowCostLine, belowCostBlockMessage, belowCostLines, invoiceProfit, priceEditWarning } from '../costing/below-cost';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { costCartLines } from '../costing/line-cost';

export type CostVerdict = 'go' | 'blocked' | 'edit-discount';

/**
 * The cart's costs as the till sees them: every line costed in cart order
 * under the shop's method, the lines under cost, and the checks before any
 * payment (the below-cost block, a discount that sells at a loss).
 */
@Injectable({ providedIn: 'root' })
export class TillCosts {
  private readonly cart = inject(PosCartService);
  private readonly catalog = inject(PosCatalogService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly dialogs = inject(KitDialogService);
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  /** The discount the cashier chose to keep at a loss, for this cart. */
  private lossAccepted: string | null = null;

  readonly costs = computed(() => {
    const byId = this.catalog.productsById();
    return costCartLines(this.cart.selectedItems(), (id) => byId.get(String(id)), this.settings.settings().costingMethod);
  });
  readonly below = computed(() => belowCostLines(this.cart.selectedItems(), this.costs()));
  /** Line index → how it stands against its cost. */
  readonly belowByIndex = computed(() => new Map<number, BelowCostLine>(this.below().map((b) => [b.index, b])));

  blocks(line: BelowCostLine): boolean {
    return this.settings.settings().belowCostPolicy === 'block' && !line.estimated;
  }

  /** The line's note: its cost and shortfall (with the right to see profit), and whether it stops the sale; empty when there is nothing to say. */
  banner(line: BelowCostLine): string {
    const text = (x: number) => moneyToText(fromNumber(x), this.settings.shopDecimals());
    const parts = this.mayViewProfit() ? [`التكلفة ${text(line.cost.unitCost)} (ينقص ${text(line.cost.unitCost - line.price)})`] : [];
    if (this.blocks(line)) parts.push('البيع ممنوع حتى يُرفع السعر');
    else if (line.estimated && this.settings.settings().belowCostPolicy === 'block') parts.push('التكلفة تقديرية فلا تمنع البيع');
    return parts.join(' · ');
  }

  /** After the cashier typed a line's price: the error buzz and a warning when it is under the line's cost. */
  priceEdited(index: number): void {
    const line = this.cart.selectedItems()[index];
    if (!line) return;
    const warning = priceEditWarning(line, this.costs()[index] ?? null, this.settings.settings().belowCostPolicy, this.settings.shopDecimals(), this.mayViewProfit());
    if (!warning) return;
    this.sounds.play('error');
    this.notices.warning(warning.title, warning.detail);
  }

  private mayViewProfit(): boolean {
    return this.auth.can('sales.view_profit');
  }

  /** Where a line's cost comes from: its product's lots on the shelf (they need the server). */
  async openSources(index: number): Promise<void> {
    const line = this.cart.selectedItems()[index];
    if (!line || line.product === undefined || this.dialogs.openCount() > 0) return;
    let lots: CostLot[];
    try {
      if (!this.reach.isOnline()) throw new Error('offline');
      lots = await readCostLots(this.http, line.product);
    } catch {
      return void this.notices.warning(COST_SOURCES_OFFLINE);
    }
    await this.dialogs.open<void, CostSourcesData>(CostSourcesDialog, {
      productId: line.product, name: line.product_name, lots, decimals: this.settings.shopDecimals(),
      canCorrect: this.auth.can('inventory.adjust') && this.mayViewProfit(),
    });
  }

  /** The checks before a payment dialog opens. */
  async beforePayment(): Promise<CostVerdict> {
    const decimals = this.settings.shopDecimals();
    const blocking = this.below().filter((b) => this.blocks(b));
    if (blocking.length) {
      await this.confirm.showAlert(BELOW_COST_BLOCK_TITLE, belowCostBlockMessage(blocking, decimals, this.mayViewProfit()), 'error');
      return 'blocked';
    }
    const discount = this.cart.saleDiscount();
    const costs = this.costs();
    if (discount <= 0 || !costs.some((c) => c !== null)) return 'go';
    const profit = invoiceProfit(this.cart.selectedItems(), costs);
    const key = `${this.cart.openedAt()}|${discount}`;
    if (profit - discount >= 0 || this.lossAccepted === key) return 'go';
    const text = (x: number) => moneyToText(fromNumber(x), decimals);
    const answer = await this.confirm.ask({
      title: 'الخصم يسبّب خسارة', type: 'warning',
      message: this.mayViewProfit()
        ? `الخصم ${text(discount)} أكبر من ربح الفاتورة (${text(profit - discount)})، فستبيع بخسارة ${text(discount - profit)} تقريباً.`
        : 'هذا الخصم أكبر من ربح الفاتورة، فستُباع بخسارة.',
      confirmLabel: 'متابعة رغم الخسارة', cancelLabel: 'تعديل الخصم',
    });
    if (answer.choice !== 'confirm') return 'edit-discount';
    this.lossAccepted = key;
    return 'go';
  }
}
