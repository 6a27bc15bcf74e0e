import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { MovementsTabComponent } from './movements-tab';
import { WarehouseService, Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

/** A product's stock per warehouse and its movements with the balance after each. */
@Component({
  selector: 'app-stock-card',
  imports: [MovementsTabComponent],
  template: `
    <section class="p-screen" data-testid="stock-card">
      <header class="p-head"><h1>بطاقة الصنف: {{ name }}</h1><span class="spacer"></span>
        <button type="button" class="btn" (click)="back()">رجوع</button></header>
      <table class="kit-plain-table" data-testid="stock-card-warehouses"><thead><tr><th>المخزن</th><th class="num">الرصيد</th></tr></thead>
        <tbody>@for (w of perWarehouse(); track w['warehouse']) { <tr><td>{{ w['warehouse_name'] }}</td><td class="num">{{ w['quantity'] }}</td></tr> }</tbody></table>
      <app-movements-tab [warehouses]="warehouses()" [product]="productId" />
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StockCardComponent {
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  protected readonly productId = this.route.snapshot.paramMap.get('productId');
  protected readonly name = this.route.snapshot.queryParamMap.get('name') ?? '';
  protected readonly perWarehouse = signal<Row[]>([]);
  protected readonly warehouses = signal<Warehouse[]>([]);

  constructor() {
    void inject(InventoryService).get<Row[]>(`product-warehouses/${this.productId}/`).then((r) => this.perWarehouse.set(r)).catch(() => undefined);
    void inject(WarehouseService).list().then((w) => this.warehouses.set(w)).catch(() => undefined);
  }

  protected back(): void {
    const to = this.route.snapshot.queryParamMap.get('returnTo');
    void this.router.navigateByUrl(to && to.startsWith('/') ? to : '/inventory?tab=stock');
  }
}
