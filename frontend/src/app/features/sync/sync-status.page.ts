import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { BackupTab } from './backup-tab';
import { CloudSyncTab } from './cloud-sync-tab';
import { LocalOutboxTab } from './local-outbox-tab';
import { SyncScreenService } from './sync-screen.service';

type Tab = 'local' | 'cloud' | 'backup';

/** The reachability badge of the sync screen. */
export function connectionBadge(status: string, latencyMs: number | null): string {
  if (status === 'online') return `متصل بالخادم${latencyMs ? ` (${latencyMs}ms)` : ''}`;
  if (status === 'slow') return 'الاتصال بطيء — يعمل محلياً';
  return 'بلا اتصال — يعمل محلياً';
}

/** The sync centre: the local outbox, the server-to-server sync and the backups. */
@Component({
  selector: 'app-sync-status',
  imports: [LocalOutboxTab, CloudSyncTab, BackupTab],
  providers: [SyncScreenService],
  templateUrl: './sync-status.page.html',
  styleUrl: './sync-status.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SyncStatusComponent implements OnInit {
  readonly pending = inject(PendingSyncService);
  readonly screen = inject(SyncScreenService);
  private readonly auth = inject(AuthService);

  readonly tab = signal<Tab>('local');
  readonly cloudAllowed = computed(() => this.auth.can(['sync.resolve', 'users.view']));
  readonly badge = computed(() => connectionBadge(this.screen.reach.status(), this.screen.reach.latencyMs()));
  readonly showBanner = computed(() => this.screen.reach.status() !== 'online' || this.pending.totalCount() > 0);

  ngOnInit(): void {
    void this.pending.refresh();
  }
}
