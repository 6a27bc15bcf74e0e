import { ChangeDetectionStrategy, Component, computed, inject, input, output, signal } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { NO_LOCAL_COPY_TITLE, noLocalCopyText } from './no-local-copy-text';
import { OfflineGate } from './offline-gate';

/**
 * Put beside a list that is read from the device while the server is away:
 * when the device keeps no copy of the list's tables, it says so there (the
 * list would otherwise look empty) and shows nothing while online. The list
 * leaves out its own empty text while `shown()`.
 */
@Component({
  selector: 'app-no-local-copy',
  imports: [OfflineGate],
  template: `
    @if (shown()) {
      <app-offline-gate data-testid="no-local-copy" [title]="title" [description]="text()" [retrying]="retrying()" (retry)="probe()" />
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class NoLocalCopyNotice {
  /** The mirror tables the list reads. */
  readonly tables = input.required<readonly string[]>();
  /** Asked for once the gate's retry has probed the server. */
  readonly retry = output<void>();
  protected readonly reach = inject(ReachabilityService);
  private readonly db = inject(LOCAL_DATABASE);
  protected readonly title = NO_LOCAL_COPY_TITLE;
  protected readonly missing = computed(() => this.tables().filter((t) => !this.db.keepsLocalCopy(t)));
  readonly shown = computed(() => this.missing().length > 0 && !this.reach.isOnline());
  protected readonly text = computed(() => noLocalCopyText(this.missing()));
  protected readonly retrying = signal(false);

  protected async probe(): Promise<void> {
    this.retrying.set(true);
    try {
      await this.reach.probe();
    } finally {
      this.retrying.set(false);
    }
    this.retry.emit();
  }
}
