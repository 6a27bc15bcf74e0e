import { ChangeDetectionStrategy, Component, ViewEncapsulation, computed, effect, inject, signal, untracked } from '@angular/core';
import { DomSanitizer, SafeHtml } from '@angular/platform-browser';
import { CurrencyConfigService } from '../../../core/regional/currency-config.service';
import { ReachabilityService } from '../../../core/session/reachability.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { NoticeService } from '../../../core/notices/notice.service';
import { CashAuditPart } from '../../../printing/pdf/documents/cash-audit-documents';
import { ReceiptPrinter } from '../../../printing/receipt/receipt-printer';
import { AuditDatePreset, auditPresetRange } from '../shift-dates';
import { errorBody, fieldText } from '../../../core/session/http-errors';
import { isNetworkFailure } from '../../../shared/offline-read/network-failure';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { AuditDocument, auditBody } from './cash-audit-html';
import { CashAuditPayload, a4PreviewScale } from '../../../domain/shifts/cash-audit/cash-audit-layout';
import { KitDateInput } from '../../../shared';

const PRESETS: { id: AuditDatePreset; label: string }[] = [
  { id: 'today', label: 'اليوم' }, { id: 'yesterday', label: 'أمس' }, { id: 'week', label: 'هذا الأسبوع' }, { id: 'month', label: 'هذا الشهر' },
];

/** The cash audit: what a period took in and paid out in cash and through the bank, as two vouchers and an A4 page. */
@Component({
  selector: 'app-cash-audit',
  imports: [KitDateInput],
  templateUrl: './cash-audit.component.html',
  styleUrl: './cash-audit.component.css',
  // The preview is a page of our own written into the screen: its styles must reach it.
  encapsulation: ViewEncapsulation.None,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CashAuditComponent {
  private readonly shifts = inject(ShiftService);
  private readonly config = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly sanitizer = inject(DomSanitizer);
  private readonly printer = inject(ReceiptPrinter);
  private readonly notices = inject(NoticeService);
  protected readonly presets = PRESETS;

  protected readonly preset = signal<AuditDatePreset | 'custom'>('today');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly payload = signal<CashAuditPayload | null>(null);
  protected readonly loading = signal(false);
  protected readonly error = signal<string | null>(null);
  /** The server could not be reached: the screen waits for the connection and reloads by itself. */
  protected readonly offline = signal(false);
  protected readonly view = signal<AuditDocument>('voucher1');
  protected readonly paper = signal<'thermal' | 'a4'>('thermal');

  private readonly format = () => ({ decimals: this.settings.shopDecimals(), money: (v: unknown) => this.config.formatPlain(v) });
  protected readonly preview = computed<SafeHtml | null>(() => {
    const p = this.payload();
    if (!p) return null;
    const docs: AuditDocument[] = this.paper() === 'a4' ? ['a4'] : [this.view()];
    // Our own page, every value escaped: the preview shows what the printer gets.
    return this.sanitizer.bypassSecurityTrustHtml(docs.map((d) => auditBody(p, d, this.format())).join(''));
  });
  protected readonly scale = signal(1);

  constructor() {
    this.applyPreset('today');
    effect(() => {
      const online = this.reach.isOnline();
      untracked(() => {
        if (online && this.offline()) void this.load();
      });
    });
  }

  protected applyPreset(p: AuditDatePreset): void {
    const r = auditPresetRange(p, this.config.timezone(), Date.now() + (this.reach.clockOffsetMs() ?? 0));
    this.preset.set(p);
    this.from.set(r.from);
    this.to.set(r.to);
    void this.load();
  }

  protected setDate(which: 'from' | 'to', value: string): void {
    (which === 'from' ? this.from : this.to).set(value);
    this.preset.set('custom');
    void this.load();
  }

  protected async load(): Promise<void> {
    if (!this.reach.isOnline()) {
      this.offline.set(true);
      return;
    }
    this.loading.set(true);
    this.error.set(null);
    try {
      this.payload.set(await this.shifts.getCashAudit(this.from(), this.to()));
      this.offline.set(false);
    } catch (e) {
      if (isNetworkFailure(e)) this.offline.set(true);
      else this.error.set(fieldText(errorBody(e), 'detail') ?? ((e as { message?: string })?.message || 'تعذر تحميل تقرير مطابقة السيولة'));
    } finally {
      this.loading.set(false);
    }
  }

  protected setPaper(p: 'thermal' | 'a4'): void {
    this.paper.set(p);
    this.scale.set(p === 'a4' ? a4PreviewScale(1123) : 1);
  }

  /** One print at a time: the vouchers as thermal PDFs, or the A4 page. */
  protected readonly printing = signal(false);

  protected async print(what: CashAuditPart | 'a4'): Promise<void> {
    const p = this.payload();
    if (!p || this.printing()) return;
    this.printing.set(true);
    try {
      const done = what === 'a4' ? await this.printer.printCashAuditA4(p) : await this.printer.printCashAuditThermal(p, what);
      if (!done) this.notices.error('تعذّرت الطباعة');
    } catch (error) {
      this.notices.error('تعذّرت الطباعة', error instanceof Error ? error.message : null);
    } finally {
      this.printing.set(false);
    }
  }
}
