import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute } from '@angular/router';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { BusyActions, FormState, KitFormField, KitSaveKey, injectFormHost, leaveWhenSaved } from '../../shared';
import { PackageLine, PackageValue, packageBody, packageProblem } from './package-rules';
import { OnlineOrdersService } from './online-orders.service';


const BACK = '/online-orders?tab=packages';

/** A ready-made package: its name and price, and the products it holds with their default quantities. */
@Component({
  selector: 'app-package-form',
  imports: [KitFormField, KitSaveKey],
  styleUrls: ['../../shared/styles/order-forms.css', './online-orders.css'],
  template: `
    <section class="o-form k-card" data-testid="package-form" (kitSaveKey)="save()">
      <h1>{{ editId ? 'تعديل بيانات الباقة' : 'إنشاء باقة جديدة' }}</h1>
      <kit-form-field label="اسم الباقة" [required]="true" [dirty]="form.isDirty('name')">
        <input class="k-input" data-testid="package-name" [value]="v().name" (input)="form.set('name', $any($event.target).value)" />
      </kit-form-field>
      <div class="o-pair">
        <kit-form-field label="الرمز" [dirty]="form.isDirty('code')"><input class="k-input" dir="ltr" [value]="v().code" (input)="form.set('code', $any($event.target).value)" /></kit-form-field>
        <kit-form-field label="وسم التصنيف" [dirty]="form.isDirty('category_tag')"><input class="k-input" data-testid="package-tag" [value]="v().category_tag" (input)="form.set('category_tag', $any($event.target).value)" /></kit-form-field>
        <kit-form-field label="الفئة المستهدفة" [dirty]="form.isDirty('target_audience')"><input class="k-input" [value]="v().target_audience" (input)="form.set('target_audience', $any($event.target).value)" /></kit-form-field>
        <kit-form-field label="السعر الإجمالي للباقة" [required]="true" [dirty]="form.isDirty('package_price')">
          <input class="k-input" dir="ltr" inputmode="decimal" data-testid="package-price" [value]="v().package_price" (input)="form.set('package_price', $any($event.target).value)" />
        </kit-form-field>
      </div>
      <kit-form-field label="الوصف" [dirty]="form.isDirty('description')"><textarea class="k-input" rows="2" [value]="v().description" (input)="form.set('description', $any($event.target).value)"></textarea></kit-form-field>
      <label><input type="checkbox" [checked]="v().is_active" (change)="form.set('is_active', $any($event.target).checked)" /> باقة نشطة ومتاحة للطلبات</label>

      <h2>أصناف الباقة ({{ v().items.length }})</h2>
      <input class="k-input" placeholder="ابحث عن صنف لإضافته للباقة..." data-testid="package-search" [value]="query()" (input)="query.set($any($event.target).value)" />
      @if (matches().length) {
        <ul class="o-picks">
          @for (p of matches(); track p.id) { <li><button type="button" class="btn btn--small" data-testid="package-pick" (click)="addProduct(p)">+ {{ p.product_name }}</button></li> }
        </ul>
      }
      <table class="o-lines" data-testid="package-items">
        <thead><tr><th>الصنف</th><th>الكمية الافتراضية</th><th>إلزامي</th><th></th></tr></thead>
        <tbody>
          @for (i of v().items; track i.product; let n = $index) {
            <tr data-testid="package-item">
              <td>{{ i.product_name }}</td>
              <td><input class="k-input" inputmode="numeric" data-testid="package-item-qty" [value]="i.default_quantity" (change)="setQuantity(n, $any($event.target).value)" /></td>
              <td><input type="checkbox" [checked]="i.is_required" (change)="setItem(n, { is_required: $any($event.target).checked })" /></td>
              <td><button type="button" class="btn btn--small btn--danger" data-testid="package-item-remove" aria-label="إزالة" (click)="removeItem(n)">×</button></td>
            </tr>
          } @empty { <tr><td colspan="4" class="muted">لم تُضف أصناف بعد.</td></tr> }
        </tbody>
      </table>
      <div class="o-bar">
        <button type="button" class="btn btn--primary" data-testid="package-save" [disabled]="busy.isBusy('save') || loading()" (click)="save()">حفظ الباقة</button>
        <button type="button" class="btn" (click)="host.done(false, back)">إلغاء</button>
      </div>
    </section>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PackageFormComponent implements LeaveCheck {
  protected readonly host = injectFormHost();
  private readonly api = inject(OnlineOrdersService);
  private readonly catalog = inject(PosCatalogService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly busy = new BusyActions();
  protected readonly back = BACK;
  protected readonly editId = inject(ActivatedRoute).snapshot.paramMap.get('id');
  protected readonly form = new FormState<PackageValue>({
    name: '', code: '', category_tag: '', target_audience: '', package_price: '', description: '', is_active: true, items: [],
  });
  protected readonly v = this.form.value;
  protected readonly loading = signal(!!this.editId);
  protected readonly query = signal('');
  protected readonly matches = computed(() => {
    const q = this.query().trim();
    return q ? this.catalog.searchProducts(q, 12) : [];
  });

  constructor() {
    void this.catalog.loadCatalog().catch(() => this.notices.error('تعذّر جلب كتالوج المنتجات'));
    if (this.editId) void this.load(this.editId);
  }

  private async load(id: string): Promise<void> {
    try {
      const found = (await this.api.getBundles()).find((b) => String(b.id) === id);
      if (!found) {
        this.notices.error('لم يتم العثور على الباقة');
        return this.host.done(false, BACK);
      }
      this.form.reset({
        name: found.name, code: found.code, category_tag: found.category_tag, target_audience: found.target_audience, package_price: found.package_price,
        description: found.description, is_active: found.is_active, items: found.items.map((i) => ({ ...i })),
      });
    } catch {
      this.notices.error('فشل تحميل الباقات');
    } finally {
      this.loading.set(false);
    }
  }

  /** A product already in the package gains one on its default quantity. */
  protected addProduct(p: CatalogProduct): void {
    if (p.id === undefined || p.id === null) return;
    const product = p.id;
    const items = this.v().items;
    const at = items.findIndex((i) => String(i.product) === String(p.id));
    if (at >= 0) this.setItem(at, { default_quantity: items[at].default_quantity + 1 });
    else this.form.set('items', [...items, { product, product_name: String(p.product_name ?? ''), default_quantity: 1, is_required: true }]);
    this.query.set('');
  }

  protected setQuantity(n: number, typed: string): void {
    const q = Math.floor(Number(typed));
    this.setItem(n, { default_quantity: q >= 1 ? q : 1 });
  }

  protected setItem(n: number, change: Partial<PackageLine>): void {
    this.form.set('items', this.v().items.map((i, k) => (k === n ? { ...i, ...change } : i)));
  }

  protected removeItem(n: number): void {
    this.form.set('items', this.v().items.filter((_, k) => k !== n));
  }

  canLeave(): boolean | Promise<boolean> {
    return leaveWhenSaved(this.form, this.confirm);
  }

  protected async save(): Promise<void> {
    const v = this.v();
    const problem = packageProblem(v);
    if (problem) return void this.notices.error(problem);
    await this.busy.run('save', async () => {
      const body = packageBody(v);
      try {
        if (this.editId) await this.api.updateBundle(this.editId, body);
        else await this.api.createBundle(body);
        this.notices.success(this.editId ? `تم حفظ تعديلات الباقة "${body.name}" بنجاح` : `تم إنشاء ونشر الباقة "${body.name}" بنجاح`);
        this.form.markSaved();
        this.host.done(true, BACK);
      } catch {
        this.notices.error(this.editId ? 'فشل حفظ الباقة' : 'فشل إنشاء الباقة');
      }
    });
  }
}
