import { Injectable, computed, inject, signal } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { RadarService } from './radar.service';
import { minScore } from './radar-score';

export const BADGE_REFRESH_MS = 60_000;

/** The shell's radar badge: critical open alerts, read at most once a minute unless forced. */
@Injectable({ providedIn: 'root' })
export class RadarBadgeStore {
  private readonly radar = inject(RadarService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly count = signal(0);
  private readAt = 0;
  private running: Promise<void> | null = null;

  readonly criticalOpenCount = this.count.asReadonly();
  readonly visible = computed(() => this.settings.radarAccessible() && this.auth.can('radar.view') && !this.auth.isActing());

  refresh(force = false): Promise<void> {
    if (!this.visible()) {
      this.count.set(0);
      return Promise.resolve();
    }
    if (this.running) return this.running;
    if (!force && Date.now() - this.readAt < BADGE_REFRESH_MS) return Promise.resolve();
    this.running = (async () => {
      try {
        const s = await this.radar.summary({ min_score: minScore(50) });
        this.readAt = Date.now();
        this.count.set(s.enabled === false && !s.is_support_view ? 0 : Math.max(0, Number(s.critical_count) || 0));
      } catch { /* the badge keeps its count */ } finally {
        this.running = null;
      }
    })();
    return this.running;
  }

  invalidate(): void {
    this.readAt = 0;
  }
}
