import { Injectable, inject } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';

/** What the three tabs of the sync screen share: the notices after a drain and the times they show. */
@Injectable()
export class SyncScreenService {
  readonly drain = inject(OfflineSyncService);
  readonly reach = inject(ReachabilityService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);

  /** A drain that nobody waits for, when the server can be reached. */
  drainSoon(): void {
    if (this.reach.isOnline()) void this.drain.drainOfflineQueue({ ignoreBackoff: true });
  }

  time(value: unknown): string {
    if (value === null || value === undefined || value === '') return '—';
    return formatDateTime(value, this.settings.regionalSettings(), { includeSeconds: true }) || String(value);
  }

  info(title: string, detail?: string): void {
    this.notices.info(title, detail);
  }

  success(title: string, detail?: string): void {
    this.notices.success(title, detail);
  }

  warning(title: string, detail?: string): void {
    this.notices.warning(title, detail);
  }

  error(title: string, detail?: string): void {
    this.notices.error(title, detail);
  }

  needsReauth(): boolean {
    return this.drain.authPaused() || this.auth.needsOnlineReauth();
  }
}
