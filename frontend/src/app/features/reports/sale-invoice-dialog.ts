import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { TillSalePrinting } from '../../printing/receipt/till-sale-printing';
import { KitDialogFrame } from '../../shared';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { DETAIL_TEXTS, detailLines } from './operation-detail-rules';
import { printableDocument } from '../../printing/receipt/sale-reprint.service';

type Row = Record<string, unknown>;

const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** One sale of the sales report, opened: its lines and totals, printed, shared, edited or followed on its timeline. */
@Component({
  selector: 'app-sale-invoice-dialog',
  imports: [MoneyPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'فاتورة ' + (serial || '—')" testId="ds-invoice" size="wide">
      <p>
        {{ sale['client_name'] || 'زبون نقدي' }} · {{ date }}
        @if (sale['is_cancelled']) { <span class="k-badge k-badge--danger" data-testid="ds-invoice-cancelled">ملغاة</span> }
        @if (pending) { <span class="k-badge" data-testid="ds-invoice-pending">بانتظار المزامنة</span> }
      </p>
      <table class="si__lines">
        <thead><tr><th>الصنف</th><th>الكمية</th><th>الوحدة</th><th>الإجمالي</th></tr></thead>
        <tbody>
          @for (l of lines; track $index) {
            <tr data-testid="ds-invoice-line"><td>{{ l.name }}</td><td>{{ l.quantity }}</td><td>{{ l.unit || '—' }}</td><td>{{ l.total | money }}</td></tr>
          }
        </tbody>
      </table>
      @if (sale['discount'] && (sale['discount'] | money) !== (0 | money)) { <p>الخصم: {{ sale['discount'] | money }}</p> }
      <p class="si__total">الإجمالي: <b data-testid="ds-invoice-total">{{ (sale['amount'] ?? sale['final_total']) | money }}</b></p>
      <div kitDialogActions class="si__actions">
        @if (canPrint) {
          <button type="button" class="btn" data-testid="ds-invoice-print" [disabled]="busy()" (click)="print()">طباعة</button>
          <button type="button" class="btn" data-testid="ds-invoice-whatsapp" [disabled]="busy()" (click)="whatsapp()">واتساب</button>
        }
        @if (canEdit()) { <button type="button" class="btn" data-testid="ds-invoice-edit" (click)="edit()">تعديل</button> }
        @if (timelines.canOpen('sale')) { <button type="button" class="btn" data-testid="ds-invoice-timeline" (click)="timeline()">السجل الزمني</button> }
        @if (canShare()) { <button type="button" class="btn" data-testid="ds-invoice-chat" (click)="share()">مشاركة في المحادثة</button> }
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .si__lines { width: 100%; border-collapse: collapse; font-size: 13px; }
    .si__lines th, .si__lines td { text-align: start; padding: 4px 8px; border-bottom: 1px solid var(--k-line); }
    .si__total { font-size: 16px; }
    .si__actions { display: flex; gap: 8px; flex-wrap: wrap; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SaleInvoiceDialog {
  protected readonly sale = inject<Row>(DIALOG_DATA);
  private readonly ref = inject(DialogRef);
  private readonly router = inject(Router);
  private readonly auth = inject(AuthService);
  private readonly receipts = inject(TillSalePrinting);
  private readonly printer = inject(DocumentPrinter);
  private readonly notices = inject(NoticeService);
  private readonly chat = inject(ChatLauncherService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly timelines = inject(InvoiceTimelineService);

  protected readonly doc = printableDocument(this.sale);
  protected readonly serial = text(this.doc['serial']);
  protected readonly id = text(this.sale['id']);
  protected readonly pending = this.doc['pendingSync'] === true;
  /** The sale's time on the shop's clock and in its formats, not the stored UTC text. */
  protected readonly date = formatDateTime(this.sale['sale_date'] ?? this.sale['created_at'], this.settings.regionalSettings());
  protected readonly lines = detailLines(this.sale);
  protected readonly canPrint = this.auth.can('sales.print_last');
  protected readonly busy = signal(false);
  protected readonly canEdit = computed(() => this.auth.can('sales.edit') && this.sale['is_cancelled'] !== true && !this.pending);
  protected readonly canShare = computed(() => this.chat.canAccessInternalChat() && !this.pending);

  private async once(action: () => Promise<void>): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await action();
    } finally {
      this.busy.set(false);
    }
  }

  protected print(): Promise<void> {
    return this.once(async () => { await this.receipts.reprint(this.doc, [], text(this.sale['client_name']) || null); });
  }

  protected whatsapp(): Promise<void> {
    return this.once(async () => {
      try {
        const items = Array.isArray(this.sale['items']) ? (this.sale['items'] as Row[]) : [];
        if ((await this.printer.shareSaleReceipt(this.doc, items, text(this.sale['client_name']) || null, null)) === 'whatsapp') this.notices.success(DETAIL_TEXTS.saleShared);
      } catch {
        this.notices.error(DETAIL_TEXTS.saleShareFailed);
      }
    });
  }

  protected edit(): void {
    this.ref.close();
    void this.router.navigate(['/sales', this.id, 'edit']);
  }

  protected timeline(): void {
    this.ref.close();
    this.timelines.openSale(this.id, this.sale);
  }

  protected share(): void {
    this.ref.close();
    void this.chat.openShareModal({ entityType: 'sale', entityId: this.id, title: 'فاتورة ' + this.serial, subtitle: text(this.sale['client_name']) || undefined, reference: this.serial });
  }
}
