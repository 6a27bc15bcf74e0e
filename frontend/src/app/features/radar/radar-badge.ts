import { ChangeDetectionStrategy, Component, DestroyRef, effect, inject } from '@angular/core';
import { RouterLink } from '@angular/router';
import { ReachabilityService } from '../../core/session/reachability.service';
import { BADGE_REFRESH_MS, RadarBadgeStore } from './radar-badge.store';

/** The radar's count of critical open alerts in the frame, refreshed once a minute. */
@Component({
  selector: 'app-radar-badge',
  imports: [RouterLink],
  template: `
    @if (store.visible() && store.criticalOpenCount() > 0) {
      <a class="rb" routerLink="/radar" data-testid="radar-badge" title="تنبيهات الرادار العاجلة">رادار <span class="rb__n">{{ store.criticalOpenCount() }}</span></a>
    }
  `,
  styles: `
    .rb { display: inline-flex; align-items: center; gap: 6px; padding: 2px 10px; border-radius: 999px; background: var(--k-danger-soft); color: var(--k-danger); font-weight: 700; font-size: 12px; text-decoration: none; }
    .rb__n { min-width: 18px; text-align: center; border-radius: 999px; background: var(--k-danger); color: #fff; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RadarBadge {
  protected readonly store = inject(RadarBadgeStore);

  constructor() {
    const reach = inject(ReachabilityService);
    effect(() => {
      if (this.store.visible() && reach.isOnline()) void this.store.refresh();
    });
    const timer = setInterval(() => { if (reach.isOnline()) void this.store.refresh(); }, BADGE_REFRESH_MS);
    inject(DestroyRef).onDestroy(() => clearInterval(timer));
  }
}
