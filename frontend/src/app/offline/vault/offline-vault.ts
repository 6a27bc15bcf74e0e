import { InjectionToken, Injector, inject } from '@angular/core';
import type { SessionUser } from '../../core/session/user';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { LOCAL_DATABASE } from '../store/local-database';
import { DeviceVault, VaultMessages } from './device-vault';
import { MultiUserAuthVault } from './multi-user-auth-vault';

/** A session restored without the server. */
export interface OfflineSession {
  access: string;
  refresh?: string | null;
  user: SessionUser;
  /** Opened from a sealed vault: real server tokens, not an offline token. */
  vaultUnlocked?: boolean;
}

/** Outcome of checking a code against the vault without the server. */
export type OfflinePinCheck = 'ok' | 'wrong' | 'locked' | 'expired' | 'unavailable';

/**
 * What the session needs of the offline sign-in vault: signing in and
 * confirming codes while the server cannot be reached, and keeping the vault
 * sealed with the latest tokens while it can.
 */
export interface OfflineVault {
  passwordLogin(username: string, password: string): Promise<OfflineSession>;
  quickLogin(userId: number | string, pin: string): Promise<OfflineSession>;
  verifyPin(userId: number | string, pin: string): Promise<OfflinePinCheck>;
  sealAfterPasswordLogin(username: string, password: string, session: OfflineSession): Promise<void>;
  sealAfterQuickLogin(pin: string, session: OfflineSession): Promise<void>;
  resealActive(session: OfflineSession): Promise<void>;
  clearSessionKeys(): void;
}

/** A device without saved credentials: offline sign-in is refused, sealing keeps nothing. */
export const emptyVault: OfflineVault = {
  passwordLogin: () => Promise.reject(new Error(VaultMessages.noSavedCredentials)),
  quickLogin: () => Promise.reject(new Error(VaultMessages.noSavedCredentials)),
  verifyPin: () => Promise.resolve('unavailable'),
  sealAfterPasswordLogin: () => Promise.resolve(),
  sealAfterQuickLogin: () => Promise.resolve(),
  resealActive: () => Promise.resolve(),
  clearSessionKeys: () => undefined,
};

/** The device's vault over the page's local storage, with the older hashes of the local store. */
export const OFFLINE_VAULT = new InjectionToken<OfflineVault>('OFFLINE_VAULT', {
  factory: () => {
    const store = inject(LOCAL_STORE);
    const injector = inject(Injector);
    return new DeviceVault({
      vault: new MultiUserAuthVault({ storage: store }),
      store,
      legacy: () => injector.get(LOCAL_DATABASE).table('authCredentials'),
    });
  },
});
