import { ChangeDetectionStrategy, Component, effect, inject, input, signal, untracked } from '@angular/core';
import { LoadSequence, NoLocalCopyNotice } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { OfflineNote } from './offline-note';
import { Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

export const MOVEMENT_PRESETS: readonly { id: string; label: string; filter: Record<string, string> }[] = [
  { id: 'all', label: 'الكل', filter: {} }, { id: 'sales', label: 'مبيعات', filter: { movement_group: 'sales' } },
  { id: 'purchases', label: 'مشتريات', filter: { movement_group: 'purchases' } }, { id: 'returns', label: 'مرتجعات', filter: { movement_group: 'returns' } },
  { id: 'cash', label: 'بيع نقدي بدون زبون', filter: { counterparty_mode: 'cash_no_client' } }, { id: 'damage', label: 'تالف', filter: { movement_group: 'damage' } },
  { id: 'manual', label: 'تعديل وجرد', filter: { movement_group: 'manual' } },
];

/** The movement ledger (one product's when given, with its balance after each movement), pending rows first. */
@Component({
  selector: 'app-movements-tab',
  imports: [OfflineNote, NoLocalCopyNotice],
  template: `
    <div class="p-chips" role="group">
      @for (p of presets; track p.id) { <button type="button" class="p-chip" [attr.data-testid]="'movements-' + p.id" [attr.aria-pressed]="preset() === p.id" (click)="preset.set(p.id)">{{ p.label }}</button> }
    </div>
    <app-offline-note [offline]="offline() && !noCopy.shown()" [at]="syncedAt()" />
    <app-no-local-copy #noCopy [tables]="['stock_movements']" (retry)="reload()" />
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <table class="kit-plain-table" data-testid="movements-table">
      <thead><tr><th>التاريخ</th><th>الصنف</th><th>المخزن</th><th>الحركة</th><th class="num">الكمية</th>@if (product()) { <th class="num">الرصيد بعدها</th> }<th>ملاحظة</th></tr></thead>
      <tbody>
        @for (m of rows(); track m['id']) {
          <tr data-testid="movement-row"><td>{{ String(m['created_at'] ?? '').slice(0, 10) }}</td><td>{{ m['product_name'] ?? m['product'] }}</td><td>{{ name(m) }}</td>
            <td data-testid="movement-type">{{ m['movement_type_label'] }} @if (m['is_pending_sync']) { <span class="p-pending">معلّق</span> }</td>
            <td class="num" data-testid="movement-quantity">{{ m['quantity_delta'] }}</td>@if (product()) { <td class="num">{{ m['balance_after'] ?? '' }}</td> }<td>{{ m['note'] }}</td></tr>
        }
      </tbody>
    </table>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class MovementsTabComponent {
  private readonly inventory = inject(InventoryService);
  readonly warehouses = input<Warehouse[]>([]);
  readonly product = input<string | null>(null);
  protected readonly presets = MOVEMENT_PRESETS;
  protected readonly preset = signal('all');
  protected readonly rows = signal<Row[]>([]);
  protected readonly offline = signal(false);
  protected readonly syncedAt = signal<number | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly String = String;
  private readonly loads = new LoadSequence();

  constructor() {
    effect(() => {
      this.preset();
      this.product();
      untracked(() => void this.reload());
    });
  }

  protected name(m: Row): string {
    return String(m['warehouse_name'] ?? this.warehouses().find((w) => String(w.id) === String(m['warehouse']))?.name ?? '');
  }

  async reload(): Promise<void> {
    const ticket = this.loads.begin();
    const filter = { ...(MOVEMENT_PRESETS.find((p) => p.id === this.preset())?.filter ?? {}), ...(this.product() ? { product: this.product()! } : {}) };
    try {
      const read = await this.inventory.movements(filter);
      if (!this.loads.isCurrent(ticket)) return;
      this.rows.set(read.value.results);
      this.offline.set(read.offline);
      this.syncedAt.set(read.lastSyncAt);
    } catch (e) {
      if (this.loads.isCurrent(ticket)) this.error.set(serverMessage(e, [], 'تعذّر تحميل الحركات'));
    }
  }
}
