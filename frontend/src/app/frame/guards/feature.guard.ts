import { inject } from '@angular/core';
import { CanActivateFn, Router } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';
import { Feature, featureOn, StoreSettingsService } from '../../core/settings/store-settings.service';

/** Features the server grants per session: never judged from a cached copy while acting for a company. */
const LIVE_FEATURES: readonly Feature[] = ['radar', 'chat', 'support_chat'];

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
