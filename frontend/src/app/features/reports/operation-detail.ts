import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { TillSalePrinting } from '../../printing/receipt/till-sale-printing';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { DETAIL_TEXTS, detailLines, detailSource, originalSaleOf, readsDeviceFirst, saleProfit, shareOf, timelineOf } from './operation-detail-rules';
import { OperationRow } from '../../domain/reports/operations-list';
import { OperationsLogService } from '../../domain/reports/operations-log.service';
import { printableDocument, SaleReprintService } from '../../printing/receipt/sale-reprint.service';

type Row = Record<string, unknown>;

/** The open row of the operations log: the whole document, its lines, and what can be done with it. */
@Component({
  selector: 'app-operation-detail',
  imports: [MoneyTextPipe, MoneyPipe],
  template: `
    @if (loading()) { <p class="muted" data-testid="ops-detail-loading">جارٍ تحميل التفاصيل…</p> }
    @if (failed()) { <p class="k-alert k-alert--error">{{ failed() }}</p> }
    @if (lines().length) {
      <table class="od__lines" data-testid="ops-detail-lines">
        <thead><tr><th>الصنف</th><th>الكمية</th><th>الوحدة</th><th>الإجمالي</th></tr></thead>
        <tbody>
          @for (l of lines(); track $index) {
            <tr data-testid="ops-detail-line"><td>{{ l.name }}</td><td>{{ l.quantity }}</td><td>{{ l.unit || '—' }}</td><td>{{ l.total | money }}</td></tr>
          }
        </tbody>
      </table>
    }
    @if (doc()?.['client_balance'] !== undefined && doc()?.['client_balance'] !== null) {
      <p class="muted" data-testid="ops-detail-balance">رصيد الزبون الآن: {{ doc()!['client_balance'] | money }}</p>
    }
    @if (showProfit()) {
      <p data-testid="ops-detail-profit">
        @if (profit(); as p) { ربح الفاتورة: <b>{{ p.profit | moneyText: 3 | money }}</b>@if (p.uncosted) { <span class="muted"> · بلا سعر شراء {{ p.uncosted }}</span> } }
        @else { {{ texts.noCost }} }
      </p>
    }
    <div class="ops__actions">
      @if (row().type === 'sale' && canProfit()) {
        <button type="button" class="btn" data-testid="ops-detail-profit-toggle" [attr.aria-pressed]="showProfit()" (click)="showProfit.set(!showProfit())">{{ showProfit() ? 'إخفاء الربح' : 'عرض الربح' }}</button>
      }
      @if (row().type === 'sale' && reprint.canReprint()) {
        <button type="button" class="btn" data-testid="ops-detail-print" [disabled]="busy()" (click)="printSale()">طباعة</button>
        <button type="button" class="btn" data-testid="ops-detail-whatsapp" [disabled]="busy()" (click)="shareSale()">مشاركة واتساب</button>
      }
      @if (row().type === 'sale_return' && reprint.canPrintReturn()) {
        <button type="button" class="btn" data-testid="ops-detail-print" [disabled]="busy()" (click)="printReturn(false)">طباعة</button>
        <button type="button" class="btn" data-testid="ops-detail-whatsapp" [disabled]="busy()" (click)="printReturn(true)">مشاركة واتساب</button>
      }
      @if (row().serial) { <button type="button" class="btn" data-testid="ops-detail-copy" (click)="copySerial()">نسخ الرقم</button> }
      @if (timeline(); as t) {
        @if (timelines.canOpen(t.type)) { <button type="button" class="btn" data-testid="ops-detail-timeline" (click)="openTimeline()">السجل الزمني للفاتورة</button> }
      }
      @if (share(); as s) {
        @if (chat.canAccessInternalChat()) { <button type="button" class="btn" data-testid="ops-detail-chat" (click)="chat.openShareModal(s.card)">{{ s.label }}</button> }
      }
      @if (row().type === 'sale' && !row().is_cancelled && !row().reversedOperationId && can('sales.return')) {
        <button type="button" class="btn" data-testid="ops-detail-return" (click)="returnFrom()">مرتجع من الفاتورة</button>
      }
      @if (row().type === 'sale_return' && original()) {
        <button type="button" class="btn" data-testid="ops-detail-original" (click)="openOriginal()">فتح الفاتورة الأصلية</button>
      }
    </div>
  `,
  styles: `
    .od__lines { width: 100%; border-collapse: collapse; margin: 6px 0 10px; font-size: 13px; }
    .od__lines th, .od__lines td { text-align: start; padding: 4px 8px; border-bottom: 1px solid var(--k-line); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OperationDetail {
  readonly row = input.required<OperationRow>();
  /** The sale a return came from, by its number: the log searches for it and opens it. */
  readonly original$ = output<string>({ alias: 'openOriginal' });

  protected readonly reprint = inject(SaleReprintService);
  protected readonly chat = inject(ChatLauncherService);
  protected readonly timelines = inject(InvoiceTimelineService);
  private readonly log = inject(OperationsLogService);
  private readonly purchases = inject(PurchaseService);
  private readonly receipts = inject(TillSalePrinting);
  private readonly printer = inject(DocumentPrinter);
  private readonly notices = inject(NoticeService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);

  protected readonly texts = DETAIL_TEXTS;
  protected readonly doc = signal<Row | null>(null);
  protected readonly loading = signal(false);
  protected readonly failed = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly showProfit = signal(false);

  protected readonly lines = computed(() => detailLines(this.doc()));
  protected readonly profit = computed(() => saleProfit(this.doc()));
  protected readonly share = computed(() => shareOf(this.row()));
  protected readonly timeline = computed(() => timelineOf(this.row()));
  protected readonly original = computed(() => originalSaleOf(this.doc()));
  protected readonly canProfit = computed(() => !this.row().reversedOperationId && this.auth.can('sales.view_profit'));

  constructor() {
    effect(() => {
      const row = this.row();
      untracked(() => void this.load(row));
    });
  }

  protected can(permission: string): boolean {
    return this.auth.can(permission);
  }

  private async load(row: OperationRow): Promise<void> {
    const source = detailSource(row);
    this.doc.set(null);
    this.failed.set(null);
    if (!source) return;
    this.loading.set(true);
    try {
      const doc = await this.read(source, row);
      if (this.row() === row) this.doc.set(doc);
    } catch (e) {
      console.warn(DETAIL_TEXTS.loadFailed, e);
      if (this.row() === row) this.failed.set(DETAIL_TEXTS.loadFailed);
    } finally {
      if (this.row() === row) this.loading.set(false);
    }
  }

  private async read(source: 'sale' | 'sale_return' | 'purchase_return', row: OperationRow): Promise<Row | null> {
    if (source === 'purchase_return') return this.purchases.getPurchaseReturn(String(row.id));
    const local = () => (source === 'sale' ? this.log.findLocalSale(row.id, row.client_uuid) : this.log.findLocalSaleReturn(row.id));
    if (readsDeviceFirst(row, this.reach.isOnline())) return local();
    try {
      return await (source === 'sale' ? this.reprint.loadSale(row.id) : this.reprint.loadSaleReturn(row.id));
    } catch (e) {
      if (isNetworkFailure(e)) return local();
      throw e;
    }
  }

  private async withDoc(action: (doc: Row) => Promise<void>): Promise<void> {
    if (this.busy()) return;
    const doc = this.doc();
    if (!doc) return void this.notices.error(DETAIL_TEXTS.loadFailed);
    this.busy.set(true);
    try {
      await action(printableDocument(doc));
    } finally {
      this.busy.set(false);
    }
  }

  protected printSale(): Promise<void> {
    return this.withDoc(async (sale) => {
      await this.receipts.reprint(sale, [], this.row().counterparty || null);
    });
  }

  protected shareSale(): Promise<void> {
    return this.withDoc(async (sale) => {
      try {
        const items = Array.isArray(sale['items']) ? (sale['items'] as Row[]) : [];
        if ((await this.printer.shareSaleReceipt(sale, items, this.row().counterparty || null, null)) === 'whatsapp') this.notices.success(DETAIL_TEXTS.saleShared);
      } catch {
        this.notices.error(DETAIL_TEXTS.saleShareFailed);
      }
    });
  }

  protected printReturn(share: boolean): Promise<void> {
    return this.withDoc(async (ret) => {
      try {
        const done = await this.printer.printSaleReturn(ret, share ? { share: true } : {});
        if (done && share && typeof navigator.share !== 'function') this.notices.success(DETAIL_TEXTS.returnShared);
      } catch {
        this.notices.error(share ? DETAIL_TEXTS.returnShareFailed : DETAIL_TEXTS.printReturnFailed);
      }
    });
  }

  protected async copySerial(): Promise<void> {
    try {
      await navigator.clipboard.writeText(this.row().serial ?? '');
      this.notices.success(DETAIL_TEXTS.copied);
    } catch {
      this.notices.error(DETAIL_TEXTS.copyFailed);
    }
  }

  protected openTimeline(): void {
    const t = this.timeline();
    if (t) this.timelines.open(t.type, t.id, this.row().reversedOperationId ? null : this.doc());
  }

  protected returnFrom(): void {
    void this.router.navigate(['/sales/returns/new'], { queryParams: { sale: this.row().id, returnTo: '/operations' } });
  }

  protected async openOriginal(): Promise<void> {
    const o = this.original();
    if (!o) return;
    let serial = o.serial;
    if (serial === o.id && o.id) {
      const sale = await this.reprint.loadSale(o.id).catch(() => null);
      serial = printableDocument(sale ?? {})['serial'] as string || o.id;
    }
    this.original$.emit(serial);
  }
}
