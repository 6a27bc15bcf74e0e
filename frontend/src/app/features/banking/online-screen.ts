import { inject } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { FallbackScreen } from '../../shared';

/**
 * The state of a screen that only the server can answer: the offline gate
 * when it cannot be reached (status 0, 502-504, a time-out), and a reload by
 * itself once it is back.
 */
export class OnlineScreen extends FallbackScreen<true> {
  private readonly reach = inject(ReachabilityService);

  /** Runs a load: the gate at once when offline, cleared on an answer; other failures go to `failed`. */
  async run(load: () => Promise<unknown>, failed: (e: unknown) => void): Promise<void> {
    if (!this.reach.isOnline()) { this.offline(); return; }
    try {
      await load();
      this.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.failed(e)) failed(e);
    }
  }
}
