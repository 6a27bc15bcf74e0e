import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { CountRow, QuickCountPanel } from '../../../domain/inventory/quick-count-panel';
import { Warehouse, WarehouseService } from '../../../domain/inventory/warehouse.service';
import { KitDialogFrame } from '../../../shared';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';

export interface TillCountData {
  product: CatalogProduct;
  /** The open shift's warehouse, counted first. */
  warehouse: string | null;
}

/** The quick count of one product, from the till's product menu. */
@Component({
  selector: 'app-till-quick-count',
  imports: [KitDialogFrame, QuickCountPanel],
  template: `
    <kit-dialog-frame title="جرد الصنف (عدّ ما على الرفّ)" testId="till-quick-count">
      @if (error()) {
        <p class="k-alert k-alert--error" data-testid="qc-error">{{ error() }}</p>
      } @else if (warehouses().length) {
        <app-quick-count-panel [row]="row" [warehouses]="warehouses()" [(warehouse)]="warehouse" (done)="ref.close(true)" (closed)="ref.close()" />
      }
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillQuickCountDialog {
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly data = inject<TillCountData>(DIALOG_DATA);
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly warehouse = signal('');
  protected readonly error = signal<string | null>(null);
  protected readonly row: CountRow = {
    product: this.data.product.id, product_name: this.data.product.product_name, unit: this.data.product['unit'] ?? 'حبة',
    units: this.data.product.units ?? [], quantity: this.data.product.stock_quantity ?? 0,
  };

  constructor() {
    inject(WarehouseService).list(true).then((list) => {
      if (!list.length) throw new Error('no warehouse');
      const shift = list.find((w) => String(w.id) === this.data.warehouse);
      this.warehouse.set(String((shift ?? list.find((w) => w.is_default) ?? list[0]).id));
      this.warehouses.set(list);
    }).catch(() => this.error.set('تعذّرت قراءة الأصناف — الجرد يحتاج اتصالاً بالخادم.'));
  }
}
