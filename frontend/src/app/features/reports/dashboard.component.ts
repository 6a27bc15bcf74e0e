import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { formatDateTime, todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { OfflineSnapshotBanner } from '../../shared/offline-read/offline-snapshot-banner';
import { showsOfflineGate } from '../../shared/offline-read/read-with-fallback';
import { ReloadWhenBack } from '../../shared/offline-read/reload-when-back';
import { DashboardPreset, PRESET_BUTTONS, SALES_TITLES, dashboardFigures, presetRange } from './dashboard-figures';
import { DashboardService } from './dashboard.service';

type Row = Record<string, unknown>;

/** The dashboard: sales, cash, debts and stock for a period, from the server or, without it, from the device. */
@Component({
  selector: 'app-dashboard',
  imports: [OfflineGate, OfflineSnapshotBanner, RouterLink],
  templateUrl: './dashboard.component.html',
  styleUrl: './dashboard.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DashboardComponent {
  private readonly service = inject(DashboardService);
  private readonly settings = inject(StoreSettingsService);
  private readonly money = inject(CurrencyConfigService);

  protected readonly presets = PRESET_BUTTONS;
  protected readonly preset = signal<DashboardPreset>('today');
  protected readonly start = signal<string | null>(null);
  protected readonly end = signal<string | null>(null);
  protected readonly data = signal<Row | null>(null);
  protected readonly fromCache = signal(false);
  protected readonly savedAt = signal<string | null>(null);
  protected readonly gate = signal(false);
  protected readonly retrying = signal(false);
  protected readonly refreshedAt = signal<number>(Date.now());
  private ticket = 0;
  private readonly back = new ReloadWhenBack(() => this.load());

  protected readonly figures = computed(() => dashboardFigures(this.data() ?? {}));
  protected readonly salesTitle = computed(() => SALES_TITLES[this.preset()]);
  protected readonly refreshedText = computed(() => formatDateTime(this.fromCache() && this.savedAt() ? this.savedAt() : this.refreshedAt(), this.settings.regionalSettings()));

  constructor() {
    this.choose('today');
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
      this.data.set(read.data);
      this.fromCache.set(read.fromCache);
      this.savedAt.set(read.savedAt);
      this.refreshedAt.set(Date.now());
      this.gate.set(false);
      this.back.note(read.fromCache);
    } catch (e) {
      if (ticket !== this.ticket) return;
      if (showsOfflineGate(e)) {
        this.gate.set(true);
        this.back.note(true);
      } else console.warn('تعذّر تحميل لوحة التحكم', e);
    }
  }

  protected async retry(): Promise<void> {
    this.retrying.set(true);
    try {
      await this.back.retry();
    } finally {
      this.retrying.set(false);
    }
  }

  protected fmt(thousandths: number): string {
    return this.money.format(thousandths / 1000);
  }

  protected fmtText(v: unknown): string {
    return this.money.format(v);
  }

  protected bar(v: number): number {
    return Math.round((v / this.figures().chart.scale) * 100);
  }
}
