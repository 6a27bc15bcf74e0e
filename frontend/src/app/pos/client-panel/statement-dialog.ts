import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { MoneyDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ClientService, StatementRead } from '../../domain/clients/client.service';
import { clientStatementLines } from '../../domain/clients/statement-rows';
import { InvoiceSearchData, InvoiceSearchDialog } from '../../printing/timeline/invoice-search-dialog';
import { KitDialogFrame, KitDialogService } from '../../shared';
import { AuthService } from '../../core/session/auth.service';
import { StatementExportData, StatementExportDialog } from '../../domain/parties/statement-export-dialog';
import { saleProfit, statementItems } from './statement-items';
import { clientStatementExport } from '../../domain/clients/statement-export';
import { TillClient } from '../../domain/clients/till-clients';

type Row = Record<string, unknown>;

export interface StatementDialogData {
  client: TillClient;
  decimals: MoneyDecimals;
}

/** The selected client's statement at the counter, since the last settlement or the whole history. */
@Component({
  selector: 'app-client-statement-modal',
  imports: [MoneyTextPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'كشف حساب: ' + data.client.name" testId="till-statement" size="large">
      <div class="st-bar">
        <div class="st-seg" role="group" aria-label="نطاق الكشف">
          <button type="button" class="btn btn--small" data-testid="till-statement-reset" [attr.aria-pressed]="scope() === 'reset'" (click)="scope.set('reset')">منذ آخر تصفير</button>
          <button type="button" class="btn btn--small" data-testid="till-statement-lifetime" [attr.aria-pressed]="scope() === 'lifetime'" (click)="scope.set('lifetime')">كامل السجل</button>
        </div>
        <span class="st-gap"></span>
        @if (canSeeProfit()) {
          <button type="button" class="btn btn--small" data-testid="till-statement-profit" [attr.aria-pressed]="showProfit()" (click)="showProfit.set(!showProfit())">
            {{ showProfit() ? 'إخفاء الربح' : 'إظهار الربح' }}</button>
        }
        <button type="button" class="btn btn--small" data-testid="till-statement-export" (click)="exportDialog()">طباعة وتصدير</button>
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
          <thead><tr><th>التاريخ</th><th>النوع</th><th class="num">مدين (+)</th><th class="num">دائن (-)</th><th class="num">الرصيد</th><th>البيان والتفاصيل</th>
            @if (showProfit()) { <th class="num">الربح</th> }<th>إجراءات</th></tr></thead>
          <tbody>
            <tr class="st-opening"><td></td><td>{{ scope() === 'reset' ? 'بداية الكشف' : 'بداية الحساب' }}</td><td></td><td></td><td class="num">{{ text(stmt()['opening_balance'] ?? 0) }}</td><td></td>
              @if (showProfit()) { <td></td> }<td></td></tr>
            @for (r of rows(); track r.line.id + r.line.date) {
              <tr data-testid="till-statement-row">
                <td>{{ r.line.date }}</td><td>{{ r.line.label }}</td>
                <td class="num">{{ r.line.debit === null ? '' : (r.line.debit | moneyText: data.decimals) }}</td><td class="num">{{ r.line.credit === null ? '' : (r.line.credit | moneyText: data.decimals) }}</td>
                <td class="num">{{ r.line.balance === null ? '' : (r.line.balance | moneyText: data.decimals) }}</td><td>{{ r.line.detail }}</td>
                @if (showProfit()) {
                  <td class="num" [class.is-loss]="(r.profit ?? 0) < 0" data-testid="till-statement-profit-cell">{{ r.profit === null ? (r.items.length ? '—' : '') : (r.profit | moneyText: data.decimals) }}</td>
                }
                <td>
                  @if (r.items.length) {
                    <button type="button" class="btn btn--small" data-testid="till-statement-expand" [attr.aria-expanded]="isOpen(r.line.id)" (click)="flip(r.line.id)">
                      {{ isOpen(r.line.id) ? 'إخفاء الأصناف' : 'الأصناف (' + r.items.length + ')' }}</button>
                  }
                </td>
              </tr>
              @if (isOpen(r.line.id)) {
                @for (i of r.items; track $index) {
                  <tr class="st-item" data-testid="till-statement-item">
                    <td></td><td colspan="5">{{ i.name }} — {{ i.quantity }} {{ i.unit }} × {{ i.price | moneyText: data.decimals }} = {{ i.total | moneyText: data.decimals }}</td>
                    @if (showProfit()) { <td></td> }<td></td>
                  </tr>
                }
              }
            }
          </tbody>
        </table>
      }
    </kit-dialog-frame>
  `,
  styles: `
    .st-bar { display: flex; flex-wrap: wrap; align-items: center; gap: 8px; margin-bottom: 8px; }
    .st-seg { display: flex; gap: 6px; }
    .st-seg .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); }
    .st-totals { display: flex; gap: 18px; margin: 0 0 8px; }
    .st-table { width: 100%; border-collapse: collapse; font-size: 14px; }
    .st-table th, .st-table td { padding: 6px 8px; border-bottom: 1px solid var(--k-line); text-align: start; }
    .st-table .num { text-align: end; font-variant-numeric: tabular-nums; }
    .st-opening { color: var(--k-muted); }
    .st-gap { flex: 1; }
    .st-item td { font-size: 13px; color: var(--k-muted); background: var(--k-bg); }
    .is-loss { color: var(--k-danger); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillStatementDialog {
  protected readonly data = inject<StatementDialogData>(DIALOG_DATA);
  private readonly clients = inject(ClientService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly auth = inject(AuthService);
  protected readonly scope = signal<'reset' | 'lifetime'>('reset');
  protected readonly read = signal<StatementRead | null>(null);
  protected readonly loading = signal(false);
  protected readonly stmt = computed<Row>(() => (this.read()?.statement as Row) ?? {});
  private readonly transactions = computed(() => (this.stmt()['transactions'] as Row[]) ?? []);
  /** Each line with its sale's items and profit (the raw row found by its id). */
  protected readonly rows = computed(() => {
    const byId = new Map(this.transactions().map((t) => [String(t['id'] ?? ''), t]));
    return clientStatementLines(this.transactions(), this.settings.settings().clientStatementReversals === 'hide').lines.map((line) => {
      const t = byId.get(line.id) ?? {};
      return { line, items: statementItems(t), profit: saleProfit(t) };
    });
  });
  protected readonly canSeeProfit = computed(() => {
    this.auth.currentUser();
    return this.auth.can('sales.view_profit');
  });
  protected readonly showProfit = signal(false);
  private readonly expanded = signal(new Set<string>());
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

  protected isOpen(id: string): boolean {
    return this.expanded().has(id);
  }

  protected flip(id: string): void {
    this.expanded.update((open) => {
      const next = new Set(open);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }

  /** Printing or a PDF / spreadsheet of the statement, in the scope shown. */
  protected exportDialog(): void {
    void this.dialogs.open<boolean, StatementExportData>(StatementExportDialog, clientStatementExport(this.data.client.id, this.data.client.name, this.scope()));
  }

  protected searchInvoices(): void {
    void this.dialogs.open<void, InvoiceSearchData>(InvoiceSearchDialog, {
      clientId: String(this.data.client.id), clientName: this.data.client.name, changed: () => void this.load(this.scope()),
    });
  }

  protected text(v: unknown): string {
    return moneyToText(toThousandthsOr(v ?? 0, 0), this.data.decimals);
  }
}
