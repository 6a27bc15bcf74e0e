import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { LocalProjectionService } from '../../offline/projections/local-projection.service';
import { FallbackRead, readWithFallback } from '../../shared/offline-read/read-with-fallback';
import { snapshotScope } from '../../shared/offline-read/screen-snapshot';

type Row = Record<string, unknown>;

export interface PeakCell {
  day: number;
  hour: number;
  count: number;
  total: number;
}

/** The dashboard's figures from the server, else the device's projection, else the saved copy. */
@Injectable({ providedIn: 'root' })
export class DashboardService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly projection = inject(LocalProjectionService);

  snapshotKey(start: string | null, end: string | null): string {
    return `kesto_dashboard_summary::${snapshotScope(this.store)}::${start || 'all'}::${end || 'all'}`;
  }

  summary(start: string | null, end: string | null): Promise<Row> {
    const params: Record<string, string> = {};
    if (start) params['start_date'] = start;
    if (end) params['end_date'] = end;
    return firstValueFrom(this.http.get<Row>(apiUrl(API_PREFIX, 'audit/dashboard-summary/'), { params: new HttpParams({ fromObject: params }) }));
  }

  summaryWithSnapshot(start: string | null, end: string | null): Promise<FallbackRead<Row>> {
    return readWithFallback<Row>({
      online: this.reach.isOnline(), server: () => this.summary(start, end), store: this.store, snapshotKey: this.snapshotKey(start, end),
      device: async () => ((await this.projection.canProjectLocally()) ? this.projection.buildDashboardSummary(start, end) : null),
    });
  }

  async peakHours(days = 30): Promise<PeakCell[]> {
    const body = await firstValueFrom(this.http.get<{ cells?: PeakCell[] }>(apiUrl(API_PREFIX, 'audit/peak-hours/'), { params: { days: String(days) } }));
    return Array.isArray(body?.cells) ? body.cells : [];
  }
}
