import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute } from '@angular/router';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { serverMessage } from '../../domain/parties/party-store';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { EXPIRY_STATUSES, expiryLot, matchesLot } from './expiry-rules';

/** The expiry of received lots: the server's report by status (optionally one product), searched on the page. */
@Component({
  selector: 'app-expiry-tab',
  template: `
    <div class="p-filters p-card">
      <select class="k-input" data-testid="expiry-status" [value]="status()" (change)="status.set($any($event.target).value)">
        @for (s of statuses; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
      </select>
      <input class="k-input p-search" type="search" placeholder="بحث بالصنف أو الفاتورة أو المورد أو المستودع" data-testid="expiry-search" [value]="q()" (input)="q.set($any($event.target).value)" />
    </div>
    @if (error()) { <p class="k-alert k-alert--error" role="alert">{{ error() }}</p> }
    <table class="kit-plain-table" data-testid="expiry-table">
      <thead><tr><th>الصنف</th><th>فاتورة الشراء</th><th>المورد</th><th>المستودع</th><th>تاريخ الانتهاء</th><th>الحالة</th><th class="num">الكمية</th></tr></thead>
      <tbody>
        @for (l of lots(); track $index) {
          <tr data-testid="expiry-row" [attr.data-state]="l.state">
            <td>{{ l.row['product_name'] }}</td><td dir="ltr">{{ l.row['purchase_serial'] ?? '' }}</td><td>{{ l.row['supplier_name'] ?? '' }}</td><td>{{ l.row['warehouse_name'] ?? '' }}</td>
            <td dir="ltr">{{ l.row['expiry_date'] }}</td><td data-testid="expiry-phrase" [class]="'ex-' + l.state">{{ l.phrase }}</td>
            <td class="num">{{ l.row['quantity'] }} @if (l.partial) { <span class="p-tag" data-testid="expiry-partial">جزئية: {{ l.row['remaining_quantity'] }} على الرف</span> }</td>
          </tr>
        } @empty { <tr><td colspan="7" class="p-note">لا دفعات مطابقة</td></tr> }
      </tbody>
    </table>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  styles: `.ex-expired { color: var(--k-danger); font-weight: 700; } .ex-near { color: var(--k-warning); font-weight: 700; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpiryTabComponent {
  private readonly purchases = inject(PurchaseService);
  private readonly settings = inject(StoreSettingsService);
  private readonly query = toSignal(inject(ActivatedRoute).queryParamMap, { requireSync: true });
  protected readonly statuses = EXPIRY_STATUSES;
  protected readonly status = signal('attention');
  protected readonly q = signal('');
  private readonly rows = signal<Record<string, unknown>[]>([]);
  protected readonly error = signal<string | null>(null);
  private loadSeq = 0;
  protected readonly lots = computed(() => {
    const today = todayIn(this.settings.regionalSettings().timezone || 'UTC');
    const alert = this.settings.settings().expiryAlertDays;
    return this.rows().filter((r) => matchesLot(r, this.q())).map((r) => expiryLot(r, today, alert));
  });

  constructor() {
    effect(() => {
      const status = this.status();
      const product = this.query().get('product') ?? undefined;
      untracked(() => void this.load(status, product));
    });
  }

  private async load(status: string, product?: string): Promise<void> {
    const n = ++this.loadSeq;
    try {
      const rows = await this.purchases.getExpiryReport(status, product);
      if (n !== this.loadSeq) return;
      this.rows.set(Array.isArray(rows) ? rows : []);
      this.error.set(null);
    } catch (e) {
      if (n === this.loadSeq) this.error.set(serverMessage(e, [], 'تعذّر تحميل تقرير الصلاحية'));
    }
  }
}
