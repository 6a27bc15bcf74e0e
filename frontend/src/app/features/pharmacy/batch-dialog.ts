import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { KitDateInput, KitDialogFrame, KitFormField, KitSubmit, readQuantityEntry } from '../../shared';
import { ProductPick } from '../inventory/product-pick';
import { Warehouse } from '../../domain/inventory/warehouse.service';
import { PharmacyService } from '../../domain/pharmacy/pharmacy.service';
import { refusalText } from './refusal';

export const BATCH_REQUIRED = 'الدواء ورقم التشغيلة وتاريخ الانتهاء والمستودع مطلوبة';

/** A new batch of a medicine: its number, expiry date, warehouse and quantity (online only). */
@Component({
  selector: 'app-batch-dialog',
  imports: [KitDateInput, KitDialogFrame, KitFormField, ProductPick, KitSubmit],
  template: `
    <kit-dialog-frame title="تشغيلة جديدة" testId="batch-dialog" size="wide">
      <kit-form-field label="الدواء">
        @if (product(); as p) { <p class="p-row"><strong data-testid="batch-product">{{ p.product_name }}</strong> <button type="button" class="btn btn--small" (click)="product.set(null)">تغيير</button></p> }
        @else { <app-product-pick (picked)="product.set($event)" /> }
      </kit-form-field>
      <div class="p-grid">
        <kit-form-field label="رقم التشغيلة"><input class="k-input" dir="ltr" data-testid="batch-number" [value]="number()" (input)="number.set($any($event.target).value)" /></kit-form-field>
        <kit-form-field label="تاريخ الانتهاء"><kit-date-input testId="batch-expiry" [value]="expiry()" (valueChange)="expiry.set($event)" /></kit-form-field>
        <kit-form-field label="المستودع">
          <select class="k-input" data-testid="batch-warehouse" [value]="warehouse()" (change)="warehouse.set($any($event.target).value)">
            @for (w of data.warehouses; track w.id) { <option [value]="w.id">{{ w.name }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="الكمية"><input class="k-input" inputmode="decimal" data-testid="batch-quantity" [value]="quantity()" (input)="quantity.set($any($event.target).value)" /></kit-form-field>
      </div>
      <kit-form-field label="ملاحظات"><input class="k-input" data-testid="batch-notes" [value]="notes()" (input)="notes.set($any($event.target).value)" /></kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="batch-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(false)">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="batch-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">حفظ التشغيلة</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BatchDialog {
  protected readonly data = inject<{ warehouses: Warehouse[] }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly pharmacy = inject(PharmacyService);
  private readonly notices = inject(NoticeService);
  protected readonly product = signal<CatalogProduct | null>(null);
  protected readonly number = signal('');
  protected readonly expiry = signal('');
  protected readonly warehouse = signal(String(this.data.warehouses.find((w) => w.is_default)?.id ?? this.data.warehouses[0]?.id ?? ''));
  protected readonly quantity = signal('1');
  protected readonly notes = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const product = this.product();
    if (!product || !this.number().trim() || !this.expiry() || !this.warehouse()) {
      this.error.set(BATCH_REQUIRED);
      return;
    }
    const q = readQuantityEntry(this.quantity());
    if (!q || !q.ok) {
      this.error.set(q && !q.ok ? q.error : 'الكمية يجب أن تكون أكبر من صفر');
      return;
    }
    this.busy.set(true);
    this.error.set(null);
    try {
      await this.pharmacy.createBatch({
        product: product.id!, warehouse: this.warehouse(), batch_number: this.number().trim(), expiry_date: this.expiry(),
        quantity: String(q.value / 1000), notes: this.notes().trim(),
      });
      this.notices.success('سُجّلت التشغيلة');
      this.ref.close(true);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر حفظ التشغيلة'));
    } finally {
      this.busy.set(false);
    }
  }
}
