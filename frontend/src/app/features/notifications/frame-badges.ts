import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject } from '@angular/core';
import { RouterLink } from '@angular/router';
import { ReachabilityService } from '../../core/session/reachability.service';
import { HeartbeatService } from '../../core/session/heartbeat.service';
import { UpdatesService } from '../updates/updates.service';
import { NotificationService } from './notification.service';
import { notificationCount } from './notification-badge';

const REFRESH_MS = 120_000;

/** The frame's "what's new" and notification badges, read when the server is reachable and every two minutes. */
@Component({
  selector: 'app-frame-badges',
  imports: [RouterLink],
  template: `
    <a class="fb" routerLink="/updates" data-testid="updates-badge" [attr.data-news]="updates.hasNews()" title="ما الجديد">
      ما الجديد @if (updates.hasNews()) { <span class="fb__dot" data-testid="updates-dot" aria-label="مستجدات لم تُقرأ"></span> }
    </a>
    <a class="fb" routerLink="/notifications" data-testid="notifications-badge" title="مركز الإشعارات">
      الإشعارات @if (count() > 0) { <span class="fb__n" data-testid="notifications-count">{{ count() }}</span> }
    </a>
  `,
  styles: `
    :host { display: inline-flex; gap: 8px; align-items: center; }
    .fb { display: inline-flex; align-items: center; gap: 6px; padding: 2px 10px; border-radius: 999px; background: var(--k-surface); border: 1px solid var(--k-line);
      color: var(--k-ink); font-weight: 700; font-size: 12px; text-decoration: none; }
    .fb__dot { width: 8px; height: 8px; border-radius: 50%; background: var(--k-danger); }
    .fb__n { min-width: 18px; text-align: center; border-radius: 999px; background: var(--k-danger); color: #fff; padding: 0 4px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FrameBadges {
  protected readonly updates = inject(UpdatesService);
  private readonly inbox = inject(NotificationService);
  private readonly heartbeat = inject(HeartbeatService);
  private readonly reach = inject(ReachabilityService);
  protected readonly count = computed(() => notificationCount(this.inbox.items(), this.heartbeat.updateNotice() !== null));

  constructor() {
    effect(() => {
      if (this.reach.isOnline()) void this.refresh(false);
    });
    const timer = setInterval(() => { if (this.reach.isOnline()) void this.refresh(true); }, REFRESH_MS);
    inject(DestroyRef).onDestroy(() => clearInterval(timer));
  }

  private async refresh(force: boolean): Promise<void> {
    await Promise.all([this.updates.summary().catch(() => null), this.inbox.inbox(force).catch(() => null)]);
  }
}
