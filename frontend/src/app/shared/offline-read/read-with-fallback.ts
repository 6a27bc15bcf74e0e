import { KeyValueStore } from '../../core/storage/web-storage';
import { isNetworkFailure } from './network-failure';
import { readSnapshot, writeSnapshot } from './screen-snapshot';

/** What a screen shows and where it came from: `fromCache` for a saved copy or an answer built on the device. */
export interface FallbackRead<T> {
  data: T;
  fromCache: boolean;
  savedAt: string | null;
}

export const NO_SAVED_DATA = 'لا تتوفر بيانات محفوظة للعرض أوفلاين';

/** The device's own answer, with the time its data is as of; null when the device has nothing to build from. */
export type DeviceRead<T> = () => Promise<{ data: T; savedAt: string | null } | null>;

export interface FallbackSources<T> {
  /** Whether the server is believed reachable now. */
  online: boolean;
  server: () => Promise<T>;
  store: KeyValueStore;
  /** Where the screen keeps its last answer; none keeps no copy. */
  snapshotKey?: string;
  device?: DeviceRead<T>;
}

/** Thrown when neither the server, the device nor a saved copy can answer: the screen shows its offline gate. */
export class OfflineUnavailableError extends Error {
  constructor(override readonly cause: unknown, message = NO_SAVED_DATA) {
    super(message);
    this.name = 'OfflineUnavailableError';
  }
}

/** The server's answer (kept as the screen's snapshot); offline or on a network failure the device's answer, else the snapshot. */
export async function readWithFallback<T>(src: FallbackSources<T>): Promise<FallbackRead<T>> {
  if (src.online) {
    try {
      const data = await src.server();
      const savedAt = src.snapshotKey ? writeSnapshot(src.store, src.snapshotKey, data) : new Date().toISOString();
      return { data, fromCache: false, savedAt };
    } catch (error) {
      if (!isNetworkFailure(error)) throw error;
      return fromDevice(src, error);
    }
  }
  return fromDevice(src, null);
}

async function fromDevice<T>(src: FallbackSources<T>, networkError: unknown): Promise<FallbackRead<T>> {
  let deviceError: unknown = null;
  if (src.device) {
    try {
      const built = await src.device();
      if (built) return { data: built.data, fromCache: true, savedAt: built.savedAt };
    } catch (error) {
      deviceError = error;
    }
  }
  const saved = src.snapshotKey ? readSnapshot<T>(src.store, src.snapshotKey) : null;
  if (saved) return { data: saved.data, fromCache: true, savedAt: saved.savedAt };
  if (deviceError) throw deviceError;
  throw new OfflineUnavailableError(networkError, networkError ? messageOf(networkError) : NO_SAVED_DATA);
}

function messageOf(error: unknown): string {
  const m = (error as { message?: unknown } | null)?.message;
  return typeof m === 'string' && m ? m : NO_SAVED_DATA;
}

/** True for a failure that should show the offline gate rather than an error text. */
export function showsOfflineGate(error: unknown): boolean {
  return error instanceof OfflineUnavailableError || isNetworkFailure(error);
}
