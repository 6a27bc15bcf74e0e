import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { referencedValues } from '../queue/local-ids';

/** The key-value entry of the id aliases in the local database. */
export const ALIASES_KEY = 'offline_id_aliases';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether an id is one of the local forms a queued document is known by. */
export function isLocalIdForm(id: string): boolean {
  return UUID.test(id) || /^offline-(p-|ret-|pr-)?[\w-]+$/.test(id);
}

/** The last map read or written per store, by its stored text: a drain reads it after every job, and it grows. */
const lastRead = new WeakMap<OfflineDatabase, { text: string; map: Record<string, string>; object: boolean }>();

async function storedAliases(db: OfflineDatabase): Promise<Record<string, string>> {
  const text = (await db.kvGet(ALIASES_KEY)) ?? '{}';
  const last = lastRead.get(db);
  if (last?.text === text) return last.map;
  let map: Record<string, string> = {};
  let object = false;
  try {
    const parsed = JSON.parse(text);
    object = !!parsed && typeof parsed === 'object' && !Array.isArray(parsed);
    if (object) map = parsed;
  } catch {
    // An unreadable value is an empty map.
  }
  lastRead.set(db, { text, map, object });
  return map;
}

export async function loadAliases(db: OfflineDatabase): Promise<Record<string, string>> {
  return { ...(await storedAliases(db)) };
}

/** The aliases as last read or written, not copied: for a reader that only looks (a drain, after every job). */
export async function viewAliases(db: OfflineDatabase): Promise<Readonly<Record<string, string>>> {
  return storedAliases(db);
}

const idText = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** Remembers that a local id became a server id (both non-empty, different, the key a local form). */
export async function saveAlias(db: OfflineDatabase, local: unknown, server: unknown): Promise<boolean> {
  return (await saveAliases(db, [[local, server]])) > 0;
}

/** The text of a stored JSON object with new keys added at its end. */
function appendedPairs(object: string, pairs: readonly (readonly [string, string])[]): string {
  const added = pairs.map(([from, to]) => `${JSON.stringify(from)}:${JSON.stringify(to)}`).join(',');
  const inner = object.trimEnd().slice(0, -1).trimEnd();
  return `${inner}${inner.endsWith('{') ? '' : ','}${added}}`;
}

/**
 * Remembers several such pairs with one read and one write of the map (none
 * when nothing changes). Answers how many pairs were taken.
 */
export async function saveAliases(db: OfflineDatabase, pairs: readonly (readonly [unknown, unknown])[]): Promise<number> {
  const taken = pairs.map(([l, s]) => [idText(l), idText(s)] as const).filter(([from, to]) => from && to && from !== to && isLocalIdForm(from));
  if (!taken.length) return 0;
  const map = await storedAliases(db);
  const fresh = taken.filter(([from, to]) => map[from] !== to);
  if (!fresh.length) return taken.length;
  // The remembered map takes the pairs in place; it is forgotten if the write fails.
  const before = lastRead.get(db);
  lastRead.delete(db);
  const onlyNew = fresh.every(([from]) => !Object.hasOwn(map, from)) && new Set(fresh.map(([from]) => from)).size === fresh.length;
  for (const [from, to] of fresh) map[from] = to;
  // New keys go at the end of the stored text rather than the whole map being
  // written out again (a drain adds a few after every job, and the map grows).
  const text = before?.object && onlyNew ? appendedPairs(before.text, fresh) : JSON.stringify(map);
  await db.kvSet(ALIASES_KEY, text);
  lastRead.set(db, { text, map, object: true });
  return taken.length;
}

/** The ids a set of jobs names (payload values and targets). */
function namedIds(jobs: readonly OutboxJob[]): Set<string> {
  const out = new Set<string>();
  for (const j of jobs) {
    for (const v of referencedValues(j.payload)) out.add(v);
    if (j.entity_id) out.add(j.entity_id);
  }
  return out;
}

/** The aliases the given jobs use: what a push needs, and nothing of other documents. */
export function aliasesUsedBy(aliases: Record<string, string>, jobs: readonly OutboxJob[]): Record<string, string> {
  const named = namedIds(jobs);
  return Object.fromEntries(Object.entries(aliases).filter(([k]) => named.has(k)));
}

/** Drops the aliases no queued job uses any more. */
export async function pruneAliases(db: OfflineDatabase): Promise<number> {
  const aliases = await loadAliases(db);
  const kept = aliasesUsedBy(aliases, (await db.offlineQueue.toArray()) as OutboxJob[]);
  const dropped = Object.keys(aliases).length - Object.keys(kept).length;
  if (dropped) await db.kvSet(ALIASES_KEY, Object.keys(kept).length ? JSON.stringify(kept) : null);
  return dropped;
}

/** A value with every whole occurrence of an aliased id replaced (depth 6), the top-level id and client_uuid kept. */
export function applyAliases<T>(value: T, aliases: Record<string, string>, depth = 0, top = true): T {
  if (depth > 6) return value;
  if (typeof value === 'string' || typeof value === 'number') {
    const alias = aliases[String(value)];
    return (alias === undefined ? value : alias) as T;
  }
  if (Array.isArray(value)) return value.map((v) => applyAliases(v, aliases, depth + 1, false)) as T;
  if (value && typeof value === 'object' && !(value instanceof Blob) && !(value instanceof Uint8Array)) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = top && (k === 'id' || k === 'client_uuid') ? v : applyAliases(v, aliases, depth + 1, false);
    return out as T;
  }
  return value;
}
