import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { SHARED_FOR_MS } from '../../domain/funds/fund.service';

type Row = Record<string, unknown>;

export interface FeedSummary {
  pending_count: number;
  pending_amount: string;
  funds: { fund: string | number; count: number; amount: string }[];
}

export interface Overview {
  funds: Row[];
  can_reconcile: boolean;
}

/** The funds screens' online-only reads and writes: automatic feeds, reconciliations, opening balances, recent transfers, partners. */
@Injectable({ providedIn: 'root' })
export class FundsData {
  private readonly http = inject(HttpClient);
  readonly feedSummary = signal<FeedSummary | null>(null);
  readonly overview = signal<Overview | null>(null);
  private overviewRequest: { at: number; request: Promise<Overview> } | null = null;

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  get<T = Row>(path: string, params: Record<string, string | number> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }) }));
  }

  post<T = Row>(path: string, body: unknown = {}): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body));
  }

  async loadFeedSummary(): Promise<void> {
    try {
      this.feedSummary.set(await this.get<FeedSummary>('funds/deposits/auto-feed-summary/'));
    } catch {
      /* the banner stays as it was */
    }
  }

  /** The reconciliation overview, shared for 30 s. */
  async loadOverview(force = false): Promise<Overview> {
    if (force || !this.overviewRequest || Date.now() - this.overviewRequest.at > SHARED_FOR_MS) {
      const request = this.get<Overview>('funds/reconciliation-overview/');
      this.overviewRequest = { at: Date.now(), request };
      request.catch(() => { if (this.overviewRequest?.request === request) this.overviewRequest = null; });
    }
    const o = await this.overviewRequest.request.catch(() => null);
    if (o) this.overview.set(o);
    if (!o) throw new Error('تعذّر تحميل مطابقة الصناديق.');
    return o;
  }

  forgetReconciliationOverview(): void {
    this.overviewRequest = null;
  }

  openingBalance(id: string): Promise<{ amount: string; editable: boolean }> {
    return this.get(`funds/${encodeURIComponent(id)}/opening-balance/`);
  }

  setOpeningBalance(id: string, amount: string): Promise<Row> {
    return this.post(`funds/${encodeURIComponent(id)}/opening-balance/`, { amount });
  }

  async recentTransfers(size: number): Promise<Row[]> {
    return listOf<Row>(await this.get<unknown>('funds/transfers/', { page_size: size }));
  }

  feeds(review: 'pending' | 'resolved', fund: string | null, page: number): Promise<{ results: Row[]; total_pages: number }> {
    return this.get('funds/deposits/', { review, page_size: 100, page, ...(fund ? { fund } : {}) });
  }

  resolve(id: string, body: Row): Promise<Row> {
    return this.post(`funds/deposits/${encodeURIComponent(id)}/resolve/`, body);
  }

  resolveBulk(ids: readonly string[], body: Row): Promise<{ resolved: unknown[]; failed: { id: unknown; error: string }[] }> {
    return this.post('funds/deposits/resolve-bulk/', { ids, ...body });
  }

  async partners(): Promise<Row[]> {
    return listOf<Row>(await this.get<unknown>('partners/')).filter((p) => p['is_active'] !== false);
  }

  preview(id: string, asOf: string | null): Promise<Row> {
    return this.get(`funds/${encodeURIComponent(id)}/reconciliation/preview/`, asOf ? { as_of: asOf } : {});
  }

  async reconcile(id: string, body: Row): Promise<Row> {
    const r = await this.post<Row>(`funds/${encodeURIComponent(id)}/reconcile/`, body);
    this.forgetReconciliationOverview();
    return r;
  }

  history(id: string): Promise<{ results: Row[]; last_active_id: unknown }> {
    return this.get(`funds/${encodeURIComponent(id)}/reconciliations/`);
  }

  async voidReconciliation(id: string, rid: string, reason: string): Promise<Row> {
    const r = await this.post<Row>(`funds/${encodeURIComponent(id)}/reconciliations/${encodeURIComponent(rid)}/void/`, { reason });
    this.forgetReconciliationOverview();
    return r;
  }

  recalculate(id: string): Promise<{ message?: string }> {
    return this.post(`funds/${encodeURIComponent(id)}/recalculate/`, {});
  }
}
