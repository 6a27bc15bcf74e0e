import { ChangeDetectionStrategy, Component, computed, inject, input } from '@angular/core';
import { OfflineWriteService } from '../queue/offline-write.service';
import { ONLINE_ONLY_TEXT } from '../queue/write-errors';

/** Told before anything is typed: while the server is away, the shop's policy keeps these actions to a connection. */
@Component({
  selector: 'app-online-only-notice',
  template: `
    @if (shown()) {
      <div class="k-alert k-alert--warning" role="note" data-testid="online-only-notice">
        <strong>لا اتصال بالخادم</strong> — {{ text }}
      </div>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OnlineOnlyNotice {
  /** The actions of the screen's save (any of them blocked shows the notice). */
  readonly actions = input.required<readonly string[]>();
  private readonly writes = inject(OfflineWriteService);
  protected readonly text = ONLINE_ONLY_TEXT;
  protected readonly shown = computed(() => this.actions().some((a) => this.writes.isBlockedOfflineByPolicy(a)));
}
