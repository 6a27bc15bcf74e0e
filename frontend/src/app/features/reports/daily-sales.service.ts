import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { isDesktop } from '../../core/platform/desktop-mode';
import { currentTenantKey } from '../../offline/native/db-name';
import { buildLocalDailySalesReport } from '../../offline/projections/daily-sales-report';
import { ProjectionSource } from '../../offline/projections/projection-source';
import { idOf } from '../../offline/projections/projection-rows';
import { OutboxJob } from '../../offline/store/job-row';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { FallbackRead, readWithFallback } from '../../shared/offline-read/read-with-fallback';
import { readSnapshot, snapshotScope } from '../../shared/offline-read/screen-snapshot';
import { OperationsLogService } from '../../domain/reports/operations-log.service';

type Row = Record<string, unknown>;

export interface SalesReportParams {
  period?: string;
  date?: string;
  from?: string;
  to?: string;
  branch_id?: string;
  warehouse_id?: string;
  method?: string;
  type?: string;
}

export const INVOICE_NOT_FOUND_LOCALLY = 'تعذر العثور على تفاصيل الفاتورة محلياً';

/** How a cancel ended: folded into a sale still on the device, queued, or done by the server. */
export type SaleCancelOutcome = 'folded' | 'queued' | 'online';

export function cancelOutcome(reply: Row): SaleCancelOutcome {
  if (reply['folded_locally']) return 'folded';
  return reply['is_offline'] ? 'queued' : 'online';
}

const MARKED_TYPES = new Set(['sale', 'sale_edit', 'sale_return', 'payment']);

/** Feed rows marked from the queue: pending cancels, and rows a job still stands for. */
export function markFeedFromQueue(feed: Row[], jobs: readonly OutboxJob[]): Row[] {
  const live = jobs.filter((j) => j.status !== 'failed');
  const cancels = new Set(live.filter((j) => j.type === 'sale_cancel' || j.type === 'sale_return_cancel').map((j) => idOf(j.entity_id) || idOf(j.payload?.['id'])));
  const pending = new Set<string>();
  for (const j of live) {
    if (!MARKED_TYPES.has(j.type)) continue;
    for (const k of [`offline-${j.id}`, idOf(j.client_uuid), idOf(j.payload?.['id']), idOf(j.entity_id)]) if (k && k !== 'offline-undefined') pending.add(k);
  }
  return feed.map((r) => {
    const id = idOf(r['id']);
    if (cancels.has(id)) return { ...r, is_pending_sync: true, is_pending_cancel: true };
    return pending.has(id) ? { ...r, is_pending_sync: true } : r;
  });
}

