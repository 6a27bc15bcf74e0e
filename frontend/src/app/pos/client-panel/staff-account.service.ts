import { HttpClient } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { StaffAccount } from './staff-accounts';

const FRESH_MS = 30_000;

export interface OpenedStaffAccount {
  created: boolean;
  client: { id: number | string; client_name?: string; balance?: string };
}

/** The till's staff accounts: read at most every 30 s unless forced, one request at a time; none without the permission. */
@Injectable({ providedIn: 'root' })
export class StaffAccountService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  readonly accounts = signal<StaffAccount[]>([]);
  private readAt = 0;
  private reading: Promise<StaffAccount[]> | null = null;

  load(force = false): Promise<StaffAccount[]> {
    if (!this.auth.can('sales.employee_credit')) {
      this.accounts.set([]);
      return Promise.resolve([]);
    }
    if (this.reading) return this.reading;
    if (!force && this.readAt && Date.now() - this.readAt < FRESH_MS) return Promise.resolve(this.accounts());
    this.reading = firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'hr/pos-employees/')))
      .then((reply) => {
        this.accounts.set(listOf<StaffAccount>(reply));
        this.readAt = Date.now();
        return this.accounts();
      }, (error: unknown) => {
        // A failed read keeps the list already read (offline, the till's picker still shows it).
        if (this.accounts().length) return this.accounts();
        throw error;
      })
      .finally(() => (this.reading = null));
    return this.reading;
  }

  /** The staff account whose client account this is. */
  ofClient(clientId: number | string): StaffAccount | null {
    return this.accounts().find((a) => a.client_id !== null && a.client_id !== undefined && String(a.client_id) === String(clientId)) ?? null;
  }

  /** Opens (or finds) the member's client account on the server. */
  async open(account: StaffAccount): Promise<OpenedStaffAccount> {
    const reply = await firstValueFrom(this.http.post<OpenedStaffAccount & StaffAccount>(apiUrl(API_PREFIX, `hr/pos-employees/${encodeURIComponent(String(account.id))}/account/`), {}));
    if (reply?.client?.id === undefined || reply.client.id === null) throw new Error('no client');
    this.accounts.update((list) => list.map((a) => (String(a.id) === String(account.id) ? { ...a, client_id: reply.client.id } : a)));
    return reply;
  }
}
