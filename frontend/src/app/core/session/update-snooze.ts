import { KeyValueStore, readJson } from '../storage/web-storage';

export const UPDATE_SNOOZE_KEY = 'kesto_desktop_update_snooze_v1';
export const SNOOZE_MS = 24 * 60 * 60_000;

interface Snooze {
  version: string;
  until: number;
}

/** Whether the notice for `version` was put off ("لاحقاً") and the day has not passed. */
export function isSnoozed(store: KeyValueStore, version: string, now = Date.now()): boolean {
  const s = readJson<Partial<Snooze> | null>(store, UPDATE_SNOOZE_KEY, null);
  return !!s && s.version === version && typeof s.until === 'number' && now < s.until;
}

export function snooze(store: KeyValueStore, version: string, now = Date.now()): void {
  store.set(UPDATE_SNOOZE_KEY, JSON.stringify({ version, until: now + SNOOZE_MS }));
}
