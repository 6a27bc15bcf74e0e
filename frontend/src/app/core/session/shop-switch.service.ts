import { Injectable, InjectionToken, inject } from '@angular/core';
import { Router } from '@angular/router';
import { StoreSettingsService } from '../settings/store-settings.service';
import { AuthService } from './auth.service';
import { LiveFeedService } from './live-feed.service';
import { ReachabilityService } from './reachability.service';
import { normalizeHost } from './shop-host';
import { ShopHostService } from './shop-host.service';

/**
 * What other parts of the application do when the desktop changes shops
 * (mirror sync, cached lists, the local database, pending-job counts). Each
 * step is optional; they run in the switch's fixed order.
 */
export interface ShopSwitchParticipant {
  pauseAndWaitIdle?(): Promise<void>;
  forgetCaches?(): void;
  switchDatabase?(): Promise<void>;
  /** Reads the new shop's own cached values, once its host and settings are in place. */
  loadShopCaches?(): void;
  refreshPendingCounts?(): Promise<void> | void;
  resume?(): void;
}

export const SHOP_SWITCH_PARTICIPANTS = new InjectionToken<ShopSwitchParticipant[]>('SHOP_SWITCH_PARTICIPANTS', { factory: () => [] });

/** Connects the desktop to a shop, in the strict order that keeps one shop's data out of another's. */
@Injectable({ providedIn: 'root' })
export class ShopSwitchService {
  private readonly host = inject(ShopHostService);
  private readonly auth = inject(AuthService);
  private readonly feed = inject(LiveFeedService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly router = inject(Router);
  private readonly participants = inject(SHOP_SWITCH_PARTICIPANTS);

  async useHost(typed: string): Promise<void> {
    if (normalizeHost(typed) === this.host.host()) {
      this.host.setHost(typed);
      await this.router.navigate(['/login']);
      return;
    }
    try {
      for (const p of this.participants) await p.pauseAndWaitIdle?.();
      this.feed.disconnect();
      this.auth.logout();
      for (const p of this.participants) p.forgetCaches?.();
      const changed = this.host.setHost(typed);
      if (changed) {
        for (const p of this.participants) await p.switchDatabase?.();
        this.settings.resetForTenantSwitch();
        for (const p of this.participants) p.loadShopCaches?.();
        this.reach.reloadClockOffset();
        for (const p of this.participants) await p.refreshPendingCounts?.();
        void this.reach.probe();
      }
      await this.router.navigate(['/login']);
    } finally {
      for (const p of this.participants) p.resume?.();
    }
  }
}
