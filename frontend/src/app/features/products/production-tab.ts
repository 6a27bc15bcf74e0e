import { HttpClient } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { NoticeService } from '../../core/notices/notice.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { serverMessage } from '../../domain/parties/party-store';
import { ProductService } from '../../domain/products/product.service';
import { readQuantityText } from './quantity-text';
import { consumedQuantity } from './recipe';

const BAD_QUANTITY = 'الرجاء إدخال كمية إنتاج صالحة';
const FAILED = 'فشل تسجيل عملية الإنتاج. تأكد من توفر كميات كافية من المواد الخام في المخزون.';

/** Production orders of the manufactured products, with the materials a quantity consumes. */
@Component({
  selector: 'app-production-tab',
  template: `
    <div class="p-card">
      <div class="p-row">
        <select class="k-input" data-testid="produce-product" [value]="chosen()" (change)="chosen.set($any($event.target).value)">
          <option value="">اختر صنفاً مصنّعاً</option>
          @for (p of manufactured(); track p.id) { <option [value]="p.id">{{ p.product_name }} ({{ p.stock_quantity ?? 0 }})</option> }
        </select>
        <input class="k-input" inputmode="decimal" placeholder="الكمية" data-testid="produce-quantity" [value]="quantity()" (input)="quantity.set($any($event.target).value)" />
        <button type="button" class="btn btn--primary" data-testid="produce-submit" [disabled]="busy()" (click)="produce()">تسجيل الإنتاج</button>
      </div>
      @if (materials().length) {
        <table class="kit-plain-table"><thead><tr><th>المادة</th><th class="num">الكمية المستهلكة</th></tr></thead>
          <tbody>@for (m of materials(); track m.name) { <tr><td>{{ m.name }}</td><td class="num">{{ m.quantity }}</td></tr> }</tbody></table>
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="produce-error">{{ error() }}</p> }
    </div>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProductionTabComponent {
  private readonly products = inject(ProductService);
  private readonly http = inject(HttpClient);
  private readonly notices = inject(NoticeService);
  private readonly all = signal<CatalogProduct[]>([]);
  protected readonly chosen = signal('');
  protected readonly quantity = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly manufactured = computed(() => this.all().filter((p) => p.product_type === 'manufactured'));
  protected readonly materials = computed(() => {
    const p = this.all().find((x) => String(x.id) === this.chosen());
    const order = readQuantityText(this.quantity()) ?? 0;
    if (!p || order <= 0) return [];
    const made = Number(p['recipe_yield']) || 1;
    return ((p['recipe_items'] as Record<string, unknown>[]) ?? []).map((r) => ({
      name: String(r['component_name'] ?? r['component_product']),
      quantity: consumedQuantity(readQuantityText(String(r['quantity'] ?? '0')) ?? 0, Number(r['waste_percentage'] ?? 0), order, made),
    }));
  });

  constructor() {
    void this.products.getCatalogue().then((l) => this.all.set(l)).catch(() => undefined);
  }

  protected async produce(): Promise<void> {
    if (this.busy()) return;
    const q = readQuantityText(this.quantity());
    if (!this.chosen() || q === null || q <= 0) {
      this.error.set(BAD_QUANTITY);
      return;
    }
    this.busy.set(true);
    this.error.set(null);
    try {
      await firstValueFrom(this.http.post(this.products.url(`products/${this.chosen()}/produce/`), { quantity: q, note: '' }));
      this.products.invalidate();
      this.notices.success('سُجّلت عملية الإنتاج');
      this.all.set(await this.products.getCatalogue());
    } catch (e) {
      this.error.set(serverMessage(e, ['quantity'], FAILED));
    } finally {
      this.busy.set(false);
    }
  }
}
