import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, afterRenderEffect, computed, inject, signal } from '@angular/core';
import { fromNumber, moneyToText } from '../../core/money';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CustomerDisplayService } from './customer-display.service';
import { DEFAULT_STORE_NAME } from './display-state';

const SHOWN = 0.001;

/** The page the customer sees: the welcome, the cart as it grows, and the paid sale. */
@Component({
  selector: 'app-customer-display',
  templateUrl: './customer-display.component.html',
  styleUrl: './customer-display.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CustomerDisplayComponent {
  protected readonly display = inject(CustomerDisplayService);
  private readonly settings = inject(StoreSettingsService);
  private readonly regional = inject(CurrencyConfigService);
  private readonly host = inject(ElementRef<HTMLElement>);
  protected readonly state = this.display.state;
  protected readonly now = signal(Date.now());
  protected readonly storeName = computed(() => {
    const n = this.state().storeName;
    return n && n !== DEFAULT_STORE_NAME ? n : String(this.settings.settings().name ?? '') || DEFAULT_STORE_NAME;
  });
  protected readonly logo = computed(() => this.state().storeLogoUrl || String(this.settings.settings().logo ?? ''));
  protected readonly pieces = computed(() => Math.round(this.state().items.reduce((s, i) => s + i.quantity, 0) * 1000) / 1000);
  protected readonly lastItem = computed(() => this.state().items.find((i) => i.isActive) ?? this.state().items.at(-1) ?? null);
  protected readonly clock = computed(() => this.regional.formatTime(this.now()));

  constructor() {
    this.display.connectDisplayClient();
    const tick = setInterval(() => this.now.set(Date.now()), 15_000);
    inject(DestroyRef).onDestroy(() => {
      clearInterval(tick);
      this.display.disconnectDisplayClient();
    });
    // The active row stays in view as the cart grows.
    afterRenderEffect(() => {
      this.state();
      (this.host.nativeElement as HTMLElement).querySelector('.cd__row--active')?.scrollIntoView({ block: 'nearest' });
    });
  }

  protected money(value: number): string {
    return moneyToText(fromNumber(value), this.state().decimals);
  }

  protected quantity(value: number): string {
    return String(Math.round(value * 1000) / 1000);
  }

  protected shows(value: number): boolean {
    return Math.abs(value) > SHOWN;
  }

  protected fullScreen(): void {
    void document.documentElement.requestFullscreen?.().catch(() => undefined);
  }
}
