import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { QuickCodeSignIn } from '../quick-code-sign-in';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';

export const FAILED_JOB_NOTICE_MS = 9_000;

/**
 * The frame's word on the outbox: a bar while jobs wait for a sign-in (the
 * same user may renew the session with the quick code there), and a notice
 * when a job fails for good.
 */
@Component({
  selector: 'app-sync-attention-bar',
  imports: [RouterLink],
  template: `
    @if (shown()) {
      <div class="banner banner--warning" role="alert" data-testid="sync-attention-bar">
        <span>توقّف رفع {{ pending.pendingCount() }} عملية معلّقة لأن الجلسة تحتاج مصادقة — السلة محفوظة دون فقدان.</span>
        <span class="banner__actions">
          @if (hasQuickCode()) {
            <button type="button" class="btn btn--small btn--primary" data-testid="sync-reauth-code" [disabled]="busy()" (click)="reauthenticate()">تأكيد بالرمز السريع</button>
          }
          <a class="btn btn--small" routerLink="/login">تسجيل الدخول</a>
        </span>
      </div>
    }
  `,
  styles: `
    .banner { display: flex; align-items: center; justify-content: center; gap: 12px; flex-wrap: wrap; padding: 8px 16px; font-size: 14px;
      background: var(--k-warning-soft); color: var(--k-warning); }
    .banner__actions { display: inline-flex; gap: 8px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SyncAttentionBar {
  readonly pending = inject(PendingSyncService);
  private readonly drain = inject(OfflineSyncService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly quickCode = inject(QuickCodeSignIn);
  protected readonly busy = signal(false);
  protected readonly hasQuickCode = computed(() => !!this.auth.currentUser()?.has_quick_pin);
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

  /** Renews the signed-in user's session with the code; the drain resumes on the new sign-in. */
  protected async reauthenticate(): Promise<void> {
    const user = this.auth.currentUser();
    if (!user || this.busy()) return;
    this.busy.set(true);
    try {
      const outcome = await this.quickCode.ask(user, { title: 'تأكيد بالرمز السريع', message: 'أدخل رمزك السريع لتجديد الجلسة.', confirmLabel: 'تأكيد' });
      if (outcome) this.notices.success('تم تجديد الجلسة وجارٍ رفع العمليات المعلقة');
    } finally {
      this.busy.set(false);
    }
  }
}
