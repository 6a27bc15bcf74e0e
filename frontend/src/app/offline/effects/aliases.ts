import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { referencedValues } from '../queue/local-ids';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether an id is one of the local forms a queued document is known by. */
export function isLocalIdForm(id: string): boolean {
  return UUID.test(id) || /^offline-(p-|ret-|pr-)?[\w-]+$/.test(id);
}

/** Every stored alias, as a map of its own. */
export function loadAliases(db: OfflineDatabase): Promise<Record<string, string>> {
  return db.getIdAliases();
}

/** The server id a local id became, or null. */
export async function aliasOf(db: OfflineDatabase, local: string): Promise<string | null> {
  if (!local) return null;
  return (await db.getIdAliases([local]))[local] ?? null;
}

const idText = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** Remembers that a local id became a server id (both non-empty, different, the key a local form). */
export async function saveAlias(db: OfflineDatabase, local: unknown, server: unknown): Promise<boolean> {
  return (await saveAliases(db, [[local, server]])) > 0;
}

/**
 * Remembers several such pairs, a row each (the last of one local id wins).
 * Answers how many pairs were taken.
 */
export async function saveAliases(db: OfflineDatabase, pairs: readonly (readonly [unknown, unknown])[]): Promise<number> {
  const taken = storableAliases(pairs);
  if (taken.length) await db.putIdAliases([...new Map(taken)]);
  return taken.length;
}

/** The pairs `saveAliases` takes (both ids given and different, the key a local form), in their order. */
export function storableAliases(pairs: readonly (readonly [unknown, unknown])[]): [string, string][] {
  return pairs.map(([l, s]) => [idText(l), idText(s)] as [string, string]).filter(([from, to]) => from && to && from !== to && isLocalIdForm(from));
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

/** The stored aliases the given jobs use, looked up by the ids they name. */
export function storedAliasesUsedBy(db: OfflineDatabase, jobs: readonly OutboxJob[]): Promise<Record<string, string>> {
  return db.getIdAliases([...namedIds(jobs)]);
}

/** Drops the aliases no queued job uses any more. */
export async function pruneAliases(db: OfflineDatabase): Promise<number> {
  const aliases = await loadAliases(db);
  const kept = aliasesUsedBy(aliases, (await db.offlineQueue.toArray()) as OutboxJob[]);
  const dropped = Object.keys(aliases).filter((k) => !Object.hasOwn(kept, k));
  await db.deleteIdAliases(dropped);
  return dropped.length;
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
