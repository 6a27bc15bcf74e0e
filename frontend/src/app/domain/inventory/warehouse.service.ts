import { HttpClient } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { LOCAL_DATABASE } from '../../offline/store/local-database';

export type WarehouseType = 'showroom' | 'warehouse';

export interface Warehouse {
  id: number | string;
  name: string;
  warehouse_type: WarehouseType;
  is_default: boolean;
  is_active: boolean;
  note?: string;
  created_at?: string;
  /** Figures the list shows: products with stock above 0 and their value. */
  products_in_stock?: number;
  stock_value?: string;
}

const WAREHOUSES_KEY = 'kesto_warehouses';

/** The default first, then by name in Arabic order. */
export function orderWarehouses(list: readonly Warehouse[]): Warehouse[] {
  const collator = new Intl.Collator('ar');
  return [...list].sort((a, b) => Number(b.is_default) - Number(a.is_default) || collator.compare(a.name, b.name));
}

function warehouseOf(row: Record<string, unknown>): Warehouse {
  return {
    id: row['id'] as number | string, name: String(row['name'] ?? ''), warehouse_type: row['warehouse_type'] === 'warehouse' ? 'warehouse' : 'showroom',
    is_default: row['is_default'] === true || row['is_default'] === 1, is_active: row['is_active'] !== false && row['is_active'] !== 0,
    note: String(row['note'] ?? ''), created_at: row['created_at'] as string | undefined,
    ...(row['products_in_stock'] !== undefined ? { products_in_stock: Number(row['products_in_stock']) } : {}),
    ...(row['stock_value'] !== undefined ? { stock_value: String(row['stock_value']) } : {}),
  };
}

/**
 * The shop's warehouses: the server's list (kept on the device under
 * `kesto_warehouses`), else the mirror's or the kept list; the default one
 * is where sales and receipts go.
 */
@Injectable({ providedIn: 'root' })
export class WarehouseService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly db = inject(LOCAL_DATABASE);
  readonly warehouses = signal<Warehouse[]>([]);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `inventory/${path}`);
  }

  private key(): string {
    return shopScopedKey(WAREHOUSES_KEY, this.store);
  }

  /** Every warehouse (active ones only when asked), the default first. */
  async list(activeOnly = false): Promise<Warehouse[]> {
    let rows: Warehouse[];
    try {
      if (!this.reach.isOnline()) throw new Error('offline');
      rows = listOf<Record<string, unknown>>(await firstValueFrom(this.http.get<unknown>(this.url('warehouses/')))).map(warehouseOf);
      this.store.set(this.key(), JSON.stringify(rows.map(({ products_in_stock: _p, stock_value: _v, ...w }) => w)));
    } catch (error) {
      if (this.reach.isOnline() && !isNetworkFailure(error)) throw error;
      const mirror = await this.db.mirrorRows('SELECT * FROM "warehouses" WHERE COALESCE("is_deleted", 0) = 0').catch(() => []);
      rows = mirror.length ? mirror.map(warehouseOf) : readJson<Warehouse[]>(this.store, this.key(), []).map((w) => warehouseOf(w as unknown as Record<string, unknown>));
    }
    const ordered = orderWarehouses(rows);
    this.warehouses.set(ordered);
    return activeOnly ? ordered.filter((w) => w.is_active) : ordered;
  }

  /** The default warehouse (else the first active one), or null when the shop has none. */
  async defaultWarehouse(): Promise<Warehouse | null> {
    const list = await this.list(true).catch(() => [] as Warehouse[]);
    return list.find((w) => w.is_default) ?? list[0] ?? null;
  }

  async create(fields: Pick<Warehouse, 'name' | 'warehouse_type'> & { note?: string }): Promise<Warehouse> {
    const saved = warehouseOf(await firstValueFrom(this.http.post<Record<string, unknown>>(this.url('warehouses/'), fields)));
    await this.list().catch(() => undefined);
    return saved;
  }

  async update(id: Warehouse['id'], fields: Partial<Warehouse>): Promise<Warehouse> {
    const saved = warehouseOf(await firstValueFrom(this.http.patch<Record<string, unknown>>(this.url(`warehouses/${id}/`), fields)));
    await this.list().catch(() => undefined);
    return saved;
  }

  async setDefault(id: Warehouse['id']): Promise<void> {
    await firstValueFrom(this.http.post(this.url(`warehouses/${id}/set-default/`), {}));
    await this.list().catch(() => undefined);
  }

  async remove(id: Warehouse['id']): Promise<void> {
    await firstValueFrom(this.http.delete(this.url(`warehouses/${id}/`)));
    await this.list().catch(() => undefined);
  }
}
