import { Injectable, signal } from '@angular/core';

export type NoticeKind = 'error' | 'warning' | 'info' | 'success';

export interface Notice {
  id: string;
  kind: NoticeKind;
  title: string;
  detail?: string | null;
  /** Total time on screen in ms; 0 keeps the notice until closed. */
  duration: number;
  /** Time left in ms when last paused or started. */
  remaining: number;
  paused: boolean;
  /** When the current run of the timer started. */
  startedAt: number;
  fromHttp: boolean;
  /** Notices of one kind of news (the last scan, ...): a new one replaces the one on screen. */
  topic?: string;
  /** A button on the notice that takes the user where the news can be dealt with. */
  action?: NoticeAction;
}

export interface NoticeAction {
  label: string;
  run: () => void;
}

/** What a notice may carry besides its texts. */
export interface NoticeExtras {
  topic?: string;
  action?: NoticeAction;
}

export const NOTICE_DURATIONS: Readonly<Record<NoticeKind, number>> = { error: 7_000, warning: 5_500, info: 4_500, success: 4_000 };
const HTTP_ERROR_MS = 7_000;
/** An error this soon after an HTTP error notice replaces it instead of stacking. */
const MERGE_WINDOW_MS = 1_500;
const MIN_AFTER_PAUSE_MS = 1_000;
const MAX_SHOWN = 5;

/** Short notices over the screens; one service for the whole application. */
@Injectable({ providedIn: 'root' })
export class NoticeService {
  private readonly list = signal<Notice[]>([]);
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  readonly notices = this.list.asReadonly();

  show(kind: NoticeKind, title: string, detail?: string | null, durationMs?: number, extras: NoticeExtras = {}): string {
    return this.add(kind, title, detail ?? null, durationMs ?? NOTICE_DURATIONS[kind], false, extras);
  }

  success(title: string, detail?: string | null): string {
    return this.show('success', title, detail);
  }

  error(title: string, detail?: string | null): string {
    return this.show('error', title, detail);
  }

  warning(title: string, detail?: string | null): string {
    return this.show('warning', title, detail);
  }

  info(title: string, detail?: string | null): string {
    return this.show('info', title, detail);
  }

  /** The notice for a failed server request. */
  httpError(title: string, detail?: string | null): string {
    return this.add('error', title, detail ?? null, HTTP_ERROR_MS, true);
  }

  dismiss(id: string): void {
    clearTimeout(this.timers.get(id));
    this.timers.delete(id);
    this.list.update((l) => l.filter((n) => n.id !== id));
  }

  /** Hovering keeps a notice: its timer stops with at least a second left. */
  pause(id: string): void {
    const n = this.list().find((x) => x.id === id);
    if (!n || n.paused || n.duration === 0) return;
    clearTimeout(this.timers.get(id));
    const left = Math.max(MIN_AFTER_PAUSE_MS, n.remaining - (Date.now() - n.startedAt));
    this.patch(id, { paused: true, remaining: left });
  }

  resume(id: string): void {
    const n = this.list().find((x) => x.id === id);
    if (!n || !n.paused) return;
    this.patch(id, { paused: false, startedAt: Date.now() });
    this.arm(id, n.remaining);
  }

  private add(kind: NoticeKind, title: string, detail: string | null, duration: number, fromHttp: boolean, extras: NoticeExtras = {}): string {
    const now = Date.now();
    if (extras.topic) for (const old of this.list().filter((n) => n.topic === extras.topic)) this.dismiss(old.id);
    if (kind === 'error' && !fromHttp) {
      const recent = this.list().find((n) => n.fromHttp && now - n.startedAt <= MERGE_WINDOW_MS && !n.paused);
      if (recent) {
        const merged = detail && !title.includes(detail) ? detail : null;
        this.patch(recent.id, { title, detail: merged });
        return recent.id;
      }
    }
    const id = Math.random().toString(36).slice(2) + now.toString(36);
    this.list.update((l) => [...l.slice(-(MAX_SHOWN - 1)), { id, kind, title, detail, duration, remaining: duration, paused: false, startedAt: now, fromHttp, ...extras }]);
    for (const gone of [...this.timers.keys()].filter((k) => !this.list().some((n) => n.id === k))) this.dismiss(gone);
    if (duration > 0) this.arm(id, duration);
    return id;
  }

  private arm(id: string, ms: number): void {
    clearTimeout(this.timers.get(id));
    this.timers.set(id, setTimeout(() => this.dismiss(id), ms));
  }

  private patch(id: string, changes: Partial<Notice>): void {
    this.list.update((l) => l.map((n) => (n.id === id ? { ...n, ...changes } : n)));
  }
}
