import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { isDesktop } from '../../core/platform/desktop-mode';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { InboxItem, inboxFlavor } from './notification-rules';

const REFRESH_MS = 120_000;

/** The user's inbox on the server, read at most every two minutes unless forced. */
@Injectable({ providedIn: 'root' })
export class NotificationService {
  private readonly http = inject(HttpClient);
  private cached: { at: number; items: InboxItem[] } | null = null;
  private readonly latest = signal<InboxItem[] | null>(null);
  /** The inbox as last read or marked here (null before the first read), for the frame's badge. */
  readonly items = this.latest.asReadonly();

  async inbox(force = false): Promise<InboxItem[]> {
    if (!force && this.cached && Date.now() - this.cached.at < REFRESH_MS) return this.cached.items;
    const flavor = inboxFlavor(isDesktop(), globalThis.navigator?.platform ?? '');
    const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'notifications/inbox/'), { params: new HttpParams({ fromObject: { flavor } }) }));
    this.cached = { at: Date.now(), items: listOf<InboxItem>(reply) };
    this.latest.set(this.cached.items);
    return this.cached.items;
  }

  /** Marks read here first, then on the server. */
  async markRead(id: InboxItem['id']): Promise<void> {
    this.patch((i) => (i.id === id ? { ...i, is_read: true } : i));
    await firstValueFrom(this.http.post(apiUrl(API_PREFIX, `notifications/inbox/${encodeURIComponent(String(id))}/read/`), {}));
  }

  async markAllRead(): Promise<void> {
    this.patch((i) => ({ ...i, is_read: true }));
    await firstValueFrom(this.http.post(apiUrl(API_PREFIX, 'notifications/inbox/read-all/'), {}));
  }

  private patch(f: (i: InboxItem) => InboxItem): void {
    if (this.cached) this.cached = { ...this.cached, items: this.cached.items.map(f) };
    this.latest.update((items) => items?.map(f) ?? null);
  }
}
