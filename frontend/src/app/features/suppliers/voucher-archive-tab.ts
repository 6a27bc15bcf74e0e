import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { toThousandthsOr } from '../../core/money';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { METHOD_LABELS } from '../parties/funds';
import { serverMessage } from '../parties/party-store';
import { SupplierService } from './supplier.service';

type Row = Record<string, unknown>;

const CHECK_LABELS: Record<string, string> = { pending: 'قيد الانتظار', cleared: 'محصَّل', bounced: 'مرتجع' };

/** The supplier payment vouchers: the server's pages, else the device's vouchers with pending ones and pending edits. */
@Component({
  selector: 'app-voucher-archive',
  template: `
    <div class="p-filters p-card">
      <select class="k-input" aria-label="الطريقة" [value]="method()" (change)="method.set($any($event.target).value)">
        <option value="">كل الطرق</option>
        @for (m of methods; track m) { <option [value]="m">{{ label(m) }}</option> }
      </select>
      <label>من <input class="k-input" type="date" [value]="from()" (change)="from.set($any($event.target).value)" /></label>
      <label>إلى <input class="k-input" type="date" [value]="to()" (change)="to.set($any($event.target).value)" /></label>
    </div>
    @if (offline()) { <p class="k-alert k-alert--warning" data-testid="archive-offline">عرض محلي بلا اتصال</p> }
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <table class="p-table" data-testid="archive-table">
      <thead><tr><th>التاريخ</th><th>الرقم</th><th>المورد</th><th>الطريقة</th><th class="num">المبلغ</th><th>الشيك</th></tr></thead>
      <tbody>
        @for (v of rows(); track v['id']) {
          <tr data-testid="archive-row">
            <td>{{ day(v) }}</td>
            <td>{{ v['serial'] || 'بانتظار الترقيم' }} @if (v['is_pending_sync']) { <span class="p-pending" data-testid="archive-pending">معلّق</span> }</td>
            <td>{{ v['supplier_name'] || 'مورّد' }}</td><td>{{ label(v['payment_method']) }}</td>
            <td class="num" data-testid="archive-amount">{{ fmt(v['amount']) }}</td>
            <td>{{ v['payment_method'] === 'check' ? checkLabel(v['check_status']) : '' }} @if (overdue(v)) { <span class="p-pending">متأخر</span> }</td>
          </tr>
        } @empty { <tr><td colspan="6" class="p-note">لا سندات</td></tr> }
      </tbody>
    </table>
    <p class="p-note" data-testid="archive-total">مجموع الصفحة {{ fmt(total()) }}</p>
  `,
  styleUrl: '../parties/party-screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VoucherArchiveComponent {
  private readonly suppliers = inject(SupplierService);
  private readonly money = inject(CurrencyConfigService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly methods = ['cash', 'bank_transfer', 'bank', 'check', 'clearing', 'offset'];
  protected readonly method = signal('');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly rows = signal<Row[]>([]);
  protected readonly offline = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly total = computed(() => this.rows().filter((v) => v['is_cancelled'] !== true).reduce((s, v) => s + toThousandthsOr(v['amount'], 0), 0) / 1000);
  private load = 0;

  constructor() {
    effect(() => {
      const params: Record<string, string> = {};
      if (this.method()) params['payment_method'] = this.method();
      if (this.from()) params['start_date'] = this.from();
      if (this.to()) params['end_date'] = this.to();
      this.reach.isOnline();
      untracked(() => void this.reload(params));
    });
  }

  protected label(m: unknown): string {
    return METHOD_LABELS[String(m ?? '')] ?? String(m ?? '—');
  }

  protected checkLabel(s: unknown): string {
    return CHECK_LABELS[String(s ?? 'pending')] ?? String(s);
  }

  protected day(v: Row): string {
    return String(v['payment_date'] ?? v['created_at'] ?? '').slice(0, 10);
  }

  protected fmt(v: unknown): string {
    return this.money.format(v);
  }

  /** A pending cheque whose due date has passed. */
  protected overdue(v: Row): boolean {
    return (v['check_status'] ?? 'pending') === 'pending' && !!v['due_date'] && String(v['due_date']) < todayIn(this.settings.regionalSettings().timezone || 'UTC');
  }

  private async reload(params: Record<string, string>): Promise<void> {
    const ticket = ++this.load;
    try {
      const reply = await this.suppliers.getPaymentsArchive({ ...params, page: '1' });
      if (ticket !== this.load) return;
      this.rows.set((reply['results'] as Row[]) ?? []);
      this.offline.set(reply['is_offline_snapshot'] === true);
      this.error.set(null);
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'تعذّر تحميل سندات الصرف'));
    }
  }
}
