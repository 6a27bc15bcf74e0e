import { Injectable, InjectionToken, Injector, Signal, computed, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { AuthService } from '../core/session/auth.service';
import { StoreSettingsService } from '../core/settings/store-settings.service';

export const HELD_BUTTON_TITLE = 'الفواتير المعلّقة والمؤقتة — من كل الأجهزة (F3)';

/** Where the frame reads the held invoices' count from; the till's code loads on first use. */
export const HELD_COUNT_SOURCE = new InjectionToken<(injector: Injector) => Promise<Signal<number>>>('HELD_COUNT_SOURCE', {
  providedIn: 'root',
  factory: () => (injector) => import('../pos/held/held-count').then((m) => m.heldInvoiceCount(injector)),
});

/** The button shows while the user may open the till and some held invoice exists on any device. */
export function heldButtonShown(tillAllowed: boolean, count: number): boolean {
  return tillAllowed && count > 0;
}

/**
 * The frame header's held-invoices button: the count of every device's held
 * invoices, read only for a user who may open the till, and the way to them.
 */
@Injectable({ providedIn: 'root' })
export class FrameHeldCount {
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly router = inject(Router);
  private readonly source = signal<Signal<number> | null>(null);

  private readonly tillAllowed = computed(() => this.auth.can('sales.create') && this.settings.switches().pos);
  readonly count = computed(() => this.source()?.() ?? 0);
  readonly shown = computed(() => heldButtonShown(this.tillAllowed(), this.count()));

  constructor() {
    const load = inject(HELD_COUNT_SOURCE);
    const injector = inject(Injector);
    let loading = false;
    effect(() => {
      if (!this.tillAllowed() || loading) return;
      loading = true;
      untracked(() => load(injector).then((count) => this.source.set(count), (error) => {
        loading = false;
        console.warn('تعذّر عدّ الفواتير المعلّقة', error);
      }));
    });
  }

  /** The till with its held panel. */
  open(): void {
    void this.router.navigate(['/'], { queryParams: { held: 'open' } });
  }
}
