import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../../core/notices/notice.service';
import { API_PREFIX, apiUrl } from '../../../core/session/api-paths';
import { OfflineWriteService } from '../../../offline/queue/offline-write.service';
import { KitDialogFrame, KitFormField, KitQuantityInput } from '../../../shared';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../../domain/catalog/pos-catalog.service';
import { Warehouse, WarehouseService } from '../../../domain/inventory/warehouse.service';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { damageErrorText, damageWarehouse, damageable } from './damage';

const NOTE = 'تسجيل تالف من نقطة البيع';

/** Damaged stock recorded from the till: a product, its quantity, a warehouse of the shop (the shift's first) and a note. */
@Component({
  selector: 'app-till-damage',
  imports: [FormsModule, KitDialogFrame, KitFormField, KitQuantityInput],
  template: `
    <kit-dialog-frame title="تسجيل تالف" testId="damage-dialog" size="wide">
      <kit-form-field label="الصنف">
        <input class="k-input" data-testid="damage-search" placeholder="ابحث بالاسم أو الباركود" [ngModel]="query()" (ngModelChange)="query.set($event)" />
      </kit-form-field>
      <ul class="dm__list" role="listbox" aria-label="الأصناف">
        @for (p of matches(); track p.id) {
          <li role="option" [attr.aria-selected]="picked()?.id === p.id">
            <button type="button" class="dm__item" [class.is-picked]="picked()?.id === p.id" data-testid="damage-product" (click)="picked.set(p)">
              <span>{{ p.product_name }}</span><span class="muted">{{ p.stock_quantity ?? '' }}</span>
            </button>
          </li>
        } @empty { <li class="muted">لا أصناف مطابقة</li> }
      </ul>
      <div class="dm__row">
        <kit-form-field label="الكمية" [error]="quantityError()">
          <kit-quantity-input testId="damage-quantity" [(value)]="quantity" />
        </kit-form-field>
        <kit-form-field label="المخزن">
          <select class="k-input" data-testid="damage-warehouse" (change)="warehouse.set($any($event.target).value)">
            @for (w of warehouses(); track w.id) { <option [value]="w.id" [selected]="chosen(w)">{{ w.name }}</option> }
          </select>
        </kit-form-field>
      </div>
      <kit-form-field label="ملاحظة">
        <input class="k-input" data-testid="damage-note" [ngModel]="note()" (ngModelChange)="note.set($event)" />
      </kit-form-field>
      @if (error()) { <p class="dm__error" role="alert" data-testid="damage-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="damage-submit" [disabled]="!picked() || busy()" (click)="submit()">تسجيل التالف</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .dm__list { list-style: none; margin: 0 0 10px; padding: 0; max-height: 220px; overflow: auto; border: 1px solid var(--k-line); border-radius: 10px; }
    .dm__item { display: flex; justify-content: space-between; width: 100%; border: 0; background: none; padding: 7px 10px; font: inherit; cursor: pointer; text-align: start; }
    .dm__item:hover, .dm__item.is-picked { background: var(--k-primary-soft); }
    .dm__row { display: grid; grid-template-columns: 1fr 1fr; gap: 0 12px; }
    .dm__error { color: var(--k-danger); margin: 0 0 8px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DamageDialog {
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly catalog = inject(PosCatalogService);
  private readonly writes = inject(OfflineWriteService);
  private readonly notices = inject(NoticeService);
  private readonly shift = inject(ShiftService).currentShift();
  protected readonly query = signal('');
  protected readonly picked = signal<CatalogProduct | null>(null);
  protected readonly quantity = signal<number | null>(1000);
  protected readonly note = signal(NOTE);
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);
  /** The shop's active warehouses, with the shift's own when the list lacks it (offline, nothing kept). */
  protected readonly warehouses = signal<Warehouse[]>(this.shiftWarehouse());
  protected readonly warehouse = signal(damageWarehouse([], this.shift));
  /** The first 20 such products, or up to 25 that match the search. */
  protected readonly matches = computed(() => {
    const q = this.query().trim();
    return q ? this.catalog.search(q, 60).filter(damageable).slice(0, 25) : this.catalog.products().filter(damageable).slice(0, 20);
  });
  protected readonly quantityError = computed(() => {
    const q = this.quantity();
    return q !== null && q <= 0 ? 'الكمية يجب أن تكون أكبر من صفر' : null;
  });

  constructor() {
    void inject(WarehouseService).list(true).then((list) => {
      const own = this.shiftWarehouse().filter((w) => !list.some((l) => String(l.id) === String(w.id)));
      this.warehouses.set([...own, ...list]);
      if (!this.warehouse()) this.warehouse.set(damageWarehouse(list, this.shift));
    }).catch(() => undefined);
  }

  protected chosen(w: Warehouse): boolean {
    return String(w.id) === this.warehouse();
  }

  private shiftWarehouse(): Warehouse[] {
    const s = this.shift;
    if (s?.status !== 'open' || s.warehouse === null || s.warehouse === undefined || s.warehouse === '') return [];
    return [{ id: s.warehouse, name: s.warehouse_name || 'معرض البيع', warehouse_type: 'showroom', is_default: false, is_active: true }];
  }

  protected async submit(): Promise<void> {
    const product = this.picked();
    const q = this.quantity() ?? 0;
    if (!product || this.busy()) return;
    if (q <= 0) return void this.error.set('الكمية يجب أن تكون أكبر من صفر');
    this.busy.set(true);
    this.error.set(null);
    const quantity = String(Math.round(q) / 1000);
    const payload: Record<string, unknown> = {
      product: product.id, movement_type: 'damage', quantity_delta: `-${quantity}`, note: this.note().trim() || NOTE,
      ...(this.warehouse() ? { warehouse: this.warehouseId(this.warehouse()) } : {}),
    };
    try {
      await firstValueFrom(this.writes.executeCreate({ url: apiUrl(API_PREFIX, 'inventory/movements/'), payload, jobType: 'stock_movement', omitClientUuidInBody: true }));
    } catch (e) {
      this.error.set(damageErrorText(e));
      return;
    } finally {
      this.busy.set(false);
    }
    this.notices.success('تم تسجيل التالف وخصمه من المخزون بنجاح');
    void this.catalog.loadCatalog();
    this.ref.close(true);
  }

  /** The id as the shop names it (a number stays a number). */
  private warehouseId(id: string): number | string {
    return this.warehouses().find((w) => String(w.id) === id)?.id ?? id;
  }
}
