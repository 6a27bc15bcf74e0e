import { Injectable, signal } from '@angular/core';

export type NoticeKind = 'error' | 'warning' | 'info' | 'success';

export interface Notice {
  id: number;
  kind: NoticeKind;
  title: string;
  detail?: string | null;
}

const DEFAULT_DURATION_MS = 6_000;

/** Short notices shown over the screens (failed requests, warnings). */
@Injectable({ providedIn: 'root' })
export class NoticeService {
  private nextId = 1;
  private readonly list = signal<Notice[]>([]);
  readonly notices = this.list.asReadonly();

  show(kind: NoticeKind, title: string, detail?: string | null, durationMs = DEFAULT_DURATION_MS): number {
    const id = this.nextId++;
    this.list.update((l) => [...l.slice(-4), { id, kind, title, detail }]);
    setTimeout(() => this.dismiss(id), durationMs);
    return id;
  }

  /** The notice for a failed server request. */
  httpError(title: string, detail: string | null): number {
    return this.show('error', title, detail);
  }

  dismiss(id: number): void {
    this.list.update((l) => l.filter((n) => n.id !== id));
  }
}
