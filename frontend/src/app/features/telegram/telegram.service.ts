import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';
import { BotStatus } from './bot-rules';

type Row = Record<string, unknown>;

/** The shop's Telegram bot on the server; online only. */
@Injectable({ providedIn: 'root' })
export class TelegramService {
  private readonly http = inject(HttpClient);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `telegram/${path}`);
  }

  private call<T>(method: 'POST' | 'PUT' | 'PATCH' | 'DELETE', path: string, body?: unknown, quiet = false): Promise<T> {
    return firstValueFrom(this.http.request<T>(method, this.url(path), { body, ...(quiet ? { context: silent() } : {}) }));
  }

  settings(): Promise<Row> {
    return firstValueFrom(this.http.get<Row>(this.url('settings/')));
  }

  /** Saves one changed setting (the token is sent once and never read back); `quiet` where the caller says itself why it failed. */
  saveSetting(change: Row, quiet = false): Promise<Row> {
    return this.call('PUT', 'settings/', change, quiet);
  }

  status(): Promise<BotStatus> {
    return firstValueFrom(this.http.get<BotStatus>(this.url('status/')));
  }

  testConnection(): Promise<{ ok?: boolean; webhook?: boolean; username?: string; detail?: string }> {
    return this.call('POST', 'test-connection/', {});
  }

  async accounts(): Promise<Row[]> {
    return listOf<Row>(await firstValueFrom(this.http.get<unknown>(this.url('accounts/'))));
  }

  setAccountActive(id: unknown, is_active: boolean): Promise<Row> {
    return this.call('PATCH', `accounts/${encodeURIComponent(String(id))}/`, { is_active });
  }

  unlink(id: unknown): Promise<unknown> {
    return this.call('DELETE', `accounts/${encodeURIComponent(String(id))}/`);
  }

  async pairingCodes(): Promise<Row[]> {
    return listOf<Row>(await firstValueFrom(this.http.get<unknown>(this.url('pairing/'))));
  }

  newPairingCode(ttlMinutes = 10): Promise<Row> {
    return this.call('POST', 'pairing/', { ttl_minutes: ttlMinutes });
  }

  withdrawCode(id: unknown): Promise<unknown> {
    return this.call('DELETE', `pairing/${encodeURIComponent(String(id))}/`);
  }

  orders(page: number, status: string): Promise<{ results: Row[]; next: string | null; count: number }> {
    const q: Record<string, string> = { page: String(page) };
    if (status) q['status'] = status;
    return firstValueFrom(this.http.get<{ results: Row[]; next: string | null; count: number }>(this.url('orders/'), { params: new HttpParams({ fromObject: q }) }));
  }

  async keys(): Promise<Row[]> {
    return listOf<Row>(await firstValueFrom(this.http.get<unknown>(this.url('gemini-keys/'))));
  }

  addKeys(keys: string[], label: string): Promise<{ count?: number }> {
    return this.call('POST', 'gemini-keys/', { bulk_keys: keys.join('\n'), label });
  }

  setKeyActive(id: unknown, is_active: boolean): Promise<Row> {
    return this.call('PATCH', `gemini-keys/${encodeURIComponent(String(id))}/`, { is_active });
  }

  deleteKey(id: unknown): Promise<unknown> {
    return this.call('DELETE', `gemini-keys/${encodeURIComponent(String(id))}/`);
  }

  testKeys(body: { key_id: unknown } | { test_all: true }): Promise<Row> {
    return this.call('POST', 'gemini-keys/test/', body);
  }
}
