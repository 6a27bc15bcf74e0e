import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { TillSalePrinting } from '../receipt/till-sale-printing';
import { DocumentPreviewService } from '../preview/document-preview.service';
import { InvoiceTimelineService } from './invoice-timeline.service';
import { KitDialogFrame, KitDialogService } from '../../shared';
import { PartyStore } from '../../domain/parties/party-store';
import { invoiceCountText, itemMatches, shownItems } from '../../domain/clients/invoice-search';
import { SALE_RETURN_DIALOG, SaleReturnDialogData } from '../../domain/returns/sale-return-dialog';

type Row = Record<string, unknown>;

export interface InvoiceSearchData {
  clientId: string;
  clientName: string;
  /** Told after a return was saved from the list, so the statement is read again. */
  changed?: () => void;
}

const PAGE_SIZE = 20;
const TYPING_PAUSE_MS = 260;
export const INVOICES_FAILED = 'تعذّر جلب فواتير الزبون — تحقّق من الاتصال وأعد المحاولة.';

/** The client's invoices searched by product: which invoice sold them what, with the ways on to each invoice. */
@Component({
  selector: 'app-invoice-search-dialog',
  imports: [MoneyPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame title="بحث بصنف في فواتير الزبون" testId="invoice-search" size="wide">
      <p class="muted">{{ data.clientName }}</p>
      <input class="k-input" data-testid="invoice-search-input" placeholder="اسم الصنف أو الباركود" [value]="text()" (input)="typed($any($event.target).value)" />
      @if (error()) { <p class="p-error" role="alert" data-testid="invoice-search-error">{{ error() }}</p> }
      @if (count() !== null) { <p class="p-note" data-testid="invoice-search-count">{{ countText() }}</p> }
      <div class="is-list">
        @for (inv of invoices(); track inv['id']) {
          @let view = lines(inv);
          <article class="p-card is-invoice" data-testid="invoice-search-row">
            <header class="is-head">
              <strong dir="ltr">{{ inv['serial'] || inv['local_receipt_number'] || '—' }}</strong>
              <span class="muted">{{ date(inv['sale_date']) }}</span>
              <strong>{{ inv['amount'] | money }}</strong>
            </header>
            <ul class="is-items">
              @for (item of view.items; track $index) {
                <li [class.is-hit]="hit(item)" [attr.data-testid]="hit(item) ? 'invoice-search-hit' : null">{{ item['product_name'] }} × {{ item['quantity'] }}</li>
              }
            </ul>
            @if (view.hidden > 0) {
              <button type="button" class="btn btn--small" data-testid="invoice-search-more-items" (click)="expand(inv)">+ {{ view.hidden }} أصناف أخرى</button>
            }
            <div class="p-row">
              <button type="button" class="btn btn--small" data-testid="invoice-search-preview" (click)="preview.open('sale', inv['id'])">معاينة</button>
              @if (timeline.canOpen('sale')) { <button type="button" class="btn btn--small" data-testid="invoice-search-timeline" (click)="timeline.openSale(inv['id'], inv)">السجل</button> }
              <button type="button" class="btn btn--small" data-testid="invoice-search-print" (click)="print(inv)">طباعة</button>
              @if (can('sales.edit')) { <button type="button" class="btn btn--small" data-testid="invoice-search-edit" (click)="edit(inv)">تعديل</button> }
              @if (can('sales.return')) { <button type="button" class="btn btn--small" data-testid="invoice-search-return" (click)="returnSale(inv)">إرجاع</button> }
            </div>
          </article>
        } @empty {
          @if (!loading() && !error()) { <p class="p-note" data-testid="invoice-search-empty">لا فواتير تطابق البحث</p> }
        }
      </div>
      @if (hasMore()) { <button type="button" class="btn" data-testid="invoice-search-next" [disabled]="loading()" (click)="load(true)">المزيد</button> }
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.is-list { display: grid; gap: 8px; margin-top: 10px; max-height: 60vh; overflow: auto; }
    .is-head { display: flex; gap: 12px; align-items: baseline; } .is-head strong:last-child { margin-inline-start: auto; }
    .is-items { margin: 6px 0; padding-inline-start: 18px; } .is-hit { font-weight: 700; background: var(--k-primary-soft, #e6f4ea); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class InvoiceSearchDialog {
  protected readonly data = inject<InvoiceSearchData>(DIALOG_DATA);
  private readonly store = inject(PartyStore);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  private readonly dialogs = inject(KitDialogService);
  private readonly returnDialog = inject(SALE_RETURN_DIALOG);
  private readonly printing = inject(TillSalePrinting);
  private readonly notices = inject(NoticeService);
  protected readonly preview = inject(DocumentPreviewService);
  protected readonly timeline = inject(InvoiceTimelineService);
  protected readonly text = signal('');
  protected readonly invoices = signal<Row[]>([]);
  protected readonly count = signal<number | null>(null);
  protected readonly hasMore = signal(false);
  protected readonly loading = signal(false);
  protected readonly error = signal<string | null>(null);
  private readonly expanded = signal(new Set<unknown>());
  private page = 0;
  private ticket = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    inject(DestroyRef).onDestroy(() => this.timer && clearTimeout(this.timer));
    void this.load(false);
  }

  protected countText(): string {
    return invoiceCountText(this.count() ?? 0);
  }

  protected typed(value: string): void {
    this.text.set(value);
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.load(false), TYPING_PAUSE_MS);
  }

  /** The first page for the text, or the next one; an answer to an older request is dropped. */
  async load(next: boolean): Promise<void> {
    const ticket = ++this.ticket;
    const page = next ? this.page + 1 : 1;
    this.loading.set(true);
    this.error.set(null);
    try {
      const q = this.text().trim();
      const reply = await this.store.get<Row>('sales/returns/client-invoices/', { client: this.data.clientId, page, page_size: PAGE_SIZE, ...(q ? { q } : {}) });
      if (ticket !== this.ticket) return;
      const rows = Array.isArray(reply['results']) ? (reply['results'] as Row[]) : [];
      this.page = page;
      this.invoices.set(next ? [...this.invoices(), ...rows] : rows);
      this.count.set(Number(reply['count'] ?? rows.length));
      this.hasMore.set(Boolean(reply['next']));
    } catch {
      if (ticket === this.ticket) this.error.set(INVOICES_FAILED);
    } finally {
      if (ticket === this.ticket) this.loading.set(false);
    }
  }

  protected lines(inv: Row): { items: Row[]; hidden: number } {
    return shownItems(Array.isArray(inv['items']) ? (inv['items'] as Row[]) : [], this.text(), this.expanded().has(inv['id']));
  }

  protected hit(item: Row): boolean {
    return itemMatches(item, this.text());
  }

  protected expand(inv: Row): void {
    this.expanded.update((s) => new Set([...s, inv['id']]));
  }

  protected can(permission: string): boolean {
    this.auth.currentUser();
    return this.auth.can(permission);
  }

  protected date(v: unknown): string {
    const at = Date.parse(String(v ?? ''));
    return Number.isFinite(at) ? formatDateTime(at, this.settings.regionalSettings()) : '';
  }

  protected async print(inv: Row): Promise<void> {
    try {
      const sale = await this.store.get<Row>(`sales/${encodeURIComponent(String(inv['id']))}/`);
      await this.printing.reprint(sale, [], this.data.clientName);
    } catch {
      this.notices.error('تعذّر جلب الفاتورة للطباعة');
    }
  }

  protected edit(inv: Row): void {
    this.dialogs.closeAll();
    void this.router.navigate(['/sales', inv['id'], 'edit']);
  }

  /** The till's return dialog for this invoice; a saved return reads the list and the statement again. */
  protected async returnSale(inv: Row): Promise<void> {
    const sale: Row = {
      id: inv['id'], serial: inv['serial'] ?? inv['local_receipt_number'] ?? null, client: this.data.clientId,
      amount: Number(inv['amount'] ?? 0), discount: Number(inv['discount'] ?? 0), rounding: Number(inv['rounding'] ?? 0),
      payment_type: inv['payment_type'], sale_date: inv['sale_date'], note: inv['note'] ?? '',
    };
    const saved = await this.dialogs.open<unknown, SaleReturnDialogData>(await this.returnDialog(), { sale });
    if (!saved) return;
    await this.load(false);
    this.data.changed?.();
  }
}
