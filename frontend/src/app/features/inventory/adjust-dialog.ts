import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogFrame, KitFormField, readQuantityEntry } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

export const ADJUST_BAD = 'الرجاء إدخال كمية تسوية صالحة غير الصفر.';
export const INVENTORY_OFF = 'نظام تتبع المخزون معطّل لهذا المحل — يرجى تفعيله من الإعدادات لإجراء التسويات';

/** A signed quantity read from what was typed (Arabic-Indic digits, a leading minus); null when unreadable. */
export function signedQuantity(text: string): number | null {
  const t = text.trim();
  const negative = /^[-−]/.test(t);
  const read = readQuantityEntry(t.replace(/^[-−+]\s*/, ''));
  if (!read || !read.ok) return null;
  const q = read.value / 1000;
  return negative ? -q : q;
}

/** A manual adjustment of one product's balance. */
@Component({
  selector: 'app-adjust-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame [title]="'تسوية رصيد: ' + data.row['product_name']" testId="adjust-dialog">
      <kit-form-field label="المخزن">
        <select class="k-input" data-testid="adjust-warehouse" (change)="warehouse.set($any($event.target).value)">
          @for (w of data.warehouses; track w.id) { <option [value]="w.id" [selected]="str(w.id) === warehouse()">{{ w.name }}</option> }
        </select>
      </kit-form-field>
      <kit-form-field label="كمية التسوية (بالسالب للإنقاص)">
        <input class="k-input" inputmode="decimal" data-testid="adjust-quantity" [value]="text()" (input)="text.set($any($event.target).value)" />
      </kit-form-field>
      <p class="p-note" data-testid="adjust-result">الرصيد بعد التسوية: {{ result() ?? '…' }}</p>
      <kit-form-field label="ملاحظة"><input class="k-input" data-testid="adjust-note" [value]="note()" (input)="note.set($any($event.target).value)" /></kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(false)">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="adjust-save" [disabled]="busy()" (click)="save()">حفظ</button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AdjustDialog {
  protected readonly data = inject<{ row: Row; warehouses: Warehouse[]; warehouse: string }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly inventory = inject(InventoryService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly warehouse = signal(this.data.warehouse || String(this.data.warehouses.find((w) => w.is_default)?.id ?? this.data.warehouses[0]?.id ?? ''));
  protected readonly text = signal('');
  protected readonly note = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly str = (v: unknown) => String(v);
  /** The product's stock in the chosen warehouse, null while it is read. */
  private readonly held = signal<number | null>(null);
  protected readonly result = computed(() => {
    const held = this.held();
    return held === null ? null : Math.round((held + (signedQuantity(this.text()) ?? 0)) * 1000) / 1000;
  });

  constructor() {
    effect(() => {
      const warehouse = this.warehouse();
      this.held.set(null);
      void this.inventory.stockIn(this.data.row['product'] as string, warehouse).then((q) => {
        if (warehouse === untracked(this.warehouse)) this.held.set(q ?? 0);
      });
    });
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const q = signedQuantity(this.text());
    const problem = this.settings.settings().enableInventory === false ? INVENTORY_OFF : q === null || q === 0 ? ADJUST_BAD : null;
    this.error.set(problem);
    if (problem || q === null) return;
    this.busy.set(true);
    try {
      await this.inventory.postMovement({ product: this.data.row['product'] as string, quantity_delta: String(q), movement_type: 'adjustment', warehouse: this.warehouse() || null, note: this.note() });
      this.notices.success('تمت تسوية الرصيد بنجاح وتسجيل الحركة في الدفتر');
      this.ref.close(true);
    } catch (e) {
      this.error.set(serverMessage(e, ['quantity_delta'], 'تعذّر تسجيل التسوية'));
    } finally {
      this.busy.set(false);
    }
  }
}
