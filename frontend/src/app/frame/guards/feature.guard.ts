import { inject } from '@angular/core';
import { CanActivateFn, Router } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';
import { ShopSwitches, StoreSettingsService } from '../../core/settings/store-settings.service';

export type Feature = 'inventory' | 'warehouses' | 'shifts' | 'ledger' | 'restaurant' | 'pharmacy' | 'pos' | 'radar' | 'chat' | 'support_chat';

/** Features the server grants per session: never judged from a cached copy while acting for a company. */
const LIVE_FEATURES: readonly Feature[] = ['radar', 'chat', 'support_chat'];

export function featureOn(feature: Feature, s: ShopSwitches): boolean {
  switch (feature) {
    case 'radar': return s.radar || s.supportSession;
    case 'chat': return s.chat || s.supportSession;
    case 'support_chat': return s.supportChat || s.supportSession;
    default: return s[feature];
  }
}

/** Opens a route only while the shop has the feature on. */
export function featureGuard(feature: Feature): CanActivateFn {
  return async () => {
    const settings = inject(StoreSettingsService);
    const router = inject(Router);
    const acting = inject(AuthService).isActing();
    await settings.whenLoaded(!(acting && LIVE_FEATURES.includes(feature)));
    return featureOn(feature, settings.switches()) ? true : router.parseUrl('/hub');
  };
}
