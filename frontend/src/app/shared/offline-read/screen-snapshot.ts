import { isDesktop } from '../../core/platform/desktop-mode';
import { KeyValueStore } from '../../core/storage/web-storage';
import { currentTenantKey } from '../../offline/native/db-name';

/** A screen's last server answer, kept on the device for reading without the server. */
export interface ScreenSnapshot<T = unknown> {
  savedAt: string;
  data: T;
}

/** The scope of the saved answers: the shop's tenant on the desktop, else the page's host, else "web". */
export function snapshotScope(store: KeyValueStore, host: string = typeof location !== 'undefined' ? location.hostname : ''): string {
  if (isDesktop()) return currentTenantKey(store);
  return host ? host.replace(/[^\p{L}\p{N}]+/gu, '_') : 'web';
}

/** The saved answer under the key; anything that is not {savedAt text, data} reads as absent. */
export function readSnapshot<T = unknown>(store: KeyValueStore, key: string): ScreenSnapshot<T> | null {
  const raw = store.get(key);
  if (raw === null) return null;
  try {
    const v = JSON.parse(raw) as unknown;
    if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
    const o = v as Record<string, unknown>;
    if (!('data' in o) || typeof o['savedAt'] !== 'string') return null;
    return { savedAt: o['savedAt'], data: o['data'] as T };
  } catch {
    return null;
  }
}

/** Keeps the answer with the time of saving and gives that time (also when the storage refused the write). */
export function writeSnapshot(store: KeyValueStore, key: string, data: unknown, now: Date = new Date()): string {
  const savedAt = now.toISOString();
  try {
    store.set(key, JSON.stringify({ savedAt, data }));
  } catch {
    // A full or disabled storage keeps the screen working without a saved copy.
  }
  return savedAt;
}
