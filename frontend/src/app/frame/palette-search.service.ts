import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { NativeSearchService } from '../offline/search/native-search.service';
import { searchClientList, searchSupplierList } from '../offline/search/party-matchers';
import { clientRecord, supplierRecord } from '../offline/search/records';
import { LOCAL_DATABASE } from '../offline/store/local-database';
import { PosCatalogService } from '../domain/catalog/pos-catalog.service';
import { API_PREFIX, apiUrl } from '../core/session/api-paths';
import { AuthService } from '../core/session/auth.service';
import { StoreSettingsService } from '../core/settings/store-settings.service';
import { ReachabilityService } from '../core/session/reachability.service';
import { silent } from '../core/session/request-options';

type Row = Record<string, unknown>;

export interface PaletteHit {
  kind: 'client' | 'supplier' | 'product' | 'operation' | 'journal_entry';
  id: string;
  label: string;
  /** The money figure of the row: a balance, a sale price, a document's amount or an entry's total debit. */
  amount: unknown;
  /** A document's counterparty or an entry's description. */
  sub?: string;
  /** An operation's type ("sale", "purchase", "transfer", ...). */
  type?: string;
  /** The text that finds the document in its list: its number. */
  number?: string;
}

export const LIVE_RIGHTS = {
  client: ['clients.view', 'sales.create', 'sales.return', 'restaurant.settle', 'online_orders.manage', 'dashboard.debts'],
  supplier: ['suppliers.view', 'purchases.create', 'purchases.return', 'products.create', 'products.edit'],
  product: ['products.view', 'sales.create', 'sales.return', 'purchases.create', 'purchases.return', 'inventory.view', 'restaurant.take_orders',
    'restaurant.manage_tables', 'online_orders.manage'],
  operation: ['reports.view'],
  journal_entry: ['accounting.view'],
} as const;

const PER_SOURCE = 5;
const LIST_TTL_MS = 30_000;

const listOf = (reply: unknown): Row[] => {
  const list = Array.isArray(reply) ? reply : reply && typeof reply === 'object' && Array.isArray((reply as Row)['results']) ? (reply as Row)['results'] as unknown[] : [];
  return list.filter((r): r is Row => typeof r === 'object' && r !== null);
};

/**
 * The palette's live results: clients, suppliers and products, five of
 * each. On the desktop the native search indexes answer; in a browser the
 * page's own matchers over the shop's lists (the catalogue for products).
 * Documents and journal entries come from the server, five of each.
 */
@Injectable({ providedIn: 'root' })
export class PaletteSearchService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly native = inject(NativeSearchService);
  private readonly catalog = inject(PosCatalogService);
  private readonly settings = inject(StoreSettingsService);
  private readonly lists = new Map<string, { at: number; rows: Row[] }>();

  /** Every source the user may see, in parallel; a failed source gives no rows. */
  async search(query: string): Promise<PaletteHit[]> {
    const q = query.trim();
    if (q.length < 2) return [];
    const sources: Promise<PaletteHit[]>[] = [];
    if (this.auth.can([...LIVE_RIGHTS.client])) sources.push(this.clients(q).catch(() => []));
    if (this.auth.can([...LIVE_RIGHTS.supplier])) sources.push(this.suppliers(q).catch(() => []));
    if (this.auth.can([...LIVE_RIGHTS.product])) sources.push(this.products(q).catch(() => []));
    if (this.auth.can([...LIVE_RIGHTS.operation])) sources.push(this.operations(q).catch(() => []));
    if (this.auth.can([...LIVE_RIGHTS.journal_entry]) && this.settings.enableLedger()) sources.push(this.journalEntries(q).catch(() => []));
    return (await Promise.all(sources)).flat();
  }

  private async clients(q: string): Promise<PaletteHit[]> {
    const rows = (await this.native.searchClientsNative(q, PER_SOURCE, 0))
      ?? searchClientList((await this.list('clients/', 'clients')).map(clientRecord), q).slice(0, PER_SOURCE);
    return rows.slice(0, PER_SOURCE).map((c) => ({ kind: 'client', id: String(c['id']), label: String(c['client_name'] ?? ''), amount: c['balance'] }));
  }

  private async suppliers(q: string): Promise<PaletteHit[]> {
    const rows = (await this.native.searchSuppliersNative(q, PER_SOURCE, 0))
      ?? searchSupplierList((await this.list('suppliers/', 'suppliers')).map(supplierRecord), q).slice(0, PER_SOURCE);
    return rows.slice(0, PER_SOURCE).map((s) => ({ kind: 'supplier', id: String(s['id']), label: String(s['supplier_name'] ?? ''), amount: s['balance'] }));
  }

  private async products(q: string): Promise<PaletteHit[]> {
    const page = await this.native.searchProductsNative(q, { limit: PER_SOURCE });
    let rows: Row[] | null = page?.items ?? null;
    if (!rows && this.catalog.index.size > 0) rows = this.catalog.index.search(q, PER_SOURCE) as Row[];
    if (!rows && this.reach.isOnline()) {
      rows = listOf(await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'products/'), { params: { pagination: 'false', q }, context: silent() })));
    }
    return (rows ?? []).slice(0, PER_SOURCE).map((p) => ({ kind: 'product', id: String(p['id']), label: String(p['product_name'] ?? ''), amount: p['sale_price'] }));
  }

  /** Documents of every date whose number, counterparty or note holds the text. */
  private async operations(q: string): Promise<PaletteHit[]> {
    const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'audit/operations/'),
      { params: { search: q, page: 1, page_size: PER_SOURCE, date_range: 'all' }, context: silent() }));
    return listOf(reply).slice(0, PER_SOURCE).map((o) => {
      const number = typeof o['serial'] === 'string' ? o['serial'] : '';
      return {
        kind: 'operation', id: String(o['id']), type: String(o['type'] ?? ''), number,
        label: [o['typeLabel'], number].filter((t) => typeof t === 'string' && t).join(' '), sub: String(o['counterparty'] ?? ''), amount: o['amount'],
      };
    });
  }

  private async journalEntries(q: string): Promise<PaletteHit[]> {
    const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'accounting/entries/'), { params: { search: q, page: 1 }, context: silent() }));
    return listOf(reply).slice(0, PER_SOURCE).map((e) => {
      const number = String(e['entry_number'] ?? e['id']);
      return { kind: 'journal_entry', id: String(e['id']), number, label: `قيد ${number}`, sub: String(e['description'] ?? ''), amount: e['total_debit'] };
    });
  }

  /** The shop's list from the server (kept 30 s), else the device's cached documents. */
  private async list(path: string, collection: string): Promise<Row[]> {
    const kept = this.lists.get(path);
    if (kept && Date.now() - kept.at < LIST_TTL_MS) return kept.rows;
    if (this.reach.isOnline()) {
      try {
        const rows = listOf(await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, path), { context: silent() })));
        this.lists.set(path, { at: Date.now(), rows });
        return rows;
      } catch {
        // The device's copy below.
      }
    }
    const docs = (await this.db.table(collection).toArray().catch(() => [])) as Row[];
    return docs.map((d) => ({ ...(typeof d['raw'] === 'object' && d['raw'] ? d['raw'] as Row : {}), id: d['id'],
      client_name: d['client_name'] ?? d['name'], supplier_name: d['supplier_name'] ?? d['name'], phone: d['phone'], balance: d['balance'] }));
  }
}
