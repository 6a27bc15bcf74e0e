import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ProjectionSource } from '../../offline/projections/projection-source';
import { Row, flag, idOf } from '../../offline/projections/projection-rows';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import {
  OperationFilters, OperationRow, OperationsPage, OperationsSummary, filterDays, fromNativeRow, listOperations, pageOf, summarise,
} from './operations-list';
import { COLUMNS_SQL, OPERATION_TABLES, OperationTable, jobNames, narrowReadSql } from './operations-narrow-read';
import { OutboxJob } from '../../offline/store/job-row';

/** The query values the server is sent: nothing empty, absent or "all". */
export function operationParams(f: OperationFilters, paged = true): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(f)) {
    if (!paged && (k === 'page' || k === 'page_size')) continue;
    const t = v === undefined || v === null ? '' : String(v).trim();
    if (t && t !== 'all') out[k] = t;
  }
  return out;
}

const NAME_TABLES = ['clients', 'suppliers', 'funds', 'expense_categories'] as const;

/** The lookups that name a row's parties, fund and category: the mirror's, then the device's cached records. */
type Names = Record<(typeof NAME_TABLES)[number] | 'cachedClients' | 'cachedSuppliers' | 'cachedFunds', Row[]>;
const NO_NAMES: Names = { clients: [], suppliers: [], funds: [], expense_categories: [], cachedClients: [], cachedSuppliers: [], cachedFunds: [] };

/**
 * The operations log: the server's pages and summary; without the server, the
 * desktop's native feed (no user filter) or the list built on the device from
 * the mirror and the pending jobs.
 */