/** The sales report: the server's, else built on the device from the mirror and the queue, else the saved copy. */
@Injectable({ providedIn: 'root' })
export class DailySalesService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly src = inject(ProjectionSource);
  private readonly log = inject(OperationsLogService);
  private readonly writes = inject(OfflineWriteService);

  snapshotKey(p: SalesReportParams): string {
    const parts = [p.period ?? 'day', p.date ?? '', p.from ?? '', p.to ?? '', p.branch_id ?? 'all', p.warehouse_id ?? '', p.method ?? 'all', p.type ?? 'all'];
    return `kesto_daily_sales_report::${snapshotScope(this.store)}::${parts.join('|')}`;
  }

  getDailySalesReport(p: SalesReportParams): Promise<Row> {
    const params: Record<string, string> = {};
    for (const [k, v] of Object.entries(p)) if (v !== undefined && v !== null && v !== '') params[k] = String(v);
    return firstValueFrom(this.http.get<Row>(apiUrl(API_PREFIX, 'reports/daily-sales/'), { params: new HttpParams({ fromObject: params }) }));
  }

  getDailySalesReportWithSnapshot(p: SalesReportParams): Promise<FallbackRead<Row>> {
    return readWithFallback<Row>({
      online: this.reach.isOnline(), server: () => this.getDailySalesReport(p), store: this.store, snapshotKey: this.snapshotKey(p),
      device: async () => ((await this.src.ready()) ? this.deviceReport(p) : null),
    });
  }

  /** The report built on the device; dates are the shop's. */
  async deviceReport(p: SalesReportParams): Promise<{ data: Row; savedAt: string | null }> {
    const names = ['sales', 'sale_items', 'sale_payments', 'sale_returns', 'sale_return_items', 'client_payments', 'shifts', 'warehouses', 'funds', 'clients'] as const;
    const [t, jobs] = await Promise.all([this.src.tables(names), this.src.jobs()]);
    const funds = t.funds.length ? t.funds : (await this.src.cached('funds')).map((f) => ({ id: f['id'], fund_name: f['fund_name'], fund_type: f['fund_type'], is_default: f['is_default'], is_active: f['is_active'] }));
    const clients = t.clients.length ? t.clients : (await this.src.cached('clients')).map((c) => ({ id: c['id'], client_name: c['client_name'] ?? c['name'] }));
    const warehouses = t.warehouses.length ? t.warehouses : readJson<Row[]>(this.store, isDesktop() ? `kesto_warehouses::${currentTenantKey(this.store)}` : 'kesto_warehouses', []);
    const snapshot = readSnapshot<Row>(this.store, this.snapshotKey(p));
    const zone = this.settings.regionalSettings().timezone;
    const report = buildLocalDailySalesReport({
      date: p.date, from: p.from, to: p.to, period: p.period, branchId: p.branch_id, warehouseId: p.warehouse_id, method: p.method, opType: p.type,
      todayIso: todayIn(zone), timeZone: zone, nowIso: new Date().toISOString(),
      storeName: this.settings.settings().name || String(((snapshot?.data?.['meta'] as Row) ?? {})['store_name'] ?? '') || 'المتجر',
      canViewProfits: this.auth.can('sales.view_profit'), warehouses, shifts: t.shifts, clients, funds, sales: t.sales, saleItems: t.sale_items,
      salePayments: t.sale_payments, saleReturns: t.sale_returns, saleReturnItems: t.sale_return_items, clientPayments: t.client_payments,
      pendingJobs: jobs, overlayOptions: { excludeFailed: false },
    });
    report['unified_feed'] = markFeedFromQueue(report['unified_feed'] as Row[], jobs);
    return { data: report, savedAt: this.src.lastSync() ?? snapshot?.savedAt ?? new Date().toISOString() };
  }

  toggleSaleAudit(id: unknown, audited: boolean): Promise<Row> {
    return firstValueFrom(this.http.post<Row>(apiUrl(API_PREFIX, `sales/${encodeURIComponent(String(id))}/audit/`), { audited }));
  }

  setSaleDelivery(id: unknown, employee: unknown): Promise<Row> {
    return firstValueFrom(this.http.post<Row>(apiUrl(API_PREFIX, `sales/${encodeURIComponent(String(id))}/set-delivery/`), { delivered_by: employee ?? null }));
  }

  /** The sale with its lines: the server's, else the device's copy (a pending cancel shows it cancelled). */
  async getInvoiceDetails(id: unknown): Promise<Row> {
    const key = idOf(id);
    const local = async () => {
      const sale = await this.log.findLocalSale(key);
      if (!sale) throw new Error(INVOICE_NOT_FOUND_LOCALLY);
      return sale;
    };
    if (!this.reach.isOnline() || key.startsWith('offline-')) return local();
    try {
      return await firstValueFrom(this.http.get<Row>(apiUrl(API_PREFIX, `sales/${encodeURIComponent(key)}/`)));
    } catch (e) {
      if (isNetworkFailure(e)) return local();
      throw e;
    }
  }

  /** Cancels a sale through the write path: offline it is queued, or folded into the sale when that is still on the device. */
  cancelSaleInvoice(id: unknown, reason: string, before: Row | null = null): Promise<Row> {
    const key = idOf(id);
    return firstValueFrom(this.writes.executeCancel({
      url: apiUrl(API_PREFIX, `sales/${encodeURIComponent(key)}/cancel/`), jobType: 'sale_cancel', actionKey: 'sale_cancel', entityId: key,
      payload: { reason: reason.trim() }, ...(before ? { beforeDoc: before } : {}),
    }));
  }

  /** Whether the shop keeps a sale's cancel for when the server is reachable. */
  cancelIsOnlineOnly(): boolean {
    return this.writes.effectiveMode('sale_cancel') === 'online_only';
  }
}
