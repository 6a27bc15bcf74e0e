import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { formatDateTime, todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { OfflineSnapshotBanner } from '../../shared/offline-read/offline-snapshot-banner';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { DashboardPreset, PRESET_BUTTONS, SALES_TITLES, dashboardFigures, presetRange } from './dashboard-figures';
import { DashboardService } from './dashboard.service';
import { BarChart } from './bar-chart';

type Row = Record<string, unknown>;

/** The dashboard: sales, cash, debts and stock for a period, from the server or, without it, from the device. */
@Component({
  selector: 'app-dashboard',
  imports: [BarChart, OfflineGate, OfflineSnapshotBanner, RouterLink],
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
  protected readonly screen = new FallbackScreen<Row>(() => this.load());
  protected readonly refreshedAt = signal<number>(Date.now());
  private ticket = 0;

  protected readonly figures = computed(() => dashboardFigures(this.screen.data() ?? {}));
  protected readonly salesTitle = computed(() => SALES_TITLES[this.preset()]);
  protected readonly refreshedText = computed(() => formatDateTime(this.screen.fromCache() && this.screen.savedAt() ? this.screen.savedAt() : this.refreshedAt(), this.settings.regionalSettings()));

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
      this.screen.show(read);
      this.refreshedAt.set(Date.now());
    } catch (e) {
      if (ticket === this.ticket && !this.screen.failed(e)) console.warn('تعذّر تحميل لوحة التحكم', e);
    }
  }

  protected fmt(thousandths: number): string {
    return this.money.format(thousandths / 1000);
  }

  protected fmtText(v: unknown): string {
    return this.money.format(v);
  }
}
