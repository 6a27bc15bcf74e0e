import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { FeedbackKind } from './feedback-rules';
import { SEEN_KEY, UpdatesSummary, updatesBadge } from './update-badge';

export interface FeedEntry { id: number | string; kind: 'new' | 'improved' | 'fixed' | string; title: string; body: string; published_at: string }
export interface FeedbackEntry { id: number | string; ref: string; kind: FeedbackKind; message: string; status: string; reply?: string; has_unread_reply?: boolean; created_at: string }
export interface Page<T> { count: number; next: string | null; results: T[] }

/** Release notes and the user's messages to the team; online only. Also what the frame's badge shows. */
@Injectable({ providedIn: 'root' })
export class UpdatesService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly latest = signal<UpdatesSummary | null>(null);
  private readonly seen = signal<string | null>(this.store.get(SEEN_KEY));
  /** A note newer than the last one seen, or an unread reply. */
  readonly hasNews = computed(() => updatesBadge(this.latest(), this.seen()));

  async summary(): Promise<UpdatesSummary> {
    const answer = await firstValueFrom(this.http.get<UpdatesSummary>(this.url('summary/'), { params: new HttpParams({ fromObject: { platform: 'web' } }) }));
    this.latest.set(answer ?? {});
    return answer ?? {};
  }

  /** The newest note's date as seen (the feed's first page was shown). */
  markSeen(publishedAt: string): void {
    this.store.set(SEEN_KEY, publishedAt);
    this.seen.set(publishedAt);
  }

  private url(path: string): string {
    return apiUrl(API_PREFIX, `updates/${path}`);
  }

  feed(page: number): Promise<Page<FeedEntry>> {
    return firstValueFrom(this.http.get<Page<FeedEntry>>(this.url('feed/'), { params: new HttpParams({ fromObject: { platform: 'web', page } }) }));
  }

  feedback(page: number): Promise<Page<FeedbackEntry>> {
    return firstValueFrom(this.http.get<Page<FeedbackEntry>>(this.url('feedback/'), { params: new HttpParams({ fromObject: { page } }) }));
  }

  async markRead(ids: FeedbackEntry['id'][]): Promise<void> {
    await firstValueFrom(this.http.post(this.url('feedback/mark-read/'), { ids }));
    this.latest.update((s) => (s ? { ...s, unread_replies: Math.max(0, (Number(s.unread_replies) || 0) - ids.length) } : s));
  }

  send(kind: FeedbackKind, message: string, context: Record<string, unknown>, screenshot: Blob | null): Promise<FeedbackEntry> {
    const form = new FormData();
    form.append('kind', kind);
    form.append('message', message.trim());
    form.append('context', JSON.stringify(context));
    if (screenshot) form.append('screenshot', screenshot, 'screenshot.jpg');
    return firstValueFrom(this.http.post<FeedbackEntry>(this.url('feedback/'), form));
  }
}

/** A picture scaled so that its longer side is at most 1600 pixels, as a JPEG at quality 0.82; null when it cannot be read. */
export async function jpegScreenshot(file: Blob, scale: (w: number, h: number) => { width: number; height: number }): Promise<Blob | null> {
  try {
    const bitmap = await createImageBitmap(file);
    const { width, height } = scale(bitmap.width, bitmap.height);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.getContext('2d')!.drawImage(bitmap, 0, 0, width, height);
    bitmap.close();
    return await new Promise<Blob | null>((resolve) => canvas.toBlob((b) => resolve(b), 'image/jpeg', 0.82));
  } catch {
    return null;
  }
}
