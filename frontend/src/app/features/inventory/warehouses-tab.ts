import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { toSignal } from '@angular/core/rxjs-interop';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitFormField } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { Warehouse, WarehouseService, WarehouseType } from '../../domain/inventory/warehouse.service';

export const WAREHOUSE_NAME_NEEDED = 'الرجاء إدخال اسم الموقع / المستودع.';

/** Why a warehouse cannot be deactivated or deleted by this user, or null. */
export function warehouseRefusal(w: Warehouse, action: 'deactivate' | 'delete', canDelete: boolean): string | null {
  if (action === 'deactivate') return w.is_default ? 'لا يمكن تعطيل المستودع الافتراضي.' : null;
  if (!canDelete) return 'حذف المستودعات متاح للمدير فقط.';
  return w.is_default ? 'لا يمكن حذف المستودع الافتراضي. غيّر الافتراضي أولاً.' : null;
}

/** The warehouses with their stock figures; created, edited, switched on or off, made default and deleted. */
@Component({
  selector: 'app-warehouses-tab',
  imports: [KitFormField],
  template: `
    @if (canManage()) {
      <div class="p-filters"><span class="wh-fill"></span>
        <button type="button" class="btn btn--primary" data-testid="warehouse-new" (click)="openForm(null)">+ موقع / مستودع</button></div>
    }
    @if (editing(); as e) {
      <div class="p-card" data-testid="warehouse-form">
        <div class="p-grid">
          <kit-form-field label="الاسم"><input class="k-input" data-testid="warehouse-name" [value]="e.name" (input)="patch({ name: $any($event.target).value })" /></kit-form-field>
          <kit-form-field label="النوع">
            <select class="k-input" data-testid="warehouse-type" [value]="e.warehouse_type" (change)="patch({ warehouse_type: $any($event.target).value })">
              <option value="showroom">معرض (صالة بيع)</option><option value="warehouse">مستودع (تخزين)</option>
            </select>
          </kit-form-field>
          <kit-form-field label="ملاحظة"><input class="k-input" data-testid="warehouse-note" [value]="e.note" (input)="patch({ note: $any($event.target).value })" /></kit-form-field>
        </div>
        @if (error()) { <p class="p-error" role="alert" data-testid="warehouse-error">{{ error() }}</p> }
        <div class="p-actions">
          <button type="button" class="btn btn--primary" data-testid="warehouse-save" [disabled]="busy()" (click)="save()">حفظ</button>
          <button type="button" class="btn" (click)="closeForm()">إلغاء</button>
        </div>
      </div>
    }
    <table class="kit-plain-table" data-testid="warehouses-table">
      <thead><tr><th>المخزن</th><th>النوع</th><th>الحالة</th><th class="num">أصناف متوفرة</th><th class="num">قيمة المخزون</th><th></th></tr></thead>
      <tbody>
        @for (w of warehouses(); track w.id) {
          <tr data-testid="warehouse-row">
            <td>{{ w.name }} @if (w.is_default) { <span class="p-tag" data-testid="warehouse-default">افتراضي</span> } @if (w.note) { <small class="muted">{{ w.note }}</small> }</td>
            <td>{{ w.warehouse_type === 'warehouse' ? 'مستودع' : 'معرض' }}</td><td data-testid="warehouse-state">{{ w.is_active ? 'فعّال' : 'معطّل' }}</td>
            <td class="num">{{ w.products_in_stock ?? '—' }}</td><td class="num">{{ money(w.stock_value) }}</td>
            <td class="p-actions">
              @if (canManage()) {
                <button type="button" class="btn btn--small" data-testid="warehouse-edit" (click)="openForm(w)">تعديل</button>
                <button type="button" class="btn btn--small" data-testid="warehouse-toggle" (click)="toggle(w)">{{ w.is_active ? 'تعطيل' : 'تفعيل' }}</button>
                @if (!w.is_default && w.is_active) { <button type="button" class="btn btn--small" data-testid="warehouse-make-default" (click)="makeDefault(w)">جعله افتراضياً</button> }
                <button type="button" class="btn btn--small" data-testid="warehouse-delete" (click)="remove(w)">حذف</button>
              }
            </td>
          </tr>
        }
      </tbody>
    </table>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  styles: `.wh-fill { flex: 1; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class WarehousesTabComponent {
  private readonly service = inject(WarehouseService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly query = toSignal(this.route.queryParamMap, { requireSync: true });
  readonly warehouses = input<Warehouse[]>([]);
  /** The list changed: the workspace reads it again. */
  readonly changed = output<void>();
  protected readonly editing = signal<(Pick<Warehouse, 'name' | 'warehouse_type' | 'note'> & { id: Warehouse['id'] | null }) | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly canManage = computed(() => {
    this.auth.currentUser();
    return this.auth.can('warehouses.manage');
  });

  constructor() {
    // "inventory/warehouses/new" and ".../:id/edit" arrive as create=1 and edit=<id>.
    effect(() => {
      const q = this.query();
      const list = this.warehouses();
      untracked(() => {
        if (q.get('create') === '1') this.openForm(null);
        const id = q.get('edit');
        const w = id ? list.find((x) => String(x.id) === id) : undefined;
        if (w) this.openForm(w);
      });
    });
  }

  protected money(v: unknown): string {
    return v === undefined || v === null ? '—' : moneyToText(toThousandthsOr(v, 0), this.settings.shopDecimals());
  }

  protected patch(p: Partial<{ name: string; warehouse_type: WarehouseType; note: string }>): void {
    this.editing.update((e) => (e ? { ...e, ...p } : e));
  }

  protected openForm(w: Warehouse | null): void {
    this.error.set(null);
    this.editing.set(w ? { id: w.id, name: w.name, warehouse_type: w.warehouse_type, note: w.note ?? '' } : { id: null, name: '', warehouse_type: 'showroom', note: '' });
  }

  protected closeForm(): void {
    this.editing.set(null);
    void this.router.navigate([], { relativeTo: this.route, queryParams: { create: null, edit: null }, queryParamsHandling: 'merge', replaceUrl: true });
  }

  protected async save(): Promise<void> {
    const e = this.editing();
    if (!e || this.busy()) return;
    if (!e.name.trim()) {
      this.error.set(WAREHOUSE_NAME_NEEDED);
      return;
    }
    this.busy.set(true);
    try {
      const fields = { name: e.name.trim(), warehouse_type: e.warehouse_type, note: (e.note ?? '').trim() };
      if (e.id === null) await this.service.create(fields);
      else await this.service.update(e.id, fields);
      this.notices.success(e.id === null ? `أُضيف «${fields.name}»` : `حُفظ «${fields.name}»`);
      this.closeForm();
      this.changed.emit();
    } catch (err) {
      this.error.set(serverMessage(err, ['name'], 'تعذّر حفظ المستودع'));
    } finally {
      this.busy.set(false);
    }
  }

  protected async toggle(w: Warehouse): Promise<void> {
    const refusal = w.is_active ? warehouseRefusal(w, 'deactivate', true) : null;
    if (refusal) return void this.notices.error(refusal);
    await this.run(() => this.service.update(w.id, { is_active: !w.is_active }), 'تعذّر حفظ المستودع');
  }

  protected async makeDefault(w: Warehouse): Promise<void> {
    await this.run(() => this.service.setDefault(w.id), 'تعذّر تغيير المستودع الافتراضي');
  }

  protected async remove(w: Warehouse): Promise<void> {
    const refusal = warehouseRefusal(w, 'delete', this.auth.can('warehouses.delete'));
    if (refusal) return void this.notices.error(refusal);
    if (!(await this.confirm.askDelete({ deleting: w.name }))) return;
    await this.run(() => this.service.remove(w.id), 'تعذّر حذف المستودع');
  }

  private async run(action: () => Promise<unknown>, fallback: string): Promise<void> {
    try {
      await action();
      this.changed.emit();
    } catch (e) {
      this.notices.error(serverMessage(e, [], fallback));
    }
  }
}
