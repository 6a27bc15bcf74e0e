import { shopScopedKey } from '../../core/session/shop-host';
import { KeyValueStore, readJson } from '../../core/storage/web-storage';

type Row = Record<string, unknown>;

/** A held purchase: an invoice parked to finish later (local ids begin "local-pdraft-"). */
export interface HeldPurchase {
  id: string | number;
  client_uuid: string;
  number: number;
  supplier: string | null;
  supplier_name: string;
  editing_purchase: string | null;
  editing_purchase_serial: string | null;
  items_count: number;
  checked_count: number;
  total: string;
  note: string;
  payload: Row;
  created_at: string;
  updated_at: string;
  is_offline: boolean;
}

export const LOCAL_HELD_PREFIX = 'local-pdraft-';
export const isLocalHeld = (id: unknown) => String(id).startsWith(LOCAL_HELD_PREFIX) || String(id).startsWith('offline-');

/** The page's own key (its host, else "default"); the same for every shop on the desktop. */
const pageKey = (host: string) => `kessto_purchase_drafts_${host || 'default'}`;

/**
 * The device's held purchases, one list per shop: on the desktop the page's
 * host is the same for every shop, so the list is kept under the shop's
 * scoped key; a list left under the bare key by an older version is read
 * once into the shop open at that moment and removed.
 */
export class HeldPurchaseStore {
  constructor(private readonly store: KeyValueStore, private readonly host: string) {}

  private key(): string {
    return shopScopedKey(pageKey(this.host), this.store);
  }

  list(): HeldPurchase[] {
    const key = this.key();
    const bare = pageKey(this.host);
    if (key !== bare && this.store.get(bare) !== null) {
      const older = this.read(bare);
      this.store.remove(bare);
      if (older.length) this.write([...this.read(key), ...older]);
    }
    return this.read(key);
  }

  private read(key: string): HeldPurchase[] {
    const rows = readJson<unknown>(this.store, key, []);
    return Array.isArray(rows) ? rows.filter((r): r is HeldPurchase => !!r && typeof r === 'object') : [];
  }

  private write(rows: HeldPurchase[]): void {
    this.store.set(this.key(), JSON.stringify(rows));
  }

  get(id: string): HeldPurchase | null {
    return this.list().find((r) => String(r.id) === id) ?? null;
  }

  /** Saves one (newest first), replacing the one of the same id; a new local one gets the highest local number + 1. */
  save(row: Omit<HeldPurchase, 'number'> & { number?: number }): HeldPurchase {
    const rows = this.list();
    const old = rows.find((r) => String(r.id) === String(row.id));
    const number = old?.number ?? row.number ?? rows.reduce((m, r) => Math.max(m, Number(r.number) || 0), 0) + 1;
    const saved = { ...row, number } as HeldPurchase;
    this.write([saved, ...rows.filter((r) => String(r.id) !== String(row.id))]);
    return saved;
  }

  remove(id: string): void {
    this.write(this.list().filter((r) => String(r.id) !== id));
  }
}
