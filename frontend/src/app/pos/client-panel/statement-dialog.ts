import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ClientService, StatementRead } from '../../features/clients/client.service';
import { clientStatementLines } from '../../features/clients/statement-rows';
import { InvoiceSearchData, InvoiceSearchDialog } from '../../features/clients/invoice-search-dialog';
import { KitDialogFrame, KitDialogService } from '../../shared';
import { TillClient } from '../till/till-clients';

type Row = Record<string, unknown>;

export interface StatementDialogData {
  client: TillClient;
  decimals: MoneyDecimals;
}

/** The selected client's statement at the counter, since the last settlement or the whole history. */
@Component({
  selector: 'app-client-statement-modal',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'كشف حساب: ' + data.client.name" testId="till-statement" size="large">
      <div class="st-bar">
        <div class="st-seg" role="group" aria-label="نطاق الكشف">
          <button type="button" class="btn btn--small" data-testid="till-statement-reset" [attr.aria-pressed]="scope() === 'reset'" (click)="scope.set('reset')">منذ آخر تصفير</button>
          <button type="button" class="btn btn--small" data-testid="till-statement-lifetime" [attr.aria-pressed]="scope() === 'lifetime'" (click)="scope.set('lifetime')">كامل السجل</button>
        </div>
        <button type="button" class="btn btn--small" data-testid="till-statement-invoice-search" (click)="searchInvoices()">بحث بصنف</button>
        <a class="btn btn--small" [href]="'/clients-page/' + data.client.id + '/statement'" target="_blank" rel="noopener">فتح كصفحة مستقلة</a>
      </div>
      @if (loading()) { <p class="muted">جارٍ التحميل…</p> }
      @if (read()?.source === 'gate') { <p class="k-alert k-alert--warning">لا يتوفر كشف هذا الزبون على هذا الجهاز بعد: يلزم الاتصال بالخادم مرةً على الأقل.</p> }
      @if (read()?.statement) {
        <p class="st-totals">
          <span>إجمالي المبيعات (+) <b data-testid="till-statement-sales">{{ text(stmt()['total_sales'] ?? stmt()['period_total_sales']) }}</b></span>
          <span>إجمالي المسدد (-) <b>{{ text(stmt()['total_payments'] ?? stmt()['period_total_payments']) }}</b></span>
        </p>
        <table class="st-table" data-testid="till-statement-table">
          <thead><tr><th>التاريخ</th><th>النوع</th><th class="num">مدين (+)</th><th class="num">دائن (-)</th><th class="num">الرصيد</th><th>البيان والتفاصيل</th></tr></thead>
          <tbody>
            <tr class="st-opening"><td></td><td>{{ scope() === 'reset' ? 'بداية الكشف' : 'بداية الحساب' }}</td><td></td><td></td><td class="num">{{ text(stmt()['opening_balance'] ?? 0) }}</td><td></td></tr>
            @for (l of lines(); track l.id + l.date) {
              <tr data-testid="till-statement-row">
                <td>{{ l.date }}</td><td>{{ l.label }}</td>
                <td class="num">{{ l.debit === null ? '' : fmt(l.debit) }}</td><td class="num">{{ l.credit === null ? '' : fmt(l.credit) }}</td>
                <td class="num">{{ l.balance === null ? '' : fmt(l.balance) }}</td><td>{{ l.detail }}</td>
              </tr>
            }
          </tbody>
        </table>
      }
    </kit-dialog-frame>
  `,
  styles: `
    .st-bar { display: flex; justify-content: space-between; gap: 8px; margin-bottom: 8px; }
    .st-seg { display: flex; gap: 6px; }
    .st-seg .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); }
    .st-totals { display: flex; gap: 18px; margin: 0 0 8px; }
    .st-table { width: 100%; border-collapse: collapse; font-size: 14px; }
    .st-table th, .st-table td { padding: 6px 8px; border-bottom: 1px solid var(--k-line); text-align: start; }
    .st-table .num { text-align: end; font-variant-numeric: tabular-nums; }
    .st-opening { color: var(--k-muted); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillStatementDialog {
  protected readonly data = inject<StatementDialogData>(DIALOG_DATA);
  private readonly clients = inject(ClientService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly scope = signal<'reset' | 'lifetime'>('reset');
  protected readonly read = signal<StatementRead | null>(null);
  protected readonly loading = signal(false);
  protected readonly stmt = computed<Row>(() => (this.read()?.statement as Row) ?? {});
  protected readonly lines = computed(() => clientStatementLines((this.stmt()['transactions'] as Row[]) ?? [], this.settings.settings().clientStatementReversals === 'hide').lines);
  private ticket = 0;

  constructor() {
    effect(() => {
      const scope = this.scope();
      untracked(() => void this.load(scope));
    });
  }

  private async load(scope: 'reset' | 'lifetime'): Promise<void> {
    const ticket = ++this.ticket;
    this.loading.set(true);
    const read = await this.clients.getClientStatement(String(this.data.client.id), scope).catch(() => null);
    if (ticket !== this.ticket) return;
    this.read.set(read);
    this.loading.set(false);
  }

  protected searchInvoices(): void {
    void this.dialogs.open<void, InvoiceSearchData>(InvoiceSearchDialog, {
      clientId: String(this.data.client.id), clientName: this.data.client.name, changed: () => void this.load(this.scope()),
    });
  }

  protected fmt(t: Thousandths): string {
    return moneyToText(t, this.data.decimals);
  }

  protected text(v: unknown): string {
    return this.fmt(toThousandthsOr(v ?? 0, 0));
  }
}
