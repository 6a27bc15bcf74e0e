import { HttpClient } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';
import { LOCAL_STORE } from '../../core/storage/store-tokens';

export const STATS_MASK_KEY = 'kesto.stats.privacyMasked';

export interface DailyStats {
  daily_sales: number;
  daily_debts: number;
  daily_purchases: number;
  daily_client_payments: number;
  daily_expenses: number;
  daily_cash_inflow: number;
  daily_cash_outflow: number;
  daily_net_cash: number;
}

const STAT_KEYS: (keyof DailyStats)[] = ['daily_sales', 'daily_debts', 'daily_purchases', 'daily_client_payments', 'daily_expenses',
  'daily_cash_inflow', 'daily_cash_outflow', 'daily_net_cash'];

export const EMPTY_STATS: DailyStats = Object.fromEntries(STAT_KEYS.map((k) => [k, 0])) as unknown as DailyStats;

export interface GeneralNote {
  id: number | string;
  text?: string;
  content?: string;
  created_at?: string;
  created_by_name?: string;
}

/** The figures and lists the frame's header shows. */
@Injectable({ providedIn: 'root' })
export class FrameDataService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly config = inject(CurrencyConfigService);
  private readonly writes = inject(OfflineWriteService);

  readonly stats = signal<DailyStats>(EMPTY_STATS);
  readonly statsMasked = signal(this.store.get(STATS_MASK_KEY) !== '0');
  readonly notes = signal<GeneralNote[]>([]);

  /** Today's figures; "today" is the shop's date in its own zone. */
  async loadDailyStats(now: number = Date.now()): Promise<void> {
    try {
      const reply = await firstValueFrom(this.http.get<Record<string, unknown>>(apiUrl(API_PREFIX, 'audit/daily-stats/'),
        { params: { date: this.config.todayIso(now) }, context: silent() }));
      const out = { ...EMPTY_STATS };
      for (const k of STAT_KEYS) {
        const v = Number(reply?.[k]);
        out[k] = Number.isFinite(v) ? v : 0;
      }
      this.stats.set(out);
    } catch {
      console.warn('Error loading daily stats');
    }
  }

  setStatsMasked(masked: boolean): void {
    this.statsMasked.set(masked);
    this.store.set(STATS_MASK_KEY, masked ? '1' : '0');
  }

  /** The general notes, read online for now. */
  async loadNotes(): Promise<void> {
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'notes/'), { context: silent() }));
      const list = Array.isArray(reply) ? reply : Array.isArray((reply as { results?: unknown[] })?.results) ? (reply as { results: unknown[] }).results : [];
      this.notes.set(list as GeneralNote[]);
    } catch {
      /* the notes stay as they were */
    }
  }

  /**
   * Removes a note through the outbox: at once online, or as a queued job.
   * Answers the queue's own words when it was only queued (or undone before it was sent), else null.
   */
  async deleteNote(id: number | string): Promise<string | null> {
    const url = apiUrl(API_PREFIX, `notes/${encodeURIComponent(String(id))}/remove/`);
    const outcome = await firstValueFrom(this.writes.executeCancel({ url, jobType: 'note_delete', entityId: String(id), payload: {}, preferOnlineWhenConnected: true }));
    this.notes.update((l) => l.filter((n) => n.id !== id));
    const local = outcome && (outcome['is_offline'] === true || outcome['folded_locally'] === true);
    return local && typeof outcome['message'] === 'string' ? outcome['message'] : null;
  }

  /** The address of the phone application: the shop's host with the phone port (the server's LAN address for a loopback host). */
  async phoneLink(shopOrigin: string): Promise<{ url: string; local: boolean }> {
    let host = 'localhost';
    let secure = false;
    try {
      const u = new URL(shopOrigin);
      host = u.hostname;
      secure = u.protocol === 'https:';
    } catch {
      /* keep the defaults */
    }
    let port = secure ? 8443 : 8083;
    const local = host === 'localhost' || host === '127.0.0.1';
    if (local) {
      try {
        const info = await firstValueFrom(this.http.get<{ lan_ip?: string; mobile_port_http?: number }>(apiUrl(API_PREFIX, 'server-info/'), { context: silent() }));
        if (info?.lan_ip) host = info.lan_ip;
        if (!secure && typeof info?.mobile_port_http === 'number') port = info.mobile_port_http;
      } catch {
        /* keep the loopback address */
      }
    }
    return { url: `${secure ? 'https' : 'http'}://${host}:${port}`, local: host === 'localhost' || host === '127.0.0.1' };
  }
}
