import { mirrorTableForLabel } from '../layout';
import { MIRROR_SYNC_LABELS } from '../sync/mirror/sync-labels';

/** The tables a device's mirror holds: those of every label the page asks the server for (the two currency tables are not). */
export const MIRRORED_TABLES: ReadonlySet<string> = new Set(MIRROR_SYNC_LABELS.map((label) => mirrorTableForLabel(label)?.table ?? label));

/**
 * Whether a browser keeps a copy of a table to read while the server is away:
 * a mirrored table, in a browser that has a browser database (without one the
 * mirror is never loaded and nothing is kept).
 */
export function browserKeepsTable(table: string, hasBrowserDatabase: boolean): boolean {
  return hasBrowserDatabase && MIRRORED_TABLES.has(table);
}
