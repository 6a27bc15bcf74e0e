import { ChangeDetectionStrategy, Component, inject, input, signal, viewChild } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { KitFormField, readQuantityEntry } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { whenCreateAsked } from './create-asked';
import { ProductPick } from './product-pick';
import { Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

export const DAMAGE_REASONS = ['كسر / تلف أثناء العرض', 'انتهاء صلاحية', 'تسرّب سوائل', 'تلف حراري / رطوبة', 'تلف أثناء النقل', 'تلف أثناء التخزين',
  'إتلاف من قبل العميل', 'عيب مصنعي', 'سرقة / فقدان', 'سبب آخر'];
const QUANTITY_TEXT = 'الكمية يجب أن تكون أكبر من صفر';

/** Recording a damage (confirmed when it exceeds the stock), and the damages recorded, each reversed once while online. */
@Component({
  selector: 'app-damages-tab',
  imports: [KitFormField, ProductPick],
  template: `
    @if (can('inventory.adjust')) {
      <div class="p-card" data-testid="damage-form">
        <div class="p-grid">
          <kit-form-field label="الصنف">
            @if (product(); as p) { <p class="p-row"><strong data-testid="damage-product">{{ p.product_name }}</strong> <button type="button" class="btn btn--small" (click)="product.set(null)">تغيير</button></p> }
            @else { <app-product-pick (picked)="product.set($event)" /> }
          </kit-form-field>
          <kit-form-field label="المخزن">
            <select class="k-input" data-testid="damage-warehouse" (change)="warehouse.set($any($event.target).value)">
              @for (w of warehouses(); track w.id) { <option [value]="w.id" [selected]="str(w.id) === warehouse()">{{ w.name }}</option> }
            </select>
          </kit-form-field>
          <kit-form-field label="الكمية التالفة"><input class="k-input" inputmode="decimal" data-testid="damage-quantity" [value]="quantity()" (input)="quantity.set($any($event.target).value)" /></kit-form-field>
          <kit-form-field label="السبب">
            <select class="k-input" data-testid="damage-reason" [value]="reason()" (change)="reason.set($any($event.target).value)">
              @for (r of reasons; track r) { <option [value]="r">{{ r }}</option> }
            </select>
          </kit-form-field>
        </div>
        @if (error()) { <p class="p-error" role="alert" data-testid="damage-error">{{ error() }}</p> }
        <button type="button" class="btn btn--primary" data-testid="damage-save" [disabled]="busy()" (click)="save()">تسجيل التالف</button>
      </div>
    }
    <table class="kit-plain-table" data-testid="damages-table">
      <thead><tr><th>الصنف</th><th>المخزن</th><th class="num">الكمية</th><th>السبب</th><th></th></tr></thead>
      <tbody>
        @for (m of rows(); track m['id']) {
          <tr data-testid="damage-row"><td>{{ m['product_name'] ?? m['product'] }}</td><td>{{ m['warehouse_name'] ?? '' }}</td><td class="num">{{ m['quantity_delta'] }}</td><td>{{ m['note'] }}</td>
            <td>@if (m['is_pending_sync']) { <span class="p-pending">معلّق</span> }
              @else if (m['movement_type'] === 'damage' && !m['reversed_by'] && can('inventory.adjust')) { <button type="button" class="btn btn--small" data-testid="damage-reverse" [disabled]="reversing() !== null" (click)="reverse(m)">عكس</button> }</td></tr>
        }
      </tbody>
    </table>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DamagesTabComponent {
  private readonly inventory = inject(InventoryService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  protected readonly str = (v: unknown) => String(v);
  readonly warehouses = input<Warehouse[]>([]);
  protected readonly reasons = DAMAGE_REASONS;
  protected readonly product = signal<CatalogProduct | null>(null);
  protected readonly warehouse = signal('');
  protected readonly quantity = signal('');
  protected readonly reason = signal(DAMAGE_REASONS[0]);
  protected readonly busy = signal(false);
  /** The movement being reversed: one reversal at a time, so a double click sends one request. */
  protected readonly reversing = signal<unknown>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly rows = signal<Row[]>([]);
  private readonly pick = viewChild(ProductPick);

  constructor() {
    whenCreateAsked(() => this.pick()?.focus());
    void this.reload();
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  private chosenWarehouse(): string {
    return this.warehouse() || String(this.warehouses().find((w) => w.is_default)?.id ?? this.warehouses()[0]?.id ?? '');
  }

  async reload(): Promise<void> {
    const read = await this.inventory.movements({ movement_group: 'damage' }).catch(() => null);
    if (read) this.rows.set(read.value.results.filter((r) => ['damage', 'return'].includes(String(r['movement_type']))));
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const product = this.product();
    const read = readQuantityEntry(this.quantity());
    if (!product || !read || !read.ok) {
      this.error.set(!product ? 'اختر الصنف التالف' : QUANTITY_TEXT);
      return;
    }
    this.busy.set(true);
    this.error.set(null);
    try {
      const q = read.value / 1000;
      const warehouse = this.chosenWarehouse();
      const stock = await this.inventory.stockIn(product.id!, warehouse);
      if (stock !== null && q > stock) {
        const after = Math.round((stock - q) * 1000) / 1000;
        const answer = await this.confirm.ask({ title: 'الكمية التالفة أكبر من الرصيد المتوفّر', message: `الرصيد المتوفّر ${stock}، وسيصبح الرصيد بعد التسجيل ${after}.`, type: 'warning', confirmLabel: 'تسجيل رغم ذلك' });
        if (answer.choice !== 'confirm') return;
      }
      await this.inventory.postMovement({ product: product.id!, quantity_delta: String(-Math.abs(q)), movement_type: 'damage', warehouse: warehouse || null, note: this.reason() });
      this.notices.success(`سُجّل تالف ${q} من «${product.product_name}»`);
      this.quantity.set('');
      await this.reload();
    } catch (e) {
      this.error.set(serverMessage(e, ['quantity_delta'], 'فشل تسجيل التالف'));
    } finally {
      this.busy.set(false);
    }
  }

  protected async reverse(m: Row): Promise<void> {
    if (this.reversing() !== null) return;
    if (!this.reach.isOnline()) {
      this.notices.error('عكس حركة التالف يتطلب اتصالاً بالخادم');
      return;
    }
    this.reversing.set(m['id']);
    try {
      await this.inventory.reverseDamage(m['id'] as string);
      this.notices.success('عُكست حركة التالف');
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر عكس حركة التالف'));
    } finally {
      this.reversing.set(null);
    }
  }
}
