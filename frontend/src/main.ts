import { registerLocaleData } from '@angular/common';
import localeAr from '@angular/common/locales/ar';
import { bootstrapApplication } from '@angular/platform-browser';
import { App } from './app/app';
import { appConfig } from './app/app.config';
import { dismissBootScreen } from './app/core/boot/boot-screen';
import { isDesktop } from './app/core/platform/desktop-mode';
import { consumeCompanyAccess } from './app/core/session/company-access';
import { SHOP_HOST_KEY, originForStoredHost } from './app/core/session/shop-host';
import { local, session } from './app/core/storage/web-storage';
import { failureMessage, isChunkLoadErrorMessage, tryAutoReloadForChunkError } from './app/core/telemetry/crash-helpers';
import { loadLocalStore, localStoreKindFor } from './app/offline/store/local-database';

registerLocaleData(localeAr);

// A company-access link is taken before anything reads the session.
const shopOrigin = isDesktop() ? originForStoredHost(local.get(SHOP_HOST_KEY)) : location.origin;
const fragment = consumeCompanyAccess(location.hash, local, shopOrigin);
if (fragment !== null) history.replaceState(history.state, '', location.pathname + location.search + fragment);

loadLocalStore(localStoreKindFor(null))
  .then(() => bootstrapApplication(App, appConfig))
  .catch((error: unknown) => {
    // The store's code that did not load reloads the page once, as a screen's files do.
    const chunk = isChunkLoadErrorMessage(failureMessage(error, ''));
    if (chunk && tryAutoReloadForChunkError({ sessionStore: session, online: globalThis.navigator?.onLine })) return;
    console.error('Kesto failed to start', error);
  })
  .finally(() => dismissBootScreen());
