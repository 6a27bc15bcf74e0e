import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { BalanceTabComponent } from './balance-tab';
import { DamagesTabComponent } from './damages-tab';
import { ExpiryTabComponent } from './expiry-tab';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { MovementsTabComponent } from './movements-tab';
import { StockTabComponent } from './stock-tab';
import { StocktakesTabComponent } from './stocktakes-tab';
import { TransfersTabComponent } from './transfers-tab';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';
import { WarehousesTabComponent } from './warehouses-tab';

type Row = Record<string, unknown>;

/** The inventory workspace: overview, balances, movements, transfers, stocktakes, damages and warehouses. */
@Component({
  selector: 'app-inventory-workspace',
  imports: [KitWorkspaceHeader, StockTabComponent, MovementsTabComponent, TransfersTabComponent, StocktakesTabComponent, DamagesTabComponent, ExpiryTabComponent, BalanceTabComponent,
    WarehousesTabComponent],
  template: `
    <section class="p-screen" data-testid="inventory-workspace">
      <kit-workspace-header heading="المخزون والمخازن" subtitle="الأرصدة والحركات والتحويلات والجرد والتالف" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (tab() === 'overview') {
        <div class="p-summary" data-testid="inventory-overview">
          <div class="p-card"><span class="muted">أصناف متتبَّعة</span><strong>{{ summary()?.['tracked'] ?? '—' }}</strong></div>
          <div class="p-card"><span class="muted">قيمة المخزون</span><strong>{{ money(summary()?.['total_value']) }}</strong></div>
          <div class="p-card"><span class="muted">رصيد منخفض</span><strong>{{ summary()?.['low_stock'] ?? '—' }}</strong></div>
          <div class="p-card"><span class="muted">رصيد سالب</span><strong>{{ summary()?.['negative'] ?? '—' }}</strong></div>
        </div>
        <table class="kit-plain-table"><thead><tr><th>المخزن</th><th class="num">أصناف متوفرة</th><th class="num">القيمة</th></tr></thead>
          <tbody>@for (w of warehouses(); track w.id) { <tr><td>{{ w.name }} @if (w.is_default) { <span class="p-tag">افتراضي</span> }</td><td class="num">{{ w.products_in_stock ?? '—' }}</td><td class="num">{{ money(w.stock_value) }}</td></tr> }</tbody></table>
      }
      @if (seen().has('stock')) { <div [hidden]="tab() !== 'stock'"><app-stock-tab [warehouses]="warehouses()" /></div> }
      @if (tab() === 'movements') { <app-movements-tab [warehouses]="warehouses()" /> }
      @if (tab() === 'transfers') { <app-transfers-tab [warehouses]="warehouses()" /> }
      @if (seen().has('stocktakes')) { <div [hidden]="tab() !== 'stocktakes'"><app-stocktakes-tab [warehouses]="warehouses()" /></div> }
      @if (tab() === 'damages') { <app-damages-tab [warehouses]="warehouses()" /> }
      @if (tab() === 'expiry') { <app-expiry-tab /> }
      @if (tab() === 'balance') { <app-balance-tab [warehouses]="activeWarehouses()" /> }
      @if (tab() === 'warehouses') { <app-warehouses-tab [warehouses]="warehouses()" (changed)="loadWarehouses()" /> }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class InventoryWorkspaceComponent extends TabbedWorkspace {
  private readonly inventory = inject(InventoryService);
  private readonly settings = inject(StoreSettingsService);
  private readonly warehouseService = inject(WarehouseService);
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly summary = signal<Row | null>(null);

  constructor() {
    const settings = inject(StoreSettingsService);
    const tabs: WorkspaceTab[] = [
      { id: 'overview', label: 'نظرة عامة', permission: ['inventory.view', 'products.view'] },
      { id: 'stock', label: 'الأرصدة', permission: ['inventory.view', 'products.view'] },
      { id: 'expiry', label: 'الصلاحية', permission: ['purchases.view', 'purchases.create', 'products.view', 'inventory.view'] },
      { id: 'movements', label: 'الحركات', permission: 'inventory.view' },
      { id: 'transfers', label: 'التحويلات', permission: 'inventory.view' },
      { id: 'stocktakes', label: 'الجرد', permission: 'inventory.stocktake' },
      { id: 'balance', label: 'الميزان', permission: ['inventory.view', 'products.view'] },
      { id: 'damages', label: 'التالف', permission: 'inventory.view' },
      { id: 'warehouses', label: 'المخازن', permission: 'inventory.view', shownWhen: () => settings.settings().enableWarehouses === true },
    ];
    super(tabs);
    void this.loadWarehouses();
    void this.inventory.get<Row>('summary/').then((s) => this.summary.set(s)).catch(() => undefined);
  }

  protected readonly activeWarehouses = computed(() => this.warehouses().filter((w) => w.is_active));

  protected async loadWarehouses(): Promise<void> {
    this.warehouses.set(await this.warehouseService.list().catch(() => this.warehouses()));
  }

  /** Only the balances and the movements keep the chosen warehouse. */
  protected override clearedOnSwitch(to: string): readonly string[] {
    return to === 'stock' || to === 'movements' ? [] : ['warehouse'];
  }

  protected money(v: unknown): string {
    return v === undefined || v === null ? '—' : moneyToText(toThousandthsOr(v, 0), this.settings.shopDecimals());
  }
}
