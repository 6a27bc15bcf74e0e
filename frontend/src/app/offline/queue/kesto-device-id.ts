import { uuidV4 } from './uuid';

/** The key of the id the shared drafts name this device by (not the heartbeat's id). */
export const KESTO_DEVICE_ID_KEY = 'kesto_device_id';

/**
 * This device's UUID for the shared drafts, made on first use and kept in
 * local storage; "web" when local storage cannot be used, so that every
 * draft request still names a device.
 */
export function kestoDeviceId(storage: () => Storage | null | undefined = () => globalThis.localStorage, uuid: () => string = uuidV4): string {
  try {
    const store = storage();
    if (!store) return 'web';
    const known = store.getItem(KESTO_DEVICE_ID_KEY);
    if (known) return known;
    const id = uuid();
    store.setItem(KESTO_DEVICE_ID_KEY, id);
    return store.getItem(KESTO_DEVICE_ID_KEY) === id ? id : 'web';
  } catch {
    return 'web';
  }
}
