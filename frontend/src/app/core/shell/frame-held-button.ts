import { ChangeDetectionStrategy, Component, InjectionToken, Injector, Signal, computed, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { AuthService } from '../session/auth.service';
import { StoreSettingsService } from '../settings/store-settings.service';
import { Icon } from './icon';

export const HELD_BUTTON_TITLE = 'الفواتير المعلّقة والمؤقتة — من كل الأجهزة (F3)';

/** Where the frame reads the held invoices' count from; the till's code loads on first use. */
export const HELD_COUNT_SOURCE = new InjectionToken<(injector: Injector) => Promise<Signal<number>>>('HELD_COUNT_SOURCE', {
  providedIn: 'root',
  factory: () => (injector) => import('../../pos/held/held-count').then((m) => m.heldInvoiceCount(injector)),
});

/** The button shows while the user may open the till and some held invoice exists on any device. */
export function heldButtonShown(tillAllowed: boolean, count: number): boolean {
  return tillAllowed && count > 0;
}

/** The frame header's held-invoices button: opens the till with its held panel. */
@Component({
  selector: 'app-frame-held-button',
  imports: [Icon],
  template: `
    @if (shown()) {
      <button type="button" class="hbtn" data-testid="header-held" [title]="title" [attr.aria-label]="title" (click)="open()">
        <app-icon name="pause" [size]="18" /><span class="hide-narrow">المعلّقة</span>
        <span class="held-count" data-testid="header-held-count">{{ count() }}</span>
      </button>
    }
  `,
  styles: `
    :host { display: contents; }
    .hbtn { display: inline-flex; align-items: center; gap: 6px; min-height: 36px; padding: 0 10px; border-radius: 10px; border: 1px solid var(--k-line);
      background: var(--k-surface); color: var(--k-ink); cursor: pointer; font-size: 13px; font-weight: 700; }
    .held-count { min-width: 20px; padding: 0 6px; border-radius: 999px; background: var(--k-warning-soft); color: var(--k-warning); font-size: 12px; text-align: center; }
    @media (max-width: 1200px) { .hide-narrow { display: none; } }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FrameHeldButton {
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly router = inject(Router);
  protected readonly title = HELD_BUTTON_TITLE;
  private readonly source = signal<Signal<number> | null>(null);

  private readonly tillAllowed = computed(() => this.auth.can('sales.create') && this.settings.switches().pos);
  protected readonly count = computed(() => this.source()?.() ?? 0);
  protected readonly shown = computed(() => heldButtonShown(this.tillAllowed(), this.count()));

  constructor() {
    const load = inject(HELD_COUNT_SOURCE);
    const injector = inject(Injector);
    let loading = false;
    // Read only for a user who may open the till, and once.
    effect(() => {
      if (!this.tillAllowed() || loading) return;
      loading = true;
      untracked(() => load(injector).then((count) => this.source.set(count), (error) => {
        loading = false;
        console.warn('تعذّر عدّ الفواتير المعلّقة', error);
      }));
    });
  }

  protected open(): void {
    void this.router.navigate(['/'], { queryParams: { held: 'open' } });
  }
}
