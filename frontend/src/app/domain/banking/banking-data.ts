import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { errorBody, fieldText } from '../../core/session/http-errors';

type Row = Record<string, unknown>;
export type Query = Record<string, string | number>;

/** A page of a list as the banking endpoints answer it. */
export interface Page {
  results: Row[];
  count?: number;
  total_pages?: number;
  next?: string | null;
}

/** The server's own text of a refusal: `error`, `detail`, or the first field message. */
export function refusalText(e: unknown, fallback: string): string {
  const body = errorBody(e);
  if ((e as { status?: number } | null)?.status === 0) return 'تعذّر الاتصال بالخادم.';
  for (const k of ['error', 'detail']) { const t = fieldText(body, k); if (t) return t; }
  for (const k of Object.keys(body)) { const t = fieldText(body, k); if (t) return t; }
  return fallback;
}

const pageOf = (reply: unknown): Page => (Array.isArray(reply) ? { results: reply as Row[], count: reply.length } : (reply as Page));

/** The banking screens' reads and writes (all online): bank returns, bank notifications and their devices, payment channels and requests. */
@Injectable({ providedIn: 'root' })
export class BankingData {
  private readonly http = inject(HttpClient);

  url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  get<T = Row>(path: string, params: Query = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }) }));
  }

  post<T = Row>(path: string, body: unknown = {}): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body));
  }

  /** An image the server draws (a QR code, a transfer notice) as an address the page can show. */
  async image(path: string): Promise<string> {
    const blob = await firstValueFrom(this.http.get(this.url(path), { responseType: 'blob' }));
    return URL.createObjectURL(blob);
  }

  // ---- bank returns ----
  async bankReturns(q: Query): Promise<Page> {
    return pageOf(await this.get<unknown>('sales/bank-returns/', q));
  }
  returnsSummary(q: Query): Promise<Row> {
    return this.get('sales/bank-returns/summary/', q);
  }
  confirmReturn(id: unknown, reference: string, notes: string): Promise<Row> {
    return this.post(`sales/bank-returns/${encodeURIComponent(String(id))}/confirm/`, { transfer_reference: reference.trim(), ...(notes.trim() ? { notes: notes.trim() } : {}) });
  }
  unconfirmReturn(id: unknown): Promise<Row> {
    return this.post(`sales/bank-returns/${encodeURIComponent(String(id))}/unconfirm/`);
  }

  // ---- notifications ----
  notifications(q: Query): Promise<Page> {
    return this.get<Page>('banking/notifications/', q);
  }
  notification(id: unknown): Promise<Row> {
    return this.get(`banking/notifications/${encodeURIComponent(String(id))}/`);
  }
  notificationsSummary(): Promise<Row> {
    return this.get('banking/notifications/summary/');
  }
  notificationAction(id: unknown, action: 'mark-read' | 'ignore' | 'link', body: Row = {}): Promise<Row> {
    return this.post(`banking/notifications/${encodeURIComponent(String(id))}/${action}/`, body);
  }
  markAllRead(): Promise<Row> {
    return this.post('banking/notifications/mark-all-read/');
  }
  setup(): Promise<Row> {
    return this.get('banking/setup/');
  }
  createSource(label: string): Promise<Row> {
    return this.post('banking/sources/', { label });
  }
  revokeSource(id: unknown): Promise<Row> {
    return this.post(`banking/sources/${encodeURIComponent(String(id))}/revoke/`);
  }

  // ---- payment channels and requests ----
  async channels(): Promise<Row[]> {
    return listOf<Row>(await this.get<unknown>('portal-staff/channels/'));
  }
  saveChannel(id: unknown, body: Row): Promise<Row> {
    return id === null || id === undefined
      ? this.post('portal-staff/channels/', body)
      : firstValueFrom(this.http.patch<Row>(this.url(`portal-staff/channels/${encodeURIComponent(String(id))}/`), body));
  }
  deleteChannel(id: unknown): Promise<unknown> {
    return firstValueFrom(this.http.delete(this.url(`portal-staff/channels/${encodeURIComponent(String(id))}/`)));
  }
  requests(q: Query): Promise<Page> {
    return this.get<Page>('portal-staff/payment-requests/', q);
  }
  requestsSummary(): Promise<Row> {
    return this.get('portal-staff/payment-requests/summary/');
  }
  reviewRequest(id: unknown, action: 'approve' | 'reject', body: Row): Promise<Row> {
    return this.post(`portal-staff/payment-requests/${encodeURIComponent(String(id))}/${action}/`, body);
  }
}
