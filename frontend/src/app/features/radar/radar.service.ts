import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';

type Rec = Record<string, unknown>;

export interface RadarAlert {
  id: number | string;
  rule_code: string;
  rule_label?: string;
  category: string;
  severity: 'critical' | 'warning' | 'info' | string;
  anomaly_score: number;
  impact_amount: string | number | null;
  occurred_at: string;
  status: string;
  title?: string;
  actual_summary?: string;
  usual_summary?: string;
  source_ref?: string;
  source_route?: string | null;
  source_id?: number | string | null;
  evidence?: Rec;
  evidence_display?: { label: string; value: unknown }[];
}

export interface RadarSummary {
  open_count: number;
  reviewed_count: number;
  learned_count: number;
  dismissed_count: number;
  sensitivity?: number;
  total_open_impact?: string | number;
  muted_rules?: { code: string; label: string }[];
  enabled?: boolean;
  is_support_view?: boolean;
  critical_count?: number;
}

export interface Page<T> { count: number; next: string | null; results: T[] }

const clean = (q: Record<string, unknown>) =>
  Object.fromEntries(Object.entries(q).filter(([, v]) => v !== '' && v !== null && v !== undefined).map(([k, v]) => [k, String(v)]));

/** The radar's server calls (all online; the server computes everything). */
@Injectable({ providedIn: 'root' })
export class RadarService {
  private readonly http = inject(HttpClient);

  private get<T>(path: string, params: Record<string, unknown> = {}, quiet = false): Promise<T> {
    return firstValueFrom(this.http.get<T>(apiUrl(API_PREFIX, `radar/${path}`), { params: clean(params), ...(quiet ? { context: silent() } : {}) }));
  }

  private post<T>(path: string, body: unknown = {}): Promise<T> {
    return firstValueFrom(this.http.post<T>(apiUrl(API_PREFIX, `radar/${path}`), body));
  }

  summary(q: { min_score: number; days?: number | null; category?: string }): Promise<RadarSummary> {
    return this.get('summary/', q);
  }

  alerts(q: Record<string, unknown>): Promise<Page<RadarAlert>> {
    return this.get('alerts/', q);
  }

  alert(id: string): Promise<RadarAlert> {
    return this.get(`alerts/${encodeURIComponent(id)}/`);
  }

  drilldown(id: string): Promise<Rec> {
    return this.get(`alerts/${encodeURIComponent(id)}/drilldown/`);
  }

  act(id: string, action: 'review' | 'dismiss' | 'reopen', note = ''): Promise<RadarAlert> {
    return this.post(`alerts/${encodeURIComponent(id)}/${action}/`, action === 'reopen' ? {} : { note });
  }

  bulk(ids: readonly (string | number)[], action: 'review' | 'dismiss', note = ''): Promise<{ updated_count?: number }> {
    return this.post('alerts/bulk/', { ids, action, note });
  }

  learn(id: string, body: Rec): Promise<{ updated_alerts_count?: number }> {
    return this.post(`alerts/${encodeURIComponent(id)}/learn/`, body);
  }

  mute(id: string, note: string): Promise<{ updated_alerts_count?: number; config?: { muted_rule_codes?: string[] } }> {
    return this.post(`alerts/${encodeURIComponent(id)}/mute/`, { note });
  }

  config(): Promise<Rec> {
    return this.get('config/');
  }

  patchConfig(changes: Rec): Promise<Rec> {
    return firstValueFrom(this.http.patch<Rec>(apiUrl(API_PREFIX, 'radar/config/'), changes));
  }

  tolerances(page: number, activeOnly: boolean): Promise<Page<Rec>> {
    return this.get('tolerances/', { page, page_size: 50, ...(activeOnly ? { is_active: 'true' } : {}) });
  }

  setTolerance(id: string, isActive: boolean): Promise<Rec> {
    return firstValueFrom(this.http.patch<Rec>(apiUrl(API_PREFIX, `radar/tolerances/${encodeURIComponent(id)}/`), { is_active: isActive }));
  }

  deleteTolerance(id: string): Promise<unknown> {
    return firstValueFrom(this.http.delete(apiUrl(API_PREFIX, `radar/tolerances/${encodeURIComponent(id)}/`)));
  }

  startScan(): Promise<Rec> {
    return this.post('scan/', { rebuild_profiles: true });
  }

  /** The scan's state, read silently (no error notices while polling). */
  scan(): Promise<Rec> {
    return this.get('scan/', {}, true);
  }

  operations(params: Record<string, string>): Promise<Page<Rec>> {
    return this.get('operations/', params);
  }

  operationsSummary(params: Record<string, string>): Promise<Rec> {
    return this.get('operations/summary/', params);
  }

  exportOperations(params: Record<string, string>): Promise<Blob> {
    return firstValueFrom(this.http.get(apiUrl(API_PREFIX, 'radar/operations/'), { params: { ...params, export: 'excel' }, responseType: 'blob' }));
  }
}
