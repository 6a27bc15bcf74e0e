import { HttpClient } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { ClientService } from './client.service';
import { ClientPriceBook } from '../cart/pos-cart.service';

export interface TillClient {
  id: string | number;
  name: string;
  phone?: string;
  balance?: string;
  debt_limit?: string;
  notes?: string;
  client_number_display?: string;
}

const CACHE_KEY = 'pos_clients_cache';

/** The kept list followed by the device's clients it does not hold (a client made offline, still waiting to be sent). */
export function withDeviceClients(kept: readonly TillClient[], device: readonly Record<string, unknown>[]): TillClient[] {
  const known = new Set(kept.map((c) => String(c.id)));
  const extra = device
    .filter((c) => c['id'] !== undefined && c['id'] !== null && !known.has(String(c['id'])))
    .map((c) => ({
      id: c['id'] as string | number, name: String(c['client_name'] ?? c['name'] ?? ''), phone: String(c['phone'] ?? ''),
      balance: String(c['balance'] ?? '0'), debt_limit: String(c['debt_limit'] ?? '0'),
    }));
  return [...kept, ...extra];
}

/** The till's client list (the first 100, kept for offline reloads) and client price books. */
@Injectable({ providedIn: 'root' })
export class TillClients {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly device = inject(ClientService);
  readonly clients = signal<TillClient[]>(readJson<TillClient[]>(this.store, shopScopedKey(CACHE_KEY, this.store), []));
  private bookRequest = 0;

  async load(): Promise<void> {
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'clients/')));
      const rows = listOf<TillClient & { client_name?: string }>(reply);
      const list = rows.slice(0, 100).map((c) => ({ ...c, name: c.name ?? c.client_name ?? '' }));
      this.clients.set(list);
      this.store.set(shopScopedKey(CACHE_KEY, this.store), JSON.stringify(list));
    } catch {
      // Offline: the kept list, and the clients made on this device that it lacks.
      const made = await this.device.deviceClients().catch(() => []);
      this.clients.set(withDeviceClients(this.clients(), made));
    }
  }

  /** A client's price book; a later request makes an earlier answer stale (null). */
  async priceBook(client: TillClient | null): Promise<ClientPriceBook | null | 'stale'> {
    const ticket = ++this.bookRequest;
    if (!client) return null;
    let book: ClientPriceBook | null = null;
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, `clients/${encodeURIComponent(String(client.id))}/prices/`)));
      const rows = listOf<Record<string, unknown>>(reply);
      const entries = rows.map((r) => [`${r['product']}|${r['product_unit'] ?? ''}`, { price: Number(r['price']), list_price: Number(r['list_price']) }] as const);
      book = { clientId: String(client.id), name: client.name, book: Object.fromEntries(entries.filter(([, v]) => Number.isFinite(v.price))) };
    } catch {
      book = null;
    }
    return ticket === this.bookRequest ? book : 'stale';
  }

  /** A client made or changed at the till goes first in the list (and replaces its older copy). */
  put(client: TillClient): void {
    this.clients.update((list) => [client, ...list.filter((c) => String(c.id) !== String(client.id))]);
  }

  /** A client the list does not hold yet (an account just opened) joins it. */
  remember(client: TillClient): void {
    if (!this.clients().some((c) => String(c.id) === String(client.id))) this.clients.update((list) => [...list, client]);
  }

  /** The client's balance as the server last gave it. */
  setBalance(id: string | number, balance: string): void {
    this.clients.update((list) => list.map((c) => (String(c.id) === String(id) ? { ...c, balance } : c)));
  }

  /** Raises the client's shown balance by what the sale put on the account. */
  addToBalance(id: string | number, amount: number): void {
    this.clients.update((list) => list.map((c) => (String(c.id) === String(id) ? { ...c, balance: String(Math.round((Number(c.balance ?? 0) + amount) * 1000) / 1000) } : c)));
  }
}
