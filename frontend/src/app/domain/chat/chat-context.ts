import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, computed, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { ChatLauncherService } from './chat-launcher.service';

export type Rec = Record<string, unknown>;

/** A plain list, or the `results` of a paged answer. */
export function listOf<T>(v: unknown): T[] {
  if (Array.isArray(v)) return v as T[];
  const r = (v as Rec | null)?.['results'];
  return Array.isArray(r) ? (r as T[]) : [];
}

/** The multipart form of an attachment, with a fresh client id (attachments do not go through the outbox). */
export function attachmentForm(kind: string, file: Blob, o: { name: string; body?: string; durationSec?: number }): FormData {
  const form = new FormData();
  form.set('kind', kind);
  form.set('body', o.body ?? '');
  form.set('client_uuid', uuidV4());
  form.set('file', file, o.name);
  if (o.durationSec) form.set('duration_sec', String(o.durationSec));
  return form;
}

/** The client ids the server's messages carry, for reconciling the outbox. */
export function clientIds(list: readonly { client_msg_id?: string | null; client_uuid?: string | null }[]): Set<string> {
  return new Set(list.flatMap((m) => [m.client_msg_id, m.client_uuid].filter((x): x is string => !!x)));
}

export const same = (a: unknown, b: unknown) => a !== null && a !== undefined && String(a) === String(b);

export const detailOf = (e: unknown): string | null => {
  const d = (e as HttpErrorResponse)?.error?.detail;
  return typeof d === 'string' && d.trim() ? d : null;
};

/** What every part of the chat shares: the requests to the server, who is writing, whether the chat is on screen. */
@Injectable({ providedIn: 'root' })
export class ChatContext {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly launcher = inject(ChatLauncherService);

  readonly me = computed(() => {
    const u = this.auth.currentUser();
    return u ? String(u.id) : null;
  });
  readonly myName = computed(() => {
    const u = this.auth.currentUser();
    return u?.full_name || u?.username || 'أنا';
  });

  /** The drawer is open or a chat screen is shown. */
  visible(): boolean {
    return this.launcher.drawerOpen() || this.launcher.isChatRoute();
  }

  get<T>(path: string, params?: Record<string, string>): Promise<T> {
    return firstValueFrom(this.http.get<T>(apiUrl(API_PREFIX, path), { params }));
  }

  post<T>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.post<T>(apiUrl(API_PREFIX, path), body));
  }

  patch<T>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.patch<T>(apiUrl(API_PREFIX, path), body));
  }

  delete(path: string): Promise<unknown> {
    return firstValueFrom(this.http.delete(apiUrl(API_PREFIX, path)));
  }

  /** An attachment's bytes, fetched with the user's credentials. */
  blob(address: string): Promise<Blob> {
    return firstValueFrom(this.http.get(address, { responseType: 'blob' }));
  }
}
