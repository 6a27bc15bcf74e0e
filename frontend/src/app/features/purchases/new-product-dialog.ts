import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { MoneyDecimals } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { ProductCategory, ProductService } from '../../domain/products/product.service';
import { NewProduct, newProductBody, newProductErrorText, newProductFrom, newProductProblem } from './new-product';
import { PurchaseProduct } from './purchase-lines';

export interface NewProductData {
  query: string;
  decimals: MoneyDecimals;
}

/** A product the invoice needs and the shop does not have yet, made without leaving the invoice. */
@Component({
  selector: 'app-purchase-new-product',
  imports: [KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit],
  template: `
    <kit-dialog-frame title="صنف جديد" testId="new-product">
      <div class="p-grid">
        <kit-form-field label="اسم الصنف" [required]="true"><input class="k-input" data-testid="np-name" [value]="form().product_name" (input)="patch({ product_name: $any($event.target).value })" /></kit-form-field>
        <kit-form-field label="الباركود"><input class="k-input" dir="ltr" data-testid="np-barcode" [value]="form().barcode" (input)="patch({ barcode: $any($event.target).value })" /></kit-form-field>
        <kit-form-field label="سعر الشراء"><kit-money-input testId="np-purchase" [decimals]="data.decimals" [value]="form().purchase_price" (valueChange)="patch({ purchase_price: $event ?? 0 })" /></kit-form-field>
        <kit-form-field label="سعر البيع"><kit-money-input testId="np-sale" [decimals]="data.decimals" [value]="form().sale_price" (valueChange)="patch({ sale_price: $event ?? 0 })" /></kit-form-field>
        <kit-form-field label="الوحدة"><input class="k-input" data-testid="np-unit" [value]="form().unit" (input)="patch({ unit: $any($event.target).value })" /></kit-form-field>
        <kit-form-field label="القسم">
          <select class="k-input" data-testid="np-category" (change)="patch({ category: $any($event.target).value })">
            <option value="">بدون قسم</option>
            @for (c of categories(); track c.id) { <option [value]="c.id">{{ c.name }}</option> }
          </select>
        </kit-form-field>
      </div>
      @if (error()) { <p class="p-error" role="alert" data-testid="np-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="np-submit" [disabled]="busy()" kitSubmit (kitSubmit)="submit()">إنشاء وإضافة للفاتورة</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class NewProductDialog {
  protected readonly data = inject<NewProductData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<PurchaseProduct>>(DialogRef);
  private readonly products = inject(ProductService);
  private readonly notices = inject(NoticeService);
  protected readonly form = signal<NewProduct>(newProductFrom(this.data.query));
  protected readonly categories = signal<ProductCategory[]>([]);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  constructor() {
    this.products.categories().then((c) => this.categories.set(c), () => undefined);
  }

  protected patch(changes: Partial<NewProduct>): void {
    this.error.set(null);
    this.form.update((f) => ({ ...f, ...changes }));
  }

  async submit(): Promise<void> {
    if (this.busy()) return;
    const problem = newProductProblem(this.form());
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const saved = await this.products.createProduct(newProductBody(this.form(), this.data.decimals));
      this.notices.success(`تم إنشاء الصنف «${saved.product_name}» وإضافته للفاتورة`);
      this.ref.close(saved as PurchaseProduct);
    } catch (e) {
      this.error.set(newProductErrorText(e));
    } finally {
      this.busy.set(false);
    }
  }
}
