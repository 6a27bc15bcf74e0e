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

export async function loadAliases(db: OfflineDatabase): Promise<Record<string, string>> {
  try {
    const parsed = JSON.parse((await db.kvGet(ALIASES_KEY)) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/** Remembers that a local id became a server id (both non-empty, different, the key a local form). */
export async function saveAlias(db: OfflineDatabase, local: unknown, server: unknown): Promise<boolean> {
  const from = local === null || local === undefined ? '' : String(local);
  const to = server === null || server === undefined ? '' : String(server);
  if (!from || !to || from === to || !isLocalIdForm(from)) return false;
  const map = await loadAliases(db);
  map[from] = to;
  await db.kvSet(ALIASES_KEY, JSON.stringify(map));
  return true;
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
