import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../../core/notices/notice.service';
import { AuthService } from '../../../core/session/auth.service';
import { DocumentPrinter } from '../../../printing/pdf/document-printer';
import { InvoiceTimelineService } from '../../../printing/timeline/invoice-timeline.service';
import { KitDialogFrame } from '../../../shared';
import { SaleService } from '../../../domain/sales/sale.service';
import { TillCheckout } from '../till-checkout.service';
import { TillSalePrinting } from '../../../printing/receipt/till-sale-printing';
import { toolRefusal } from '../till-tools';
import { LastSaleRow, TILL_RETURNS, lastSaleRows, saleShareCard } from './last-sales';
import { ChatLauncherService } from '../../../domain/chat/chat-launcher.service';
import { ShareCard } from '../../../domain/chat/chat-types';
import { CurrencyConfigService } from '../../../core/regional/currency-config.service';

/** The ten newest sales with their timeline, reprint, share and return. */
@Component({
  selector: 'app-till-last-sales',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="آخر عمليات البيع اليوم" testId="last-sales-dialog" size="wide">
      <p class="muted ls__lead">طباعة سريعة أو إرجاع أو معاينة المبيعات الحديثة</p>
      @if (rows(); as list) {
        @if (!list.length) { <p class="ls__empty" data-testid="last-sales-empty">لا توجد مبيعات مسجلة اليوم بعد</p> }
        <ul class="ls__list">
          @for (r of list; track r.id || r.number) {
            <li class="ls__row" data-testid="last-sale-row" [class.is-cancelled]="r.cancelled">
              <div class="ls__what">
                <b>{{ r.number }}</b> · {{ r.client }}@if (r.recipient) { <span class="muted"> • المستلم: {{ r.recipient }}</span> }
                <span class="tag">{{ r.credit ? 'آجل' : 'نقدي' }}</span>
                @if (r.cancelled) { <span class="tag tag--danger">ملغاة</span> }
              </div>
              <div class="ls__actions">
                @if (timeline.canOpen('sale') && r.id) { <button type="button" class="btn btn--small" data-testid="last-sale-timeline" (click)="openTimeline(r)">السجل</button> }
                <button type="button" class="btn btn--small" data-testid="last-sale-print" (click)="print(r)">طباعة</button>
                <button type="button" class="btn btn--small" data-testid="last-sale-share" (click)="share(r)">واتساب</button>
                @if (chatCard(r); as card) { <button type="button" class="btn btn--small" data-testid="last-sale-chat" (click)="shareToChat(card)">المحادثات</button> }
                @if (returns && !r.cancelled) { <button type="button" class="btn btn--small" data-testid="last-sale-return" (click)="returnSale(r)">إرجاع</button> }
              </div>
            </li>
          }
        </ul>
      } @else {
        <p class="muted" data-testid="last-sales-loading">جارٍ التحميل…</p>
      }
      <div kitDialogActions>
        @if (returns) { <button type="button" class="btn" data-testid="last-sales-free-return" (click)="freeReturn()">لم تجد الفاتورة؟ مرتجع بلا فاتورة</button> }
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .ls__lead { margin: 0 0 8px; }
    .ls__list { list-style: none; margin: 0; padding: 0; display: flex; flex-direction: column; gap: 6px; max-height: 60dvh; overflow: auto; }
    .ls__row { display: flex; justify-content: space-between; align-items: center; gap: 10px; padding: 8px 10px; border: 1px solid var(--k-line); border-radius: 10px; }
    .ls__row.is-cancelled .ls__what b { text-decoration: line-through; }
    .ls__what { display: flex; flex-wrap: wrap; gap: 6px; align-items: center; }
    .ls__actions { display: flex; gap: 4px; flex-shrink: 0; }
    .ls__empty { padding: 16px; text-align: center; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LastSalesDialog {
  protected readonly ref = inject(DialogRef);
  private readonly sales = inject(SaleService);
  private readonly checkout = inject(TillCheckout);
  private readonly printing = inject(TillSalePrinting);
  private readonly printer = inject(DocumentPrinter);
  private readonly notices = inject(NoticeService);
  private readonly auth = inject(AuthService);
  protected readonly timeline = inject(InvoiceTimelineService);
  protected readonly returns = inject(TILL_RETURNS);
  private readonly chat = inject(ChatLauncherService);
  private readonly config = inject(CurrencyConfigService);
  protected readonly rows = signal<LastSaleRow[] | null>(null);

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    const server = await this.sales.recentSales().catch(() => []);
    this.rows.set(lastSaleRows(server, this.checkout.lastSale()?.record ?? null));
  }

  private own(r: LastSaleRow) {
    const last = this.checkout.lastSale();
    return last && last.record === r.record ? last : null;
  }

  protected openTimeline(r: LastSaleRow): void {
    this.ref.close();
    this.timeline.openSale(r.id, r.record);
  }

  protected async print(r: LastSaleRow): Promise<void> {
    const refusal = toolRefusal('reprintLast', (p) => this.auth.can(p));
    if (refusal) return void this.notices.error(refusal);
    const own = this.own(r);
    if (await this.printing.reprint(r.record, own?.lines ?? [], own ? own.client : r.client)) this.notices.success(`تمت طباعة الفاتورة ${r.number}`);
  }

  protected async share(r: LastSaleRow): Promise<void> {
    const items = Array.isArray(r.record['items']) ? (r.record['items'] as Record<string, unknown>[]) : [];
    try {
      const outcome = await this.printer.shareSaleReceipt({ ...r.record, serial: r.number }, items, r.client, null);
      if (outcome === 'whatsapp') this.notices.success('نُزِّل ملف الفاتورة وفُتح واتساب لمشاركتها');
    } catch {
      this.notices.error('تعذّرت مشاركة الفاتورة');
    }
  }

  protected chatCard(r: LastSaleRow): ShareCard | null {
    return this.chat.canAccessInternalChat() ? saleShareCard(r, (v) => this.config.format(v)) : null;
  }

  protected shareToChat(card: ShareCard): void {
    void this.chat.openShareModal(card);
  }

  protected returnSale(r: LastSaleRow): void {
    this.ref.close();
    this.returns?.returnSale(r.record);
  }

  protected freeReturn(): void {
    this.ref.close();
    this.returns?.freeReturn();
  }
}
