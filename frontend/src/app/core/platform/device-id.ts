import { isDesktop } from './desktop-mode';
import { KeyValueStore } from '../storage/web-storage';

export const DEVICE_ID_KEY = 'kesto_web_device_id';

function isLinuxAgent(ua: string): boolean {
  return /Linux/i.test(ua) && !/Android/i.test(ua);
}

/** This device's id, made once: a mode prefix, seven random base-36 characters and the time in base 36. */
export function deviceId(store: KeyValueStore, ua = globalThis.navigator?.userAgent ?? '', now = Date.now()): string {
  try {
    const known = store.get(DEVICE_ID_KEY);
    if (known) return known;
    const prefix = isDesktop() ? (isLinuxAgent(ua) ? 'lin-' : 'win-') : 'web-';
    const id = `${prefix}${Math.random().toString(36).slice(2, 9).padEnd(7, '0')}-${now.toString(36)}`;
    store.set(DEVICE_ID_KEY, id);
    return id;
  } catch {
    return '';
  }
}
