import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject } from '@angular/core';
import { RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { HeartbeatService } from '../../core/shell/heartbeat.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { HIGHLIGHT_KEY, highlightToShow } from '../updates/update-badge';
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
  private readonly notices = inject(NoticeService);
  private readonly store = inject(LOCAL_STORE);
  private readonly reach = inject(ReachabilityService);
  protected readonly count = computed(() => notificationCount(this.inbox.items(), this.heartbeat.updateNotice() !== null));
  private highlightChecked = false;

  constructor() {
    effect(() => {
      if (this.reach.isOnline()) void this.refresh(false);
    });
    const timer = setInterval(() => { if (this.reach.isOnline()) void this.refresh(true); }, REFRESH_MS);
    inject(DestroyRef).onDestroy(() => clearInterval(timer));
  }

  private async refresh(force: boolean): Promise<void> {
    const [summary] = await Promise.all([this.updates.summary().catch(() => null), this.inbox.inbox(force).catch(() => null)]);
    if (!summary || this.highlightChecked) return;
    this.highlightChecked = true;
    const highlight = highlightToShow(summary, this.store.get(HIGHLIGHT_KEY));
    if (!highlight) return;
    this.store.set(HIGHLIGHT_KEY, highlight.id);
    this.notices.info(highlight.title, highlight.body || null);
  }
}
