import { InjectionToken, Provider, inject } from '@angular/core';
import { shopKeyFor } from '../../core/session/shop-host';
import { ShopSwitchParticipant } from '../../core/session/shop-switch.service';
import { DESKTOP_NATIVE_INVOKE, NativeInvoke, isDesktopCapable } from '../../core/platform/native-invoke';
import { OFFLINE_DATABASE } from '../native/desktop-runtime';
import { OfflineDatabase } from './offline-database';

/** Opens the store of one kind: the shop's SQLite file through the shell's bridge, or the browser database of a shop. */
export interface LocalStoreKind {
  open(invokeFn: NativeInvoke | null, tenantKey: string): OfflineDatabase;
}

type KindName = 'web' | 'desktop';
const kinds: Partial<Record<KindName, LocalStoreKind>> = {};

/** The store's kind on a page with this bridge (a page told it is on the desktop but without the bridge keeps the browser database). */
export function localStoreKindFor(invokeFn: NativeInvoke | null): KindName {
  return isDesktopCapable(invokeFn) ? 'desktop' : 'web';
}

/**
 * Loads the code of the store this page uses before the application starts,
 * so that a browser never carries the desktop's SQLite engine nor the window
 * the browser database. The chunk comes from where the page's own scripts
 * came from: the executable on the desktop, the page's server in a browser.
 */
export async function loadLocalStore(kind: KindName): Promise<void> {
  if (kinds[kind]) return;
  kinds[kind] = kind === 'desktop' ? (await import('./desktop-local-store')).DESKTOP_STORE : (await import('./web-local-store')).WEB_STORE;
}

/** The page's local store (the facade screens and services go through). */
export const LOCAL_DATABASE = new InjectionToken<OfflineDatabase>('LOCAL_DATABASE', {
  providedIn: 'root',
  factory: () => createLocalDatabase(inject(DESKTOP_NATIVE_INVOKE, { optional: true })),
});

export function createLocalDatabase(invokeFn: NativeInvoke | null): OfflineDatabase {
  const kind = localStoreKindFor(invokeFn);
  const store = kinds[kind];
  if (!store) throw new Error(`The ${kind} local store was not loaded before the application started.`);
  const host = typeof location !== 'undefined' ? location.host : '';
  return store.open(invokeFn, host ? shopKeyFor(host) : 'default');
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
