import { Injectable, inject, signal } from '@angular/core';
import { Subscription } from 'rxjs';
import { filter } from 'rxjs/operators';
import { SoundService } from '../../core/notices/sound.service';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { BankingData } from '../../domain/banking/banking-data';
import { ALERT_MIN_RESUME_MS, ALERT_MS, FEED_OPEN_KEY, FEED_TICK_MS, HISTORY_SIZE, tickReads } from './bank-feed-rules';

type Row = Record<string, unknown>;

function rowsOf(page: unknown): Row[] {
  if (Array.isArray(page)) return page as Row[];
  const results = (page as { results?: unknown })?.results;
  return Array.isArray(results) ? (results as Row[]) : [];
}

/**
 * The feed of incoming bank notifications at the till (one for the whole
 * application). It runs while something on screen uses it: the new ones
 * read every 30 s (every 120 s while the live channel is up, never while
 * the page is hidden or offline), at once on a live change, with a sound
 * and a 5 s banner for a notification not seen before.
 */
@Injectable({ providedIn: 'root' })
export class BankFeedService {
  private readonly data = inject(BankingData);
  private readonly live = inject(LiveFeedService);
  private readonly reach = inject(ReachabilityService);
  private readonly sounds = inject(SoundService);
  private readonly store = inject(LOCAL_STORE);

  readonly items = signal<Row[]>([]);
  readonly index = signal(0);
  readonly open = signal(this.store.get(FEED_OPEN_KEY) === 'true');
  readonly alert = signal<Row | null>(null);
  readonly history = signal<Row[] | null>(null);
  readonly users = signal(0);

  private timer: ReturnType<typeof setInterval> | null = null;
  private ticks = 0;
  private liveSub: Subscription | null = null;
  private lastSeen: string | null = null;
  private reading: Promise<void> | null = null;
  private alertTimer: ReturnType<typeof setTimeout> | null = null;
  private alertEnds = 0;
  private alertLeft = 0;

  /** A user of the feed: the first starts it. */
  acquire(): void {
    this.users.update((n) => n + 1);
    if (this.users() > 1) return;
    this.ticks = 0;
    void this.read(false);
    this.timer = setInterval(() => this.tick(), FEED_TICK_MS);
    this.liveSub = this.live.events$.pipe(filter((e) => e.model === 'BankNotification')).subscribe((e) => {
      if (this.reach.isOnline()) void this.read(e.action !== 'deleted');
    });
  }

  /** The last user leaving stops the timer and the live subscription and closes the banner and history. */
  release(): void {
    if (this.users() <= 0) return;
    this.users.update((n) => n - 1);
    if (this.users() > 0) return;
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.liveSub?.unsubscribe();
    this.liveSub = null;
    this.dismissAlert();
    this.history.set(null);
  }

  private tick(): void {
    this.ticks += 1;
    const hidden = globalThis.document?.visibilityState === 'hidden';
    if (tickReads(this.ticks, { hidden, online: this.reach.isOnline(), live: this.reach.realtimeConnected() })) void this.read(true);
  }

  /** Reads the new notifications (one read at a time); with `alerts`, a newest one not seen before is announced. */
  read(alerts: boolean): Promise<void> {
    this.reading ??= (async () => {
      try {
        const rows = rowsOf(await this.data.notifications({ page: 1, status: 'new' }));
        this.items.set(rows);
        if (this.index() >= rows.length) this.index.set(0);
        const newest = rows[0] ? String(rows[0]['id']) : null;
        if (alerts && newest !== null && newest !== this.lastSeen) this.announce(rows[0]);
        if (newest !== null) this.lastSeen = newest;
      } catch {
        // The strip keeps what it showed.
      } finally {
        this.reading = null;
      }
    })();
    return this.reading;
  }

  private announce(n: Row): void {
    this.sounds.play('alert');
    this.alert.set(n);
    this.alertLeft = ALERT_MS;
    this.runAlert();
  }

  private runAlert(): void {
    if (this.alertTimer !== null) clearTimeout(this.alertTimer);
    this.alertEnds = Date.now() + this.alertLeft;
    this.alertTimer = setTimeout(() => this.dismissAlert(), this.alertLeft);
  }

  /** Hovering the banner holds it; leaving resumes with what was left (at least half a second). */
  pauseAlert(): void {
    if (this.alertTimer === null) return;
    clearTimeout(this.alertTimer);
    this.alertTimer = null;
    this.alertLeft = Math.max(ALERT_MIN_RESUME_MS, this.alertEnds - Date.now());
  }

  resumeAlert(): void {
    if (this.alert() && this.alertTimer === null) this.runAlert();
  }

  dismissAlert(): void {
    if (this.alertTimer !== null) clearTimeout(this.alertTimer);
    this.alertTimer = null;
    this.alert.set(null);
  }

  setOpen(open: boolean): void {
    this.open.set(open);
    this.store.set(FEED_OPEN_KEY, String(open));
  }

  step(by: 1 | -1): void {
    const n = this.items().length;
    if (n) this.index.set((this.index() + by + n) % n);
  }

  current(): Row | null {
    return this.items()[this.index()] ?? null;
  }

  /** The last 50, whatever their status. */
  async loadHistory(): Promise<void> {
    try {
      this.history.set(rowsOf(await this.data.notifications({ page: 1, page_size: HISTORY_SIZE })).slice(0, HISTORY_SIZE));
    } catch {
      this.history.set(this.history() ?? []);
    }
  }
}
