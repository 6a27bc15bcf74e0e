import { InjectionToken } from '@angular/core';
import type { SessionUser } from '../../core/session/user';

/** A session restored without the server. */
export interface OfflineSession {
  access: string;
  refresh?: string | null;
  user: SessionUser;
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

export const NO_SAVED_CREDENTIALS = 'لا توجد بيانات دخول محفوظة لهذا المستخدم أوفلاين. يرجى تسجيل الدخول متصلاً بالإنترنت مرة واحدة أولاً.';

/** A device without saved credentials: offline sign-in is refused, sealing keeps nothing. */
export const emptyVault: OfflineVault = {
  passwordLogin: () => Promise.reject(new Error(NO_SAVED_CREDENTIALS)),
  quickLogin: () => Promise.reject(new Error(NO_SAVED_CREDENTIALS)),
  verifyPin: () => Promise.resolve('unavailable'),
  sealAfterPasswordLogin: () => Promise.resolve(),
  sealAfterQuickLogin: () => Promise.resolve(),
  resealActive: () => Promise.resolve(),
  clearSessionKeys: () => undefined,
};

export const OFFLINE_VAULT = new InjectionToken<OfflineVault>('OFFLINE_VAULT', { factory: () => emptyVault });
