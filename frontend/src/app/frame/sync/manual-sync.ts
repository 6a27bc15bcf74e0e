import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';

/** The header's upload button: the outbox first (back-off ignored), then a mirror pull, then one notice. */
@Component({
  selector: 'app-manual-sync',
  template: `
    <button type="button" class="hbtn" data-testid="manual-sync" [disabled]="running()" (click)="run()"
      [title]="running() ? 'جارٍ المزامنة مع الخادم...' : 'رفع العمليات المعلقة'" [attr.aria-label]="running() ? 'جارٍ المزامنة مع الخادم...' : 'رفع العمليات المعلقة'">
      <span aria-hidden="true" [class.spin]="running()">⇅</span>
      @if (pending.totalCount()) { <span class="hbtn__count" data-testid="manual-sync-count">{{ pending.totalCount() }}</span> }
    </button>
  `,
  styles: `.spin { display: inline-block; animation: spin 1s linear infinite; } @keyframes spin { to { transform: rotate(360deg); } } .hbtn__count { margin-inline-start: .3rem; padding: 0 .4rem; border-radius: 999px; background: #f5b400; color: #3b2700; font-size: .8rem; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ManualSync {
  readonly pending = inject(PendingSyncService);
  private readonly drain = inject(OfflineSyncService);
  private readonly mirror = inject(MirrorSyncService);
  private readonly reach = inject(ReachabilityService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  readonly running = signal(false);

  async run(): Promise<void> {
    if (this.running()) return;
    if (!this.reach.isOnline()) {
      this.notices.warning('لا يوجد اتصال بالخادم حالياً — العمليات محفوظة محلياً');
      return;
    }
    this.running.set(true);
    try {
      await this.drain.drainOfflineQueue({ ignoreBackoff: true });
      await this.pending.refresh();
      await this.mirror.pullNow();
      if (this.drain.authPaused() || this.auth.needsOnlineReauth()) this.notices.warning('انتهت الجلسة — أعد تسجيل الدخول لإكمال رفع العمليات المعلقة');
      else if (!this.pending.pendingCount() && !this.pending.failedCount()) this.notices.success('اكتملت المزامنة بنجاح');
      else if (this.pending.failedCount()) this.notices.warning(`تبقّت ${this.pending.failedCount()} عملية بحاجة لمراجعة في سجل المزامنة`);
      else this.notices.warning(`تبقّت ${this.pending.pendingCount()} عملية بالانتظار — تحقّق من الاتصال`);
    } catch {
      this.notices.error('تعذرت المزامنة - تأكد من الاتصال بالخادم');
    } finally {
      this.running.set(false);
    }
  }
}
