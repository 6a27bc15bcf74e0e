import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ActivatedRoute } from '@angular/router';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { CountRow, QuickCountPanel } from '../../domain/inventory/quick-count-panel';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';

const SEARCH_PAUSE_MS = 300;
const OFFLINE_TEXT = 'تعذّرت قراءة الأصناف — الجرد يحتاج اتصالاً بالخادم.';

/** Counting one product in a quiet moment: the server's suggestions, the count per unit, the reasons of a difference. */
@Component({
  selector: 'app-quick-count',
  imports: [QuickCountPanel],
  template: `
    <section class="p-screen" data-testid="quick-count">
      <header class="p-head"><div class="p-head__text"><h1>جرد وقت الفراغ</h1><p>مبيعات بالمبلغ لم يطابقها جرد بعد: {{ unmatched() }}</p></div></header>
      <div class="p-filters p-card"><input class="k-input p-search" type="search" placeholder="ابحث عن صنف" data-testid="qc-search" (input)="search($any($event.target).value)" /></div>
      @if (error()) { <p class="k-alert k-alert--error" data-testid="qc-error">{{ error() }}</p> }
      @if (product(); as p) {
        <app-quick-count-panel [row]="p" [warehouses]="warehouses()" [(warehouse)]="warehouse" (done)="reload()" (closed)="product.set(null)" />
      }
      <table class="kit-plain-table" data-testid="qc-list"><thead><tr><th>الصنف</th><th class="num">الرصيد</th><th></th></tr></thead>
        <tbody>@for (r of rows(); track r['product']) {
          <tr data-testid="qc-row"><td>{{ r['product_name'] }}</td><td class="num">{{ r['quantity'] }}</td>
            <td><button type="button" class="btn btn--small" data-testid="qc-count" (click)="open(r)">عدّ</button></td></tr>
        }</tbody></table>
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickCountComponent {
  private readonly inventory = inject(InventoryService);
  private readonly asked = inject(ActivatedRoute).snapshot.queryParamMap.get('warehouse');
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly warehouse = signal('');
  protected readonly rows = signal<CountRow[]>([]);
  protected readonly unmatched = signal<unknown>('—');
  protected readonly error = signal<string | null>(null);
  protected readonly product = signal<CountRow | null>(null);
  private searchTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    void inject(WarehouseService).list(true).then((w) => {
      this.warehouses.set(w);
      this.warehouse.set(this.asked ?? String(w[0]?.id ?? ''));
      void this.load('');
    }).catch(() => this.error.set(OFFLINE_TEXT));
  }

  protected search(text: string): void {
    if (this.searchTimer) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => void this.load(text), SEARCH_PAUSE_MS);
  }

  private async load(q: string): Promise<void> {
    try {
      const reply = await this.inventory.get<{ results: CountRow[]; unmatched_retail: unknown }>('count-suggestions/', { warehouse: this.warehouse(), q, limit: 60 });
      this.rows.set(reply.results);
      this.unmatched.set(reply.unmatched_retail ?? 0);
      this.error.set(null);
    } catch {
      this.error.set(OFFLINE_TEXT);
    }
  }

  protected open(row: CountRow): void {
    this.product.set(row);
  }

  protected async reload(): Promise<void> {
    this.product.set(null);
    await this.load('');
  }
}
