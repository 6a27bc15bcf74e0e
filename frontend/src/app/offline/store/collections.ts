import { LOCAL_LAYOUT } from '../layout/local-layout';

/** One keyed collection of JSON documents and the table that holds it on the desktop. */
export interface CollectionDef {
  name: string;
  table: string;
  key: string;
  autoIncrement: boolean;
  indexed: readonly string[];
  /** The mirror table a `get` falls back to. */
  mirror?: 'products' | 'clients' | 'suppliers' | 'funds';
}

const MIRROR_FALLBACK = new Set(['products', 'clients', 'suppliers', 'funds']);

export const DOCUMENT_COLLECTIONS: readonly CollectionDef[] = LOCAL_LAYOUT.document_tables.map((t) => {
  const name = t.table.replace(/^web_cache_/, '');
  return {
    name,
    table: t.table,
    key: t.key,
    autoIncrement: t.auto_increment,
    indexed: t.indexed_columns,
    ...(MIRROR_FALLBACK.has(name) ? { mirror: name as CollectionDef['mirror'] } : {}),
  };
});

const byName = new Map(DOCUMENT_COLLECTIONS.map((c) => [c.name, c]));

export function collectionDef(name: string): CollectionDef | undefined {
  return byName.get(name);
}

/** The collections `clearAllCache` empties. */
export const CACHE_COLLECTIONS = ['products', 'clients', 'suppliers', 'funds', 'purchases', 'purchaseReturns', 'cheques', 'stocktakes', 'inventoryTransfers'] as const;

export const QUEUE_COLLECTION = 'offlineQueue';
export const QUEUE_FILES_COLLECTION = 'queueFiles';
