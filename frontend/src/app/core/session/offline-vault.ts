import { InjectionToken } from '@angular/core';
import type { SessionUser } from './user';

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

/**
 * The offline sign-in vault the session goes through. The application
 * provides it from the offline layer (`provideOfflineVault`).
 */
export const OFFLINE_VAULT = new InjectionToken<OfflineVault>('OFFLINE_VAULT');
