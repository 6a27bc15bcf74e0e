import { Injector, effect, inject, untracked } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';

/**
 * A screen that showed a saved copy, a device-built answer or the offline
 * gate marks itself; once the server is reachable again it loads once more
 * by itself. Call in an injection context (a component's field or constructor).
 */
export class ReloadWhenBack {
  private marked = false;
  private readonly reach: ReachabilityService;

  constructor(private readonly reload: () => unknown, injector?: Injector) {
    const reach = (this.reach = injector ? injector.get(ReachabilityService) : inject(ReachabilityService));
    let wasOnline = untracked(reach.isOnline);
    effect(() => {
      const online = reach.isOnline();
      const back = online && !wasOnline;
      wasOnline = online;
      if (back && this.marked) untracked(() => this.fire());
    }, injector ? { injector } : undefined);
  }

  /** Whether the screen is waiting for the server to come back. */
  get pending(): boolean {
    return this.marked;
  }

  /** Marks the screen when it showed something other than the server's answer, clears the mark otherwise. */
  note(fromCacheOrGate: boolean): void {
    this.marked = fromCacheOrGate;
  }

  /** The gate's retry: probe the server, then load again. */
  async retry(): Promise<void> {
    await this.reach.probe();
    this.fire();
  }

  private fire(): void {
    this.marked = false;
    void this.reload();
  }
}
