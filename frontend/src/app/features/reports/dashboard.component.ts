import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, computed, effect, inject, signal, untracked, viewChild } from '@angular/core';
import { RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { PrivacyMaskService } from '../../core/notices/privacy-mask.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { formatDateTime, todayIn } from '../../core/regional/date-format';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { FrameDataService } from '../../domain/dashboard/frame-data.service';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { previewRecord, voucherForPrint } from '../../printing/preview/preview-record';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { VoucherService } from '../../domain/parties/voucher.service';
import { RadarBadgeStore } from '../radar/radar-badge.store';
import { minScore } from '../radar/radar-rules';
import { RadarService, RadarSummary } from '../radar/radar.service';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { OfflineSnapshotBanner } from '../../shared/offline-read/offline-snapshot-banner';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { KitBarChart } from '../../shared/chart/bar-chart';
import { DashboardPreset, PRESET_BUTTONS, SALES_TITLES, dashboardFigures, presetRange } from './dashboard-figures';
import { DashboardService } from './dashboard.service';
import { SaleReprintService } from '../../printing/receipt/sale-reprint.service';
import { KitDateInput } from '../../shared';

type Row = Record<string, unknown>;

export const VOUCHER_PRINT_FAILED = 'تعذّر تجهيز السند — تحقّق من الاتصال';

/** The dashboard: sales, cash, debts and stock for a period, from the server or, without it, from the device. */
@Component({
  selector: 'app-dashboard',
  imports: [MoneyTextPipe, MoneyPipe, KitDateInput, OfflineGate, OfflineSnapshotBanner, RouterLink, KitBarChart],
  templateUrl: './dashboard.component.html',
  styleUrl: './dashboard.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DashboardComponent {
  private readonly service = inject(DashboardService);
  private readonly settings = inject(StoreSettingsService);
  private readonly money = inject(CurrencyConfigService);
  private readonly frame = inject(FrameDataService);
  private readonly receipts = inject(ReceiptPrinter);
  private readonly documents = inject(DocumentPrinter);
  private readonly vouchers = inject(VoucherService);
  private readonly radarService = inject(RadarService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  protected readonly reprint = inject(SaleReprintService);
  protected readonly timelines = inject(InvoiceTimelineService);
  protected readonly radarShown = inject(RadarBadgeStore).visible;
  protected readonly radar = signal<RadarSummary | null>(null);
  /** The amounts are hidden with the header's daily figures: one switch for both. */
  protected readonly masked = this.frame.statsMasked;
  private readonly report = viewChild<ElementRef<HTMLElement>>('report');
  private voucherBusy = false;

  protected readonly presets = PRESET_BUTTONS;
  protected readonly preset = signal<DashboardPreset>('today');
  protected readonly start = signal<string | null>(null);
  protected readonly end = signal<string | null>(null);
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  protected readonly refreshedAt = signal<number>(Date.now());
  private ticket = 0;

  protected readonly figures = computed(() => dashboardFigures(this.screen.data() ?? {}));
  protected readonly salesTitle = computed(() => SALES_TITLES[this.preset()]);
  /** The period of the figures shown, "start..end" (an open end empty), so a reader can tell the new answer arrived. */
  protected readonly shownPeriod = computed(() => {
    const p = this.screen.data()?.['period'] as Row | undefined;
    return p ? `${p['start_date'] ?? ''}..${p['end_date'] ?? ''}` : null;
  });
  protected readonly refreshedText = computed(() => formatDateTime(this.screen.fromCache() && this.screen.savedAt() ? this.screen.savedAt() : this.refreshedAt(), this.settings.regionalSettings()));

  constructor() {
    this.choose('today');
    const mask = inject(PrivacyMaskService);
    mask.registerPageMask({ on: () => this.masked(), reveal: () => this.frame.setStatsMasked(false) });
    inject(DestroyRef).onDestroy(() => mask.registerPageMask(null));
    // The radar's open alerts, read once, online, as soon as the shop's settings say the radar is on.
    const radarWatch = effect(() => {
      if (!this.radarShown() || !this.reach.isOnline()) return;
      radarWatch.destroy();
      void untracked(() => this.loadRadar());
    });
  }

  private async loadRadar(): Promise<void> {
    try {
      const summary = await this.radarService.summary({ min_score: minScore(50) });
      if (summary.enabled !== false || summary.is_support_view) this.radar.set(summary);
    } catch (e) {
      console.warn('radar summary', e);
    }
  }

  protected toggleMask(): void {
    this.frame.setStatsMasked(!this.masked());
  }

  protected async printReport(): Promise<void> {
    const el = this.report()?.nativeElement;
    if (el) await this.receipts.printElement(el, 'dashboard_report', 'تقرير المدير التنفيذي');
  }

  protected printable(r: Row): boolean {
    if (r['type'] === 'sale') return this.reprint.canReprint();
    return r['type'] === 'client_payment' || r['type'] === 'supplier_payment';
  }

  /** A recent operation printed again: a sale by its id, a voucher loaded and printed as its voucher. */
  protected async printOperation(r: Row): Promise<void> {
    const id = String(r['id'] ?? '');
    if (r['type'] === 'sale') return void (await this.reprint.reprintSale(id));
    const kind = r['type'] === 'client_payment' ? 'client_payment' : r['type'] === 'supplier_payment' ? 'supplier_payment' : null;
    if (!kind || this.voucherBusy) return;
    this.voucherBusy = true;
    try {
      const voucher = kind === 'client_payment' ? await this.vouchers.getPayment(id) : await this.vouchers.getSupplierPayment(id);
      await this.documents.printVoucher(voucherForPrint(kind, previewRecord(kind, voucher)));
    } catch (e) {
      console.warn(VOUCHER_PRINT_FAILED, e);
      this.notices.error(VOUCHER_PRINT_FAILED);
    } finally {
      this.voucherBusy = false;
    }
  }

  protected timelineOf(r: Row): 'sale' | 'purchase' | null {
    const type = r['type'] === 'sale' || r['type'] === 'purchase' ? r['type'] : null;
    return type && this.timelines.canOpen(type) ? type : null;
  }

  protected openTimeline(type: 'sale' | 'purchase', r: Row): void {
    this.timelines.open(type, r['id']);
  }

  private today(): string {
    return todayIn(this.settings.regionalSettings().timezone);
  }

  protected choose(preset: DashboardPreset): void {
    this.preset.set(preset);
    const r = presetRange(preset, this.today());
    this.start.set(r.start);
    this.end.set(r.end);
    void this.load();
  }

  protected setDate(which: 'start' | 'end', value: string): void {
    (which === 'start' ? this.start : this.end).set(value || null);
    this.preset.set('custom');
    void this.load();
  }

  async load(): Promise<void> {
    const ticket = ++this.ticket;
    try {
      const read = await this.service.summaryWithSnapshot(this.start(), this.end());
      if (ticket !== this.ticket) return;
      this.screen.show(read);
      this.refreshedAt.set(Date.now());
    } catch (e) {
      if (ticket === this.ticket && !this.screen.failed(e)) console.warn('تعذّر تحميل لوحة التحكم', e);
    }
  }

  protected readonly fmtNumber = (v: number): string => this.money.format(v);
}