@Injectable({ providedIn: 'root' })
export class OperationsLogService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly src = inject(ProjectionSource);
  private readonly building = new Map<string, Promise<OperationRow[]>>();

  private get<T>(path: string, params: Record<string, string>): Promise<T> {
    return firstValueFrom(this.http.get<T>(apiUrl(API_PREFIX, path), { params: new HttpParams({ fromObject: params }) }));
  }

  private async online<T>(server: () => Promise<T>, device: () => Promise<T>): Promise<T> {
    if (!this.reach.isOnline()) return device();
    try {
      return await server();
    } catch (e) {
      if (isNetworkFailure(e)) return device();
      throw e;
    }
  }

  getOperations(f: OperationFilters): Promise<OperationsPage> {
    return this.online(() => this.get<OperationsPage>('audit/operations/', operationParams(f)), () => this.devicePage(f));
  }

  getSummary(f: OperationFilters): Promise<OperationsSummary> {
    return this.online(() => this.get<OperationsSummary>('audit/operations/summary/', operationParams(f, false)), async () => summarise(await this.summaryRows(f)));
  }

  exportExcel(f: OperationFilters): Promise<Blob> {
    return firstValueFrom(this.http.get(apiUrl(API_PREFIX, 'audit/operations/'), { params: new HttpParams({ fromObject: { ...operationParams(f, false), export: 'excel' } }), responseType: 'blob' }));
  }

  private today(): string {
    return todayIn(this.settings.regionalSettings().timezone);
  }

  /** The device's page: the native feed when it applies, else the list built here. */
  async devicePage(f: OperationFilters): Promise<OperationsPage> {
    const bridge = this.src.native();
    if (bridge && !(f.user && f.user !== 'all')) {
      try {
        const params: Row = { page: f.page ?? 1, page_size: f.page_size ?? 30, search: f.search ?? '', today_iso: this.today() };
        for (const k of ['type', 'method', 'status'] as const) if (f[k] && f[k] !== 'all') params[k] = f[k];
        for (const k of ['date_range', 'date_from', 'date_to'] as const) if (f[k]) params[k] = f[k];
        const answer = (await bridge.localOperations(await this.src.nativeDbName(), params)) as Row;
        const results = Array.isArray(answer?.['results']) ? (answer['results'] as Row[]) : null;
        if (results) {
          const page = Math.max(1, Number(f.page) || 1);
          const pages = Number(answer['total_pages']) || Math.max(1, Math.ceil((Number(answer['count']) || 0) / (Number(f.page_size) || 30)));
          return { count: Number(answer['count']) || results.length, next: page < pages ? 'offline-next' : null, previous: page > 1 ? 'offline-prev' : null, results: results.map(fromNativeRow), is_offline: true };
        }
      } catch {
        // The list built on the page answers instead.
      }
    }
    return pageOf(await this.scriptRows(f), f);
  }

  /**
   * Every row the device knows, filtered. A page and its summary asked
   * together share one build (over a large shop it takes seconds).
   */
  scriptRows(f: OperationFilters): Promise<OperationRow[]> {
    const { page: _page, page_size: _size, ...filters } = f;
    const key = JSON.stringify(filters);
    let build = this.building.get(key);
    if (!build) {
      build = this.buildScriptRows(filters).finally(() => this.building.delete(key));
      this.building.set(key, build);
    }
    return build;
  }

  /**
   * The rows the device-built summary counts. Beside the native feed's page
   * (no user filter), the mirror's SQL hands over only the documents the
   * period may keep, with the columns the log reads; the lists built here
   * then decide on them exactly as on every row.
   */
  private async summaryRows(f: OperationFilters): Promise<OperationRow[]> {
    const bridge = this.src.native();
    if (!bridge || (f.user && f.user !== 'all')) return this.scriptRows(f);
    try {
      const dbName = await this.src.nativeDbName();
      const { page: _page, page_size: _size, ...filters } = f;
      const [columns, jobs] = await Promise.all([bridge.dbQuery<{ t: string; c: string }>(dbName, COLUMNS_SQL), this.src.jobs()]);
      const present = new Map<string, Set<string>>();
      for (const { t, c } of columns) present.set(t, (present.get(t) ?? new Set<string>()).add(c));
      const days = filterDays(filters, this.today());
      const named = jobNames(jobs);
      const tables = Object.keys(OPERATION_TABLES) as OperationTable[];
      const read = await Promise.all(tables.map((t) => {
        const s = narrowReadSql(t, present.get(t) ?? new Set(), days, named);
        return s ? bridge.dbQuery<Row>(dbName, s.sql, s.params) : Promise.resolve([] as Row[]);
      }));
      const docs = Object.fromEntries(tables.map((t, i) => [t, read[i]])) as Record<OperationTable, Row[]>;
      // Names only reach the rows' texts, which only a search reads.
      const names = (filters.search ?? '').trim()
        ? { ...(await this.src.tables(NAME_TABLES)), ...(await this.cachedNames()) } : NO_NAMES;
      return this.listRows(filters, docs, jobs, names);
    } catch {
      return this.scriptRows(f);
    }
  }

  private async buildScriptRows(f: OperationFilters): Promise<OperationRow[]> {
    const [t, jobs, names] = await Promise.all([this.src.tables([...Object.keys(OPERATION_TABLES) as OperationTable[], ...NAME_TABLES]), this.src.jobs(), this.cachedNames()]);
    return this.listRows(f, t, jobs, { ...t, ...names });
  }

  private async cachedNames(): Promise<Pick<Names, 'cachedClients' | 'cachedSuppliers' | 'cachedFunds'>> {
    const [cachedClients, cachedSuppliers, cachedFunds] = await Promise.all([this.src.cached('clients'), this.src.cached('suppliers'), this.src.cached('funds')]);
    return { cachedClients, cachedSuppliers, cachedFunds };
  }

  /** The log's rows of the documents given, with the pending jobs laid over them, filtered. */
  private listRows(f: OperationFilters, t: Record<OperationTable, Row[]>, jobs: OutboxJob[], n: Names): OperationRow[] {
    const user = this.auth.currentUser();
    const withCached = (mirror: Row[], cached: Row[]) => {
      const known = new Set(mirror.map((r) => idOf(r['id'])));
      return [...mirror, ...cached.filter((c) => !known.has(idOf(c['id'])))];
    };
    return listOperations({
      sales: t.sales, clientPayments: t.client_payments, expenses: t.expenses, saleReturns: t.sale_returns, purchases: t.purchases,
      purchaseReturns: t.purchase_returns, supplierPayments: t.supplier_payments, fundTransfers: t.fund_transfers,
      clients: withCached(n.clients, n.cachedClients), suppliers: withCached(n.suppliers, n.cachedSuppliers), funds: withCached(n.funds, n.cachedFunds),
      categories: n.expense_categories, jobs,
      user: user ? { id: String(user.id), name: user.full_name || user.username } : null,
    }, f, this.today(), this.settings.regionalSettings().timezone);
  }

  /** A sale as the device holds it: a pending job's, else the mirror's with its items. */
  async findLocalSale(id: unknown, clientUuid?: unknown): Promise<Row | null> {
    const key = idOf(id);
    const uuid = idOf(clientUuid);
    const jobs = await this.src.jobs();
    const job = jobs.find((j) => j.type === 'sale' && (`offline-${j.id}` === key || idOf(j.payload['id']) === key || (uuid && (idOf(j.client_uuid) === uuid || idOf(j.payload['client_uuid']) === uuid))));
    const cancelled = (target: string) => jobs.some((j) => j.type === 'sale_cancel' && (idOf(j.entity_id) === target || idOf(j.payload['id']) === target));
    if (job) return { ...job.payload, id: key || `offline-${job.id}`, is_pending_sync: true, is_cancelled: flag(job.payload['is_cancelled']) || cancelled(key) };
    const sales = await this.src.table('sales');
    const sale = sales.find((s) => idOf(s['id']) === key || (uuid && idOf(s['client_uuid']) === uuid));
    if (!sale) return null;
    const items = (await this.src.table('sale_items')).filter((i) => idOf(i['sale']) === idOf(sale['id']));
    return { ...sale, items: Array.isArray(sale['items']) && (sale['items'] as Row[]).length ? sale['items'] : items, is_cancelled: flag(sale['is_cancelled']) || cancelled(idOf(sale['id'])) };
  }

  async findLocalSaleReturn(id: unknown): Promise<Row | null> {
    const key = idOf(id);
    const jobs = await this.src.jobs();
    const job = jobs.find((j) => j.type === 'sale_return' && (`offline-${j.id}` === key || idOf(j.payload['id']) === key));
    if (job) return { ...job.payload, id: key, is_pending_sync: true };
    const ret = (await this.src.table('sale_returns')).find((r) => idOf(r['id']) === key);
    if (!ret) return null;
    const items = (await this.src.table('sale_return_items')).filter((i) => idOf(i['sale_return'] ?? i['return']) === key);
    return { ...ret, items: Array.isArray(ret['items']) && (ret['items'] as Row[]).length ? ret['items'] : items };
  }
}
