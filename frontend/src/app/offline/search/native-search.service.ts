import { Injectable, inject } from '@angular/core';
import { withPendingBalances } from '../effects/pending-overlays';
import { MIRROR_SYNC } from '../native/desktop-runtime';
import { currentTenantKey, desktopDbName } from '../native/db-name';
import { NativeOfflineBridge, createNativeOfflineBridge } from '../native/native-bridge';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from '../../core/platform/native-invoke';
import { OutboxJob } from '../store/job-row';
import { LOCAL_DATABASE } from '../store/local-database';
import { clientRecord, productRecord, supplierRecord } from './records';

type Row = Record<string, unknown>;

/** What the till's fast search passes on to the native product search. */
export interface NativeProductSearchOptions {
  limit?: number;
  offset?: number;
  category_filter?: string;
  favorite_ids?: string[];
  favorite_order?: Record<string, number>;
  sort_order?: string;
  [key: string]: unknown;
}

export interface NativeProductPage {
  items: Row[];
  total: number;
  tookMs: number;
}

export interface NativeBarcodeMatch {
  product: Row;
  unit: Row | null;
  matchKind: string;
}

/** The mirror's own sign that it has been loaded, when the mirror service says nothing. */
const BOOTSTRAPPED_SQL = "SELECT value FROM local_meta WHERE key = 'mobile_sync_bootstrapped'";
const BOOTSTRAP_CHECK_MS = 5_000;

const isRecord = (v: unknown): v is Row => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * The desktop's native search indexes over the shop's mirror. Every call
 * answers null when the native search cannot be used (web mode, mirror not
 * loaded) or fails, and the caller falls back to the page's own matchers.
 */
@Injectable({ providedIn: 'root' })
export class NativeSearchService {
  private readonly injected = inject(DESKTOP_NATIVE_INVOKE, { optional: true });
  private readonly db = inject(LOCAL_DATABASE);
  private readonly mirror = inject(MIRROR_SYNC, { optional: true }) as ({ bootstrapped?: () => boolean } | null);
  private bridge: NativeOfflineBridge | null | undefined;
  private bootstrapped: { value: boolean; at: number } | null = null;

  private native(): NativeOfflineBridge | null {
    if (this.bridge === undefined) {
      const invoke = resolveNativeInvoke(this.injected);
      this.bridge = invoke ? createNativeOfflineBridge(invoke) : null;
    }
    return this.bridge;
  }

  private dbName(): string {
    return this.db.getDesktopDbName() || desktopDbName(currentTenantKey());
  }

  /** The native search applies: on the desktop, with an injected bridge or a loaded mirror. */
  async available(): Promise<boolean> {
    if (!this.native()) return false;
    if (this.injected) return true;
    if (this.mirror?.bootstrapped?.() === true) return true;
    const now = Date.now();
    if (this.bootstrapped && now - this.bootstrapped.at < BOOTSTRAP_CHECK_MS) return this.bootstrapped.value;
    let value = false;
    try {
      const rows = await this.db.mirrorRows(BOOTSTRAPPED_SQL);
      value = String(rows[0]?.['value'] ?? '') === '1';
    } catch {
      value = false;
    }
    this.bootstrapped = { value, at: now };
    return value;
  }

  private async call<T>(fn: (bridge: NativeOfflineBridge, dbName: string) => Promise<unknown>, map: (reply: unknown) => T | null): Promise<T | null> {
    if (!(await this.available())) return null;
    try {
      return map(await fn(this.native()!, this.dbName()));
    } catch {
      return null;
    }
  }

  searchProductsNative(query: string, options: NativeProductSearchOptions = {}): Promise<NativeProductPage | null> {
    return this.call((b, dbName) => b.searchProducts(dbName, { query, ...options }), (reply) => {
      if (!isRecord(reply) || !Array.isArray(reply['items'])) return null;
      const items = (reply['items'] as unknown[]).filter(isRecord).map((item) =>
        productRecord(item, null, Array.isArray(item['units']) ? (item['units'] as Row[]) : null));
      const total = Number(reply['total']);
      return { items, total: Number.isFinite(total) ? total : items.length, tookMs: Number(reply['took_ms']) || 0 };
    });
  }

  lookupBarcodeNative(code: string): Promise<NativeBarcodeMatch | null> {
    const text = String(code ?? '').trim();
    if (text === '') return Promise.resolve(null);
    return this.call((b, dbName) => b.searchLookupBarcode(dbName, text), (reply) => {
      if (!isRecord(reply) || !isRecord(reply['product'])) return null;
      const unit = isRecord(reply['matched_unit']) ? reply['matched_unit'] : null;
      const product = reply['product'];
      return { product: productRecord(product, null, Array.isArray(product['units']) ? (product['units'] as Row[]) : null), unit, matchKind: String(reply['match_kind'] ?? 'barcode') };
    });
  }

  async searchClientsNative(query: string, limit = 50, offset = 0): Promise<Row[] | null> {
    const rows = await this.call((b, dbName) => b.searchClients(dbName, query, { limit, offset }), itemsOf);
    return rows ? this.withPending(rows.map(clientRecord), 'client') : null;
  }

  async searchSuppliersNative(query: string, limit = 50, offset = 0, includeInactive = false): Promise<Row[] | null> {
    const rows = await this.call((b, dbName) => b.searchSuppliers(dbName, query, { limit, offset, includeInactive }), itemsOf);
    return rows ? this.withPending(rows.map(supplierRecord), 'supplier') : null;
  }

  /** Drops the native indexes of one table (or all) so the next search rebuilds them. */
  async invalidate(table?: string): Promise<boolean> {
    const bridge = this.native();
    if (!bridge) return false;
    try {
      await bridge.searchInvalidate(this.dbName(), table);
      return true;
    } catch {
      return false;
    }
  }

  /** Balances with the queued jobs' effects laid over them, as the server will see them. */
  private async withPending(rows: Row[], kind: 'client' | 'supplier'): Promise<Row[]> {
    let jobs: OutboxJob[] = [];
    try {
      jobs = (await this.db.offlineQueue.toArray()) as OutboxJob[];
    } catch {
      return rows;
    }
    if (!jobs.length) return rows;
    return withPendingBalances(rows, jobs, kind, { balanceFormat: 'api', decimals: 2 });
  }
}

function itemsOf(reply: unknown): Row[] | null {
  if (Array.isArray(reply)) return reply.filter(isRecord);
  if (isRecord(reply) && Array.isArray(reply['items'])) return (reply['items'] as unknown[]).filter(isRecord);
  return null;
}
