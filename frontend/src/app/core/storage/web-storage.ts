/**
 * Storage access that never throws: private windows, a full quota or a
 * storage disabled by policy must never break a screen.
 */
export interface KeyValueStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
  remove(key: string): void;
  keys(): string[];
}

function wrap(resolve: () => Storage | undefined): KeyValueStore {
  return {
    get(key) {
      try { return resolve()?.getItem(key) ?? null; } catch { return null; }
    },
    set(key, value) {
      try { resolve()?.setItem(key, value); } catch { /* storage unavailable */ }
    },
    remove(key) {
      try { resolve()?.removeItem(key); } catch { /* storage unavailable */ }
    },
    keys() {
      try {
        const s = resolve();
        if (!s) return [];
        const out: string[] = [];
        for (let i = 0; i < s.length; i++) {
          const k = s.key(i);
          if (k !== null) out.push(k);
        }
        return out;
      } catch {
        return [];
      }
    },
  };
}

export const local: KeyValueStore = wrap(() => globalThis.localStorage);
export const session: KeyValueStore = wrap(() => globalThis.sessionStorage);

/** A store kept in memory, for tests and for pages without storage. */
export function memoryStore(initial: Record<string, string> = {}): KeyValueStore {
  const map = new Map(Object.entries(initial));
  return {
    get: (k) => map.get(k) ?? null,
    set: (k, v) => void map.set(k, v),
    remove: (k) => void map.delete(k),
    keys: () => [...map.keys()],
  };
}

/** Reads a JSON value; anything unreadable gives the fallback. */
export function readJson<T>(store: KeyValueStore, key: string, fallback: T): T {
  const raw = store.get(key);
  if (raw === null) return fallback;
  try { return JSON.parse(raw) as T; } catch { return fallback; }
}

/** Whether a store really keeps what is written to it. */
export function isUsable(store: KeyValueStore): boolean {
  const probe = '__kesto_storage_probe__';
  store.set(probe, '1');
  const ok = store.get(probe) === '1';
  store.remove(probe);
  return ok;
}
