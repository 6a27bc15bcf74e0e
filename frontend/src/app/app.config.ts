import { provideHttpClient, withInterceptors } from '@angular/common/http';
import {
  ApplicationConfig, ErrorHandler, Injector, LOCALE_ID, inject, isDevMode, provideAppInitializer, provideZonelessChangeDetection,
} from '@angular/core';
import { provideRouter, withComponentInputBinding, withNavigationErrorHandler, withPreloading } from '@angular/router';
import { CurrenciesService } from './core/currencies/currencies.service';
import { isDesktop } from './core/platform/desktop-mode';
import { provideWordFinalMarks } from './core/platform/word-final-marks';
import { AuthService } from './core/session/auth.service';
import { SESSION_INTERCEPTORS } from './core/session/interceptors';
import { ReachabilityService } from './core/session/reachability.service';
import { SHOP_SWITCH_PARTICIPANTS } from './core/session/shop-switch.service';
import { LOCAL_DATABASE, LOCAL_DATABASE_PROVIDERS, localDatabaseSwitch } from './offline/store/local-database';
import { provideOfflineVault } from './offline/vault/offline-vault';
import { KestoErrorHandler, handleNavigationError } from './core/telemetry/error-handler';
import { HeartbeatService } from './core/session/heartbeat.service';
import { InactivityService } from './frame/inactivity.service';
import { buildRoutes } from './frame/route-table';
import { provideScreenAccess } from './frame/screen-list';
import { ServiceWorkerService } from './frame/service-worker';
import { CrashTelemetryService } from './core/telemetry/crash-telemetry.service';
import { OfflineSyncService } from './offline/sync/drain/offline-sync.service';
import { MirrorSyncService } from './offline/sync/mirror/mirror-sync.service';
import { SyncStartGate } from './offline/sync/sync-start-gate';
import { nextTask } from './offline/store/next-task';
import { MIRROR_SYNC } from './offline/native/desktop-runtime';
import { DOCUMENT_OPENER } from './frame/document-opener';
import { FirstScreen } from './frame/first-screen';
import { LandingPreload } from './frame/landing-preload';
import { DocumentPreviewService } from './printing/preview/document-preview.service';
import { SALE_RETURN_DIALOG } from './domain/returns/sale-return-dialog';

/** App-wide services started once the application is bootstrapped. */
function startServices(): void {
  const injector = inject(Injector);
  inject(CrashTelemetryService).start();
  inject(InactivityService).start();
  inject(ServiceWorkerService).start();
  const gate = inject(SyncStartGate);
  // The first screen is drawn before the start's calls to the server and before the outbox's
  // drain is made (with it the local store, whose browser database lays out its tables).
  const drawn = inject(FirstScreen).drawn;
  const heartbeat = inject(HeartbeatService);
  const reach = inject(ReachabilityService);
  const auth = inject(AuthService);
  // Each in a task of its own, so that the page draws its next frame and takes input in between.
  const starts = [() => heartbeat.start(), () => reach.start(), () => void auth.revokePending(), () => injector.get(OfflineSyncService).start()];
  void drawn.then(async () => {
    for (const start of starts) {
      start();
      await nextTask();
    }
  });
  if (isDesktop()) {
    import('./offline/native/desktop-runtime')
      .then((m) => m.initDesktopNativeRuntime({ injector }))
      .catch(() => undefined)
      .finally(() => gate.open());
  } else {
    void drawn.then(() => gate.open());
  }
}

export const appConfig: ApplicationConfig = {
  providers: [
    // Window-level errors go to the error-report service's own hooks (which
    // skip opaque and extension errors); the handler takes what Angular catches.
    provideZonelessChangeDetection(),
    { provide: ErrorHandler, useClass: KestoErrorHandler },
    { provide: LOCALE_ID, useValue: 'ar' },
    provideHttpClient(withInterceptors(SESSION_INTERCEPTORS)),
    provideRouter(
      buildRoutes(isDevMode()),
      withComponentInputBinding(),
      withNavigationErrorHandler(handleNavigationError),
      withPreloading(LandingPreload),
    ),
    provideScreenAccess(),
    provideAppInitializer(startServices),
    ...LOCAL_DATABASE_PROVIDERS,
    provideOfflineVault(),
    { provide: SALE_RETURN_DIALOG, useValue: () => import('./pos/returns/pos-return-modal').then((m) => m.PosReturnModal) },
    { provide: DOCUMENT_OPENER, useExisting: DocumentPreviewService },
    { provide: SHOP_SWITCH_PARTICIPANTS, useFactory: () => [inject(CurrenciesService), localDatabaseSwitch(inject(LOCAL_DATABASE)), inject(OfflineSyncService), inject(MirrorSyncService)] },
    { provide: MIRROR_SYNC, useFactory: () => inject(MirrorSyncService) },
    // The desktop window's engine draws an Arabic word that ends with a mark raised off its line.
    provideWordFinalMarks(navigator.userAgent),
  ],
};
