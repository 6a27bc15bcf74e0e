import Dexie from 'dexie';
import { ALIAS_MAP_KEY, ALIAS_STORE, aliasRowsOfMap } from './alias-rows';
import { OutboxJob } from './job-row';
import { FAILED_NAMED_IDS, NAMED_IDS, withNamedIds } from './queue-names';

export const WEB_DATABASE_NAME = 'KestoWebAppDB';

/**
 * The browser database's stores. A database of any earlier version is brought
 * to them from the stores it has, so only a version with a step of its own is
 * declared: version 7 holds every store of versions 1 to 7 (the key-value
 * cache came last, holding the id aliases of queued documents as one JSON
 * value); version 8 gives each alias a row of its own and moves that value
 * into rows once; version 9 indexes the ids each queued job names (see
 * `queue-names.ts`) and gives every stored job its fields. Declaring each earlier version too would lay out every
 * store once per version each time the page opens its database.
 */
export function defineWebSchema(db: Dexie): void {
  db.version(7).stores({
    products: 'id, name, barcode, category_id', clients: 'id, name, phone', suppliers: 'id, name, phone', funds: 'id, name',
    offlineQueue: '++id, type, status, created_at, client_uuid, entity_id', heldInvoices: '++id, client_id, created_at, updated_at',
    favoriteProducts: '++id, user_id, product_id, [user_id+product_id]',
    purchases: 'id, supplier, purchase_date, created_at', purchaseReturns: 'id, supplier, created_at',
    cheques: 'id, type, cheque_number, status, due_date', stocktakes: 'id, status, created_at',
    inventoryTransfers: 'id, from_warehouse, to_warehouse, created_at', authCredentials: 'user_id, username',
    queueFiles: 'id, job_client_uuid',
    accountingPeriods: 'id, start_date, end_date, state, updated_at', stocktakeSessions: 'id, warehouse, status, updated_at',
    stocktakeOps: '++id, session_id, seq, product, status, [session_id+seq]',
    kvCache: 'key',
  });
  db.version(8).stores({ [ALIAS_STORE]: 'local_id' }).upgrade(async (tx) => {
    const stored = await tx.table('kvCache').get(ALIAS_MAP_KEY);
    if (!stored) return;
    await tx.table(ALIAS_STORE).bulkPut(aliasRowsOfMap(stored.value, Date.now()));
    await tx.table('kvCache').delete(ALIAS_MAP_KEY);
  });
  db.version(9).stores({ offlineQueue: `++id, type, status, created_at, client_uuid, entity_id, *${NAMED_IDS}, *${FAILED_NAMED_IDS}` }).upgrade(async (tx) => {
    const queue = tx.table<OutboxJob, number>('offlineQueue');
    await queue.bulkPut((await queue.toArray()).map(withNamedIds));
  });
}
