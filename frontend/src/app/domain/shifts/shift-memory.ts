import { KeyValueStore, readJson } from '../../core/storage/web-storage';
import { Shift } from './shift-types';

export const LAST_KNOWN_PREFIX = 'shift_last_known';

export interface RememberedShift {
  enabled: boolean;
  shift: Shift | null;
}

/** "shift_last_known::" + the shop's key (on the desktop; "web" in a browser) + "::" + the user id ("anon" without one). */
export function lastKnownKey(tenant: string, userId: string | null | undefined): string {
  return `${LAST_KNOWN_PREFIX}::${tenant}::${userId ? userId : 'anon'}`;
}

/** The remembered state of a user; a shift of another user is ignored. */
export function readRemembered(store: KeyValueStore, key: string, userId: string | null | undefined): RememberedShift | null {
  const raw = readJson<RememberedShift | null>(store, key, null);
  if (!raw || typeof raw !== 'object') return null;
  let shift = raw.shift && typeof raw.shift === 'object' ? raw.shift : null;
  if (shift && shift.user !== undefined && shift.user !== null && userId && String(shift.user) !== String(userId)) shift = null;
  return { enabled: raw.enabled === true, shift };
}

export function writeRemembered(store: KeyValueStore, key: string, state: RememberedShift): void {
  store.set(key, JSON.stringify(state));
}

/** Forgets every remembered shift (sign-out). */
export function forgetRemembered(store: KeyValueStore): void {
  for (const key of store.keys()) {
    if (key === LAST_KNOWN_PREFIX || key.startsWith(`${LAST_KNOWN_PREFIX}::`)) store.remove(key);
  }
}
