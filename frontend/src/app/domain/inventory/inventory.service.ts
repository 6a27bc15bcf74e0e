import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { ProductService } from '../products/product.service';
import { MOVEMENT_LABELS, pendingMovementRows, warehouseQuantities } from './movement-rows';

type Row = Record<string, unknown>;

export interface Page<T = Row> {
  count: number;
  next: string | null;
  results: T[];
  is_offline_snapshot?: boolean;
}

/** Where a list came from: the server, or the device with the time of its last sync. */
export interface Read<T> {
  value: T;
  offline: boolean;
  lastSyncAt: number | null;
}

export const TRANSFER_FOLDED = 'أُلغي التحويل المحلي قبل المزامنة وعُكس أثره فوراً';
export const TRANSFER_ONLINE_ONLY = 'إلغاء التحويل مضبوط «متصل فقط» حسب سياسة المحل';
export const TRANSFER_NOT_FOUND = 'تعذّر العثور على التحويل محلياً';

/**
 * Stock, movements and transfers: lists from the server, else (a network
 * failure or offline) from the device with the outbox's pending jobs;
 * adjustments, damages and transfers through the offline write path.
 */
@Injectable({ providedIn: 'root' })
export class InventoryService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly writes = inject(OfflineWriteService);
  private readonly mirror = inject(MirrorSyncService);
  private readonly products = inject(ProductService);
  private readonly db = inject(LOCAL_DATABASE);

  url(path: string): string {
    return apiUrl(API_PREFIX, `inventory/${path}`);
  }

  get<T>(path: string, params: Record<string, string | number> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }) }));
  }

  /** A quiet post tells the user nothing itself when refused (the caller has its own text). */
  post<T = Row>(path: string, body: unknown = {}, quiet = false): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body, quiet ? { context: silent() } : {}));
  }

  /** The server's answer; on a network failure or offline, the device's, with the last sync time. */
  async read<T>(online: () => Promise<T>, offline: () => Promise<T>): Promise<Read<T>> {
    const local = async () => ({ value: await offline(), offline: true, lastSyncAt: this.mirror.lastSyncAt() });
    if (!this.reach.isOnline()) return local();
    try {
      return { value: await online(), offline: false, lastSyncAt: null };
    } catch (error) {
      if (isNetworkFailure(error)) return local();
      throw error;
    }
  }

  jobs(): Promise<OutboxJob[]> {
    return this.db.offlineQueue.toArray().catch(() => []) as Promise<OutboxJob[]>;
  }

  /** Stock rows of one warehouse (or every product's total): the server, else the device's products. */
  stock(warehouse: string | null, withZero = false): Promise<Read<Row[]>> {
    return this.read(
      async () => {
        if (warehouse) return listOf<Row>(await this.get<unknown>(`warehouses/${warehouse}/stock/`, withZero ? { nonzero: 'false' } : {}));
        const list = await this.products.getCatalogue();
        return list.filter((p) => p.track_stock !== false && p.product_type !== 'service' && p.is_variant_parent !== true)
          .map((p) => ({ product: p.id, product_name: p.product_name, barcode: p.barcode, unit: p['unit'] ?? 'حبة', quantity: String(p.stock_quantity ?? 0), sale_price: p.sale_price,
            purchase_price: p['purchase_price'], average_cost: p['average_cost'], category: p.category, min_stock_alert: p['min_stock_alert'], units: p.units ?? [] }))
          .filter((r) => withZero || Number(r.quantity) !== 0);
      },
      async () => {
        const local = await this.products.getProductsFromLocal('');
        // A warehouse holds what its own stock rows and pending moves say, not the product's total.
        const held = warehouse ? await this.localWarehouseStock(warehouse) : null;
        return local.filter((p) => p.track_stock !== false && p.product_type !== 'service')
          .map((p) => ({ product: p.id, product_name: p.product_name, barcode: p.barcode, unit: p['unit'] ?? 'حبة',
            quantity: String(held ? held.get(String(p.id)) ?? 0 : p.stock_quantity ?? 0), sale_price: p.sale_price,
            purchase_price: p['purchase_price'], average_cost: p['average_cost'], units: p.units ?? [] }))
          .filter((r) => !held || withZero || Number(r.quantity) !== 0);
      },
    );
  }

  /** The products the activity dates (and supplier) keep: GET products/activity/ with those filters. */
  productActivity(filters: Record<string, string>): Promise<Row[]> {
    return firstValueFrom(this.http.get<Row[]>(this.products.url('products/activity/'), { params: new HttpParams({ fromObject: filters }) }));
  }

  /** One product's stock in a warehouse: the server's, else the device's for that warehouse; null when unknown. */
  async stockIn(product: string | number, warehouse: string | number): Promise<number | null> {
    try {
      if (!this.reach.isOnline()) throw new Error('offline');
      const rows = await this.get<Row[]>(`product-warehouses/${product}/`);
      const row = rows.find((r) => String(r['warehouse']) === String(warehouse));
      return row ? Number(row['quantity']) : null;
    } catch {
      const held = await this.localWarehouseStock(String(warehouse));
      if (held) return held.get(String(product)) ?? 0;
      const p = (await this.products.getProductsFromLocal('')).find((x) => String(x.id) === String(product));
      return p ? Number(p.stock_quantity ?? 0) : null;
    }
  }

  /**
   * Each product's quantity in one warehouse on the device (the mirror's
   * stock rows and the pending moves); null while the device holds no stock
   * rows of that warehouse, when only the products' totals are known.
   */
  private async localWarehouseStock(warehouse: string): Promise<Map<string, number> | null> {
    const rows = await this.db.mirrorRows('SELECT * FROM "product_stocks" WHERE CAST("warehouse" AS TEXT) = ? AND COALESCE("is_deleted", 0) = 0', [warehouse]).catch(() => []);
    return rows.length ? warehouseQuantities(rows, await this.jobs(), warehouse) : null;
  }

  /** The ledger's page with the device's pending movements first; offline, the pending ones alone. */
  async movements(filters: Record<string, string>, page = 1): Promise<Read<Page>> {
    const names = await this.productNames();
    const named = (r: Row): Row => ({ ...r, product_name: r['product_name'] ?? names.get(String(r['product'])) ?? null });
    const pending = pendingMovementRows(await this.jobs(), filters).map(named);
    return this.read(
      async () => {
        const reply = await this.get<Page>('movements/', { ...filters, page });
        return { ...reply, results: page === 1 ? [...pending, ...reply.results] : reply.results };
      },
      async () => {
        const by = (['product', 'warehouse'] as const).filter((k) => filters[k]);
        const mirror = await this.db.mirrorRows(`SELECT * FROM "stock_movements" WHERE COALESCE("is_deleted", 0) = 0${by.map((k) => ` AND CAST("${k}" AS TEXT) = ?`).join('')} `
          + 'ORDER BY "created_at" DESC LIMIT 50', by.map((k) => filters[k])).catch(() => []);
        const rows = mirror.map((m) => named({ ...m, movement_type_label: MOVEMENT_LABELS[String(m['movement_type'])] ?? m['movement_type'] }));
        return { count: pending.length + rows.length, next: null, results: [...pending, ...rows], is_offline_snapshot: true };
      },
    );
  }

  /** An adjustment or a damage (job "stock_movement"). */
  postMovement(body: { product: string | number; quantity_delta: string; movement_type: 'adjustment' | 'damage'; warehouse: string | number | null; note: string }): Promise<Row> {
    return firstValueFrom(this.writes.executeCreate({ url: this.url('movements/'), payload: body, jobType: 'stock_movement', omitClientUuidInBody: true }));
  }

  reverseDamage(id: string | number, note = ''): Promise<Row> {
    return this.post(`movements/${id}/reverse/`, note ? { note } : {});
  }

  async transfers(page = 1): Promise<Read<Page>> {
    const jobs = await this.jobs();
    const names = await this.productNames();
    // A transfer the server refused stays listed with its refusal, so that it can be told and cancelled.
    const pending = jobs.filter((j) => j.type === 'stock_transfer' && j.status !== 'synced').map((j) => ({
      ...j.payload, id: j.payload?.['id'] ?? `offline-${j.id}`, is_pending_sync: true, ...(j.status === 'failed' ? { sync_refusal: j.error || 'رفض الخادم التحويل' } : {}),
      items: ((j.payload?.['items'] as Row[]) ?? []).map((i) => ({ ...i, product_name: i['product_name'] ?? names.get(String(i['product'])) ?? null })),
    }) as Row);
    return this.read(
      async () => {
        const reply = await this.get<Page>('transfers/', { page });
        return { ...reply, results: page === 1 ? [...pending, ...reply.results] : reply.results };
      },
      async () => {
        const kept = await this.localTransfers(names);
        return { count: pending.length + kept.length, next: null, results: [...pending, ...kept], is_offline_snapshot: true };
      },
    );
  }

  /** The mirror's newest transfers with their lines, named from the device's products. */
  private async localTransfers(names: Map<string, string>): Promise<Row[]> {
    const rows = await this.db.mirrorRows('SELECT * FROM "stock_transfers" WHERE COALESCE("is_deleted", 0) = 0 ORDER BY "created_at" DESC LIMIT 50').catch(() => []);
    if (!rows.length) return [];
    const lines = await this.db.mirrorRows('SELECT * FROM "stock_transfer_items" WHERE COALESCE("is_deleted", 0) = 0').catch(() => []);
    return rows.map((t) => ({
      ...t, items: lines.filter((l) => String(l['transfer']) === String(t['id'])).map((l) => ({ ...l, product_name: l['product_name'] ?? names.get(String(l['product'])) ?? null })),
    }));
  }

  /** Product id → name, from the device's products. */
  private async productNames(): Promise<Map<string, string>> {
    const local = await this.products.getProductsFromLocal('').catch(() => []);
    return new Map(local.map((p) => [String(p.id), String(p.product_name ?? '')]));
  }

  createTransfer(body: { from_warehouse: string | number; to_warehouse: string | number; items: { product: string | number; quantity: string }[]; note: string }): Promise<Row> {
    const id = `offline-${uuidV4()}`;
    return firstValueFrom(this.writes.executeCreate({ url: this.url('transfers/'), payload: { ...body, id }, queuePayload: { ...body, id }, jobType: 'stock_transfer', localEntityId: id, entityId: id }));
  }

  /**
   * Cancels a transfer: one still pending on the device is folded away (its
   * job removed, nothing sent); else the reversal goes to the server, or is
   * queued when offline unless the shop's policy keeps it online only.
   */
  async cancelTransfer(transfer: Row): Promise<{ folded: boolean }> {
    const id = String(transfer['id'] ?? '');
    if (id.startsWith('offline-')) {
      const job = (await this.jobs()).find((j) => j.type === 'stock_transfer' && (String(j.payload?.['id'] ?? '') === id || `offline-${j.id}` === id));
      if (!job || job.id === undefined) throw new Error(TRANSFER_NOT_FOUND);
      if (!(await this.db.deleteJobIfPending(job.id))) throw new Error('التحويل قيد الإرسال الآن — أعد المحاولة بعد لحظات.');
      this.db.announceChange('offlineQueue');
      return { folded: true };
    }
    if (this.writes.isBlockedOfflineByPolicy('stock_transfer_cancel')) throw new Error(TRANSFER_ONLINE_ONLY);
    await firstValueFrom(this.writes.executeCancel({ url: this.url(`transfers/${id}/cancel/`), jobType: 'stock_transfer_cancel', entityId: id, beforeDoc: transfer }));
    return { folded: false };
  }
}
