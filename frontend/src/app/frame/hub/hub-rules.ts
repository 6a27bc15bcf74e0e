import { foldArabic } from '../../core/regional/arabic-fold';
import { NavEntry } from '../../domain/navigation/nav-catalogue';
import { KeyValueStore, readJson } from '../../core/storage/web-storage';
import { shopScopedKey } from '../../core/session/shop-host';

export const PINS_KEY = 'kesta_hub_pins';
export const RECENTS_KEY = 'kesta_hub_recents';
export const DENSITY_KEY = 'kesta_hub_density';
const RECENTS_KEPT = 8;
export const RECENTS_SHOWN = 6;

const arabic = new Intl.Collator('ar');

/** An entry's rank for a folded query: 0 label begins with it, 1 label holds it, 2 group title, 3 keywords; null for no match. */
export function rankOf(e: Pick<NavEntry, 'label' | 'groupTitle' | 'keywords'>, folded: string): number | null {
  const label = foldArabic(e.label);
  if (label.startsWith(folded)) return 0;
  if (label.includes(folded)) return 1;
  if (foldArabic(e.groupTitle).includes(folded)) return 2;
  if (foldArabic(e.keywords).includes(folded)) return 3;
  return null;
}

/** The entries matching a search, best first, then by label in Arabic order; every entry in Arabic order without a query. */
export function searchHub<E extends Pick<NavEntry, 'label' | 'groupTitle' | 'keywords'>>(entries: readonly E[], query: string): E[] {
  const q = foldArabic(query);
  if (!q) return [...entries];
  return entries
    .map((e) => ({ e, r: rankOf(e, q) }))
    .filter((x): x is { e: E; r: number } => x.r !== null)
    .sort((a, b) => a.r - b.r || arabic.compare(a.e.label, b.e.label))
    .map((x) => x.e);
}

const routes = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

/** Where one user's pins and recents are kept. */
export interface HubLists {
  pins: string;
  recents: string;
}

/**
 * The keys of a user's lists (per shop on the desktop). The lists kept before
 * they were per user go to the first signed-in user who opens the hub without
 * lists of their own, and are then gone from the shared keys.
 */
export function hubLists(store: KeyValueStore, userId: string | number | null | undefined): HubLists {
  const owner = userId === null || userId === undefined || userId === '' ? null : String(userId);
  const keyOf = (base: string) => {
    const key = shopScopedKey(`${base}::${owner ?? 'anon'}`, store);
    const shared = owner === null ? null : store.get(base);
    if (shared !== null && store.get(key) === null) {
      store.set(key, shared);
      store.remove(base);
    }
    return key;
  };
  return { pins: keyOf(PINS_KEY), recents: keyOf(RECENTS_KEY) };
}

export function readPins(store: KeyValueStore, lists: HubLists): string[] {
  return routes(readJson<unknown>(store, lists.pins, []));
}

/** Pins in pinning order: a pinned route is unpinned, another added at the end. */
export function togglePin(store: KeyValueStore, lists: HubLists, route: string): string[] {
  const pins = readPins(store, lists);
  const next = pins.includes(route) ? pins.filter((r) => r !== route) : [...pins, route];
  store.set(lists.pins, JSON.stringify(next));
  return next;
}

export function readRecents(store: KeyValueStore, lists: HubLists): string[] {
  return routes(readJson<unknown>(store, lists.recents, []));
}

/** An opened route heads the recents; at most eight are kept. */
export function noteOpened(store: KeyValueStore, lists: HubLists, route: string): string[] {
  const next = [route, ...readRecents(store, lists).filter((r) => r !== route)].slice(0, RECENTS_KEPT);
  store.set(lists.recents, JSON.stringify(next));
  return next;
}

/** The recents shown: newest first, pinned ones left out, at most six. */
export function shownRecents(recents: readonly string[], pins: readonly string[]): string[] {
  return recents.filter((r) => !pins.includes(r)).slice(0, RECENTS_SHOWN);
}

/** The greeting of an hour of the shop's day. */
export function greeting(hour: number): string {
  return hour < 12 ? 'صباح الخير' : hour < 17 ? 'طاب يومك' : 'مساء الخير';
}
