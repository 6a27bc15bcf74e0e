import { InjectionToken, Provider, inject } from '@angular/core';
import { shopKeyFor } from '../../core/session/shop-host';
import { ShopSwitchParticipant } from '../../core/session/shop-switch.service';
import { DESKTOP_NATIVE_INVOKE, NativeInvoke, isDesktopCapable } from '../native/native-invoke';
import { OFFLINE_DATABASE } from '../native/desktop-runtime';
import { DesktopOfflineDatabase } from './desktop-offline-database';
import { OfflineDatabase } from './offline-database';
import { SqliteStorageEngine } from './sqlite-storage-engine';
import { WebOfflineDatabase } from './web-offline-database';

/** The page's local store (the facade screens and services go through). */
export const LOCAL_DATABASE = new InjectionToken<OfflineDatabase>('LOCAL_DATABASE', {
  providedIn: 'root',
  factory: () => createLocalDatabase(inject(DESKTOP_NATIVE_INVOKE, { optional: true })),
});

export function createLocalDatabase(invokeFn: NativeInvoke | null): OfflineDatabase {
  // The desktop store needs the shell's bridge; a page told it is on the desktop without one keeps the browser database.
  if (isDesktopCapable(invokeFn)) return new DesktopOfflineDatabase(new SqliteStorageEngine(null, { invokeFn }));
  const host = typeof location !== 'undefined' ? location.host : '';
  return new WebOfflineDatabase({ tenantKey: host ? shopKeyFor(host) : 'default' });
}

/**
 * Moves the local store to the new shop's database when the desktop changes
 * shops. A database that does not open now is opened again on first use; it
 * never stops the switch.
 */
export function localDatabaseSwitch(db: OfflineDatabase): ShopSwitchParticipant {
  return {
    switchDatabase: () => db.switchDesktopTenant().catch((error) => console.warn('تعذّر فتح قاعدة بيانات المحل الجديد الآن', error)),
  };
}

export const LOCAL_DATABASE_PROVIDERS: Provider[] = [
  { provide: OFFLINE_DATABASE, useFactory: () => inject(LOCAL_DATABASE) },
];
