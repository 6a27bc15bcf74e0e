import { KeyValueStore } from '../storage/web-storage';
import { SessionKeys } from './session-keys';

/** The Web Locks name under which one tab at a time refreshes the token. */
export const REFRESH_WEB_LOCK = 'kesto_token_refresh';

/**
 * The browser's lock manager, where there is one (secure origins). It is
 * exclusive across tabs and processes and is released when a page goes away;
 * the storage lock below is the fallback for engines without it.
 */
export function webLocks(): LockManager | null {
  return globalThis.navigator?.locks ?? null;
}

/** A refresh lock older than this is taken as abandoned. */
export const REFRESH_LOCK_TTL_MS = 15_000;
export const REFRESH_WAIT_POLL_MS = 150;

export interface LockClock {
  now(): number;
  random(): number;
  sleep(ms: number): Promise<void>;
}

export const realClock: LockClock = {
  now: () => Date.now(),
  random: () => Math.random(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

function lockTime(value: string | null): number | null {
  if (!value) return null;
  const t = Number(value.split(':')[0]);
  return Number.isFinite(t) ? t : null;
}

/**
 * Tries to become the one tab that refreshes the token. Returns this tab's
 * lock value when it won, or null when another tab holds a fresh lock.
 */
export function takeRefreshLock(store: KeyValueStore, clock: LockClock): string | null {
  const held = lockTime(store.get(SessionKeys.refreshLock));
  if (held !== null && clock.now() - held < REFRESH_LOCK_TTL_MS) return null;
  const mine = `${clock.now()}:${clock.random()}`;
  store.set(SessionKeys.refreshLock, mine);
  return store.get(SessionKeys.refreshLock) === mine ? mine : null;
}

/** Releases the lock, unless another tab has taken it over meanwhile. */
export function releaseRefreshLock(store: KeyValueStore, mine: string): void {
  if (store.get(SessionKeys.refreshLock) === mine) store.remove(SessionKeys.refreshLock);
}

/** Waits for another tab's refresh: the first access token that differs from the one this tab had. */
export async function awaitOtherTabToken(store: KeyValueStore, previous: string | null, clock: LockClock): Promise<string> {
  const deadline = clock.now() + REFRESH_LOCK_TTL_MS;
  for (;;) {
    const token = store.get(SessionKeys.access);
    if (token && token !== previous) return token;
    if (clock.now() >= deadline) throw new Error('Token refresh in another tab timed out');
    await clock.sleep(REFRESH_WAIT_POLL_MS);
  }
}
