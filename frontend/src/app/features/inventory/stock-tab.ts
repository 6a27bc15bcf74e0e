import { ChangeDetectionStrategy, Component, computed, effect, inject, input, signal, untracked } from '@angular/core';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitCell, KitColumn, KitDialogService, KitVirtualTable, LoadSequence } from '../../shared';
import { serverMessage } from '../parties/party-store';
import { AdjustDialog } from './adjust-dialog';
import { InventoryService } from './inventory.service';
import { OfflineNote } from './offline-note';
import { Warehouse } from './warehouse.service';

type Row = Record<string, unknown>;

/** The cost a stock row is valued at: the first positive of its average costs, else the purchase price, else 0. */
export function rowCost(r: Row): number {
  for (const k of ['average_cost', 'avg_cost', 'effective_cost']) {
    const v = toThousandthsOr(r[k], 0);
    if (v > 0) return v;
  }
  return Math.max(0, toThousandthsOr(r['purchase_price'], 0));
}

/** Stock state of a row: below 0, at 0, at or below its alert, else fine. */
export function rowState(r: Row): 'negative' | 'zero' | 'low' | 'ok' {
  const q = Number(r['quantity'] ?? 0);
  const alert = Number(r['min_reorder_level'] ?? r['min_stock_alert'] ?? 0);
  if (q < 0) return 'negative';
  if (q === 0) return 'zero';
  return alert > 0 && q <= alert ? 'low' : 'ok';
}

/** Balances per product (per warehouse when one is chosen), with the adjustment. */
@Component({
  selector: 'app-stock-tab',
  imports: [KitVirtualTable, KitCell, OfflineNote],
  template: `
    <div class="p-filters p-card">
      <select class="k-input" data-testid="stock-warehouse" [value]="warehouse()" (change)="warehouse.set($any($event.target).value)">
        <option value="">كل المخازن</option>
        @for (w of warehouses(); track w.id) { <option [value]="w.id">{{ w.name }}</option> }
      </select>
      <input class="k-input p-search" type="search" placeholder="بحث بالاسم أو الباركود" data-testid="stock-search" [value]="q()" (input)="q.set($any($event.target).value)" />
      <label class="p-row"><input type="checkbox" data-testid="stock-zero" [checked]="zero()" (change)="zero.set(!zero())" /> مع الأرصدة الصفرية</label>
    </div>
    <app-offline-note [offline]="offline()" [at]="syncedAt()" />
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <kit-virtual-table class="p-list" testId="stock-table" [rows]="shown()" [columns]="columns" [rowHeight]="46" emptyText="لا توجد أرصدة">
      <ng-template kitCell="name" let-row><span data-testid="stock-name">{{ row.product_name }}</span></ng-template>
      <ng-template kitCell="quantity" let-row><span data-testid="stock-quantity" [class]="'st-' + state(row)">{{ qty(row.quantity) }}</span></ng-template>
      <ng-template kitCell="actions" let-row>
        @if (can('inventory.adjust')) { <button type="button" class="btn btn--small" data-testid="stock-adjust" (click)="adjust(row)">تسوية</button> }
      </ng-template>
    </kit-virtual-table>
  `,
  styleUrl: '../parties/party-screens.css',
  styles: `.st-negative { color: var(--k-danger); font-weight: 700; } .st-zero { color: var(--k-muted); } .st-low { color: var(--k-warning); font-weight: 700; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StockTabComponent {
  private readonly inventory = inject(InventoryService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly dialogs = inject(KitDialogService);
  readonly warehouses = input<Warehouse[]>([]);
  protected readonly warehouse = signal('');
  protected readonly q = signal('');
  protected readonly zero = signal(false);
  protected readonly rows = signal<Row[]>([]);
  protected readonly offline = signal(false);
  protected readonly syncedAt = signal<number | null>(null);
  protected readonly error = signal<string | null>(null);
  private readonly loads = new LoadSequence();
  protected readonly shown = computed(() => {
    const q = this.q().trim();
    return q ? this.rows().filter((r) => String(r['product_name'] ?? '').includes(q) || String(r['barcode'] ?? '') === q) : this.rows();
  });
  protected readonly columns: KitColumn<Row>[] = [
    { key: 'name', header: 'الصنف', width: 'minmax(200px, 2fr)' },
    { key: 'quantity', header: 'الكمية', width: '100px', align: 'end' },
    { key: 'unit', header: 'الوحدة', width: '80px', text: (r) => String(r['unit'] ?? '') },
    { key: 'price', header: 'سعر البيع', width: '100px', align: 'end', text: (r) => this.money(toThousandthsOr(r['sale_price'], 0)) },
    { key: 'cost', header: 'التكلفة', width: '100px', align: 'end', text: (r) => this.money(rowCost(r)) },
    { key: 'value', header: 'قيمة المخزون', width: '120px', align: 'end', text: (r) => this.money(Math.round(rowCost(r) * Number(r['quantity'] ?? 0))) },
    { key: 'actions', header: '', width: '90px' },
  ];

  constructor() {
    effect(() => {
      this.warehouse();
      this.zero();
      untracked(() => void this.reload());
    });
  }

  async reload(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const read = await this.inventory.stock(this.warehouse() || null, this.zero());
      if (!this.loads.isCurrent(ticket)) return;
      this.rows.set(read.value);
      this.offline.set(read.offline);
      this.syncedAt.set(read.lastSyncAt);
      this.error.set(null);
    } catch (e) {
      if (this.loads.isCurrent(ticket)) this.error.set(serverMessage(e, [], 'تعذّر تحميل الأرصدة'));
    }
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected money(t: number): string {
    return moneyToText(t, this.settings.shopDecimals());
  }

  protected qty(v: unknown): string {
    return String(Math.round(Number(v ?? 0) * 1000) / 1000);
  }

  protected state(r: Row): string {
    return rowState(r);
  }

  protected async adjust(row: Row): Promise<void> {
    const done = await this.dialogs.open<boolean, { row: Row; warehouses: Warehouse[]; warehouse: string }>(AdjustDialog, { row, warehouses: this.warehouses(), warehouse: this.warehouse() });
    if (done) await this.reload();
  }
}
