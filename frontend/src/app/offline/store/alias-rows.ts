/**
 * The id aliases (a local id and the server id that replaced it) as rows of
 * their own, one per local id: the table on the desktop, the store in the
 * browser database. Saving one alias writes one row, however many are kept.
 */
export const ALIAS_TABLE = 'offline_id_aliases';
export const ALIAS_STORE = 'idAliases';

/** The key-value entry that held every alias as one JSON object before they had rows. */
export const ALIAS_MAP_KEY = 'offline_id_aliases';

export interface AliasRow {
  local_id: string;
  server_id: string;
  created_at: number;
}

/**
 * The rows of a stored JSON object of aliases: every pair whose ids are
 * texts or whole numbers, non-empty and different. An unreadable value, or
 * anything but an object, holds none.
 */
export function aliasRowsOfMap(text: unknown, now: number): AliasRow[] {
  let parsed: unknown;
  try {
    parsed = typeof text === 'string' ? JSON.parse(text) : null;
  } catch {
    return [];
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return [];
  const rows: AliasRow[] = [];
  for (const [local, server] of Object.entries(parsed as Record<string, unknown>)) {
    const to = typeof server === 'string' ? server : typeof server === 'number' && Number.isFinite(server) ? String(server) : '';
    if (local && to && local !== to) rows.push({ local_id: local, server_id: to, created_at: now });
  }
  return rows;
}

/** Rows of pairs already checked by the caller. */
export const aliasRows = (pairs: readonly (readonly [string, string])[], now: number): AliasRow[] =>
  pairs.map(([local, server]) => ({ local_id: local, server_id: server, created_at: now }));

export function aliasMapOfRows(rows: readonly { local_id: unknown; server_id: unknown }[]): Record<string, string> {
  const map: Record<string, string> = {};
  for (const row of rows) map[String(row.local_id)] = String(row.server_id);
  return map;
}

const ROW_PARAMS = 3;
/** Rows per statement, within the bound-parameter limit. */
export const ALIAS_ROWS_PER_STATEMENT = 250;

/**
 * The statements that store rows in the desktop table, a chunk each: a known
 * local id takes the new server id, or (`keepExisting`) keeps the one it has.
 */
export function aliasRowStatements(rows: readonly AliasRow[], keepExisting = false): { sql: string; params: unknown[] }[] {
  const out: { sql: string; params: unknown[] }[] = [];
  for (let at = 0; at < rows.length; at += ALIAS_ROWS_PER_STATEMENT) {
    const chunk = rows.slice(at, at + ALIAS_ROWS_PER_STATEMENT);
    const values = chunk.map((_, i) => `($${i * ROW_PARAMS + 1}, $${i * ROW_PARAMS + 2}, $${i * ROW_PARAMS + 3})`).join(', ');
    const head = `INSERT ${keepExisting ? 'OR IGNORE ' : ''}INTO "${ALIAS_TABLE}" (local_id, server_id, created_at) VALUES ${values}`;
    out.push({
      sql: keepExisting ? head : `${head} ON CONFLICT(local_id) DO UPDATE SET server_id = excluded.server_id`,
      params: chunk.flatMap((r) => [r.local_id, r.server_id, r.created_at]),
    });
  }
  return out;
}
