import { ChangeDetectionStrategy, Component, computed, effect, inject, untracked } from '@angular/core';
import { RouterLink } from '@angular/router';
import { NoticeService } from '../../../core/notices/notice.service';
import { AuthService } from '../../../core/session/auth.service';
import { PendingSyncService } from '../../queue/pending-sync.service';
import { OfflineSyncService } from '../drain/offline-sync.service';

export const FAILED_JOB_NOTICE_MS = 9_000;

/**
 * The frame's word on the outbox: a bar while jobs wait for a sign-in, and
 * a notice when a job fails for good.
 */
@Component({
  selector: 'app-sync-attention-bar',
  imports: [RouterLink],
  template: `
    @if (shown()) {
      <div class="banner banner--warning" role="alert" data-testid="sync-attention-bar">
        <span>توقّف رفع {{ pending.pendingCount() }} عملية معلّقة لأن الجلسة تحتاج مصادقة — السلة محفوظة دون فقدان.</span>
        <a class="btn btn--small" routerLink="/login">تسجيل الدخول</a>
      </div>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SyncAttentionBar {
  readonly pending = inject(PendingSyncService);
  private readonly drain = inject(OfflineSyncService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  readonly shown = computed(() => (this.drain.authPaused() || this.auth.needsOnlineReauth()) && this.pending.pendingCount() > 0);

  constructor() {
    effect(() => {
      const failed = this.drain.jobFailed();
      if (!failed) return;
      untracked(() => {
        this.notices.show('warning', `تحتاج مراجعة: ${this.pending.describe(failed.job)}`, `${failed.error} — المحل يعمل كالمعتاد، راجع «المزامنة» متى شئت`, FAILED_JOB_NOTICE_MS);
        this.drain.jobFailed.set(null);
      });
    });
  }
}
