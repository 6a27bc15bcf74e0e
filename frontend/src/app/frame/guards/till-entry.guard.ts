import { inject } from '@angular/core';
import { CanActivateFn, Router } from '@angular/router';
import { posInterface } from '../../core/settings/device-preferences';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';

/** Sends the till to where this shop and this device want it. */
export const tillEntryGuard: CanActivateFn = async (route) => {
  const settings = inject(StoreSettingsService);
  const router = inject(Router);
  const store = inject(LOCAL_STORE);
  await settings.whenLoaded(true);
  if (!settings.switches().pos) return router.parseUrl('/online-orders');
  if (posInterface(store) === 'supermarket' && route.queryParamMap.get('mode') !== 'standard') {
    const query = route.queryParams;
    return router.createUrlTree(['/pos-supermarket'], Object.keys(query).length ? { queryParams: query } : {});
  }
  return true;
};
