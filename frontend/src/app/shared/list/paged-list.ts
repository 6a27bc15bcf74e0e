import { signal } from '@angular/core';
import { LoadSequence } from './load-sequence';

/** One page of a list as the server (or the device) answers it. */
export interface ListPage<R> {
  results: readonly R[];
  /** A further page exists when truthy. */
  next?: unknown;
  count?: number;
  /** The rows came from the device, not the server. */
  is_offline_snapshot?: boolean;
}

export interface PagedListOptions<R> {
  /** Rows with the same key are shown once (a page that shifted while paging). */
  key?: (row: R) => string;
  /** The text shown when a load fails. */
  errorText: (error: unknown) => string;
}

/**
 * The rows of a paged list: the first page on reload, the next ones on
 * "more", each answer applied only while it is the latest load.
 */
export class PagedList<R> {
  private readonly loads = new LoadSequence();
  private page = 1;
  readonly rows = signal<readonly R[]>([]);
  readonly count = signal<number | null>(null);
  readonly hasMore = signal(false);
  readonly loading = signal(false);
  readonly offline = signal(false);
  readonly error = signal<string | null>(null);

  constructor(private readonly fetch: (page: number) => Promise<ListPage<R>>, private readonly options: PagedListOptions<R>) {}

  async reload(): Promise<void> {
    const ticket = this.loads.begin();
    this.loading.set(true);
    this.error.set(null);
    try {
      const page = await this.fetch(1);
      if (!this.loads.isCurrent(ticket)) return;
      this.page = 1;
      this.apply(page, false);
    } catch (e) {
      if (this.loads.isCurrent(ticket)) this.error.set(this.options.errorText(e));
    } finally {
      if (this.loads.isCurrent(ticket)) this.loading.set(false);
    }
  }

  async more(): Promise<void> {
    if (!this.hasMore() || this.loading()) return;
    const ticket = this.loads.begin();
    this.loading.set(true);
    try {
      const page = await this.fetch(this.page + 1);
      if (!this.loads.isCurrent(ticket)) return;
      this.page += 1;
      this.apply(page, true);
    } catch (e) {
      if (this.loads.isCurrent(ticket)) this.error.set(this.options.errorText(e));
    } finally {
      if (this.loads.isCurrent(ticket)) this.loading.set(false);
    }
  }

  /** Drops every load in flight (the screen is going away). */
  stop(): void {
    this.loads.invalidate();
  }

  private apply(page: ListPage<R>, append: boolean): void {
    const key = this.options.key;
    let rows = [...page.results];
    if (append && key) {
      const seen = new Set(this.rows().map(key));
      rows = rows.filter((r) => !seen.has(key(r)));
    }
    this.rows.set(append ? [...this.rows(), ...rows] : rows);
    this.hasMore.set(!!page.next);
    this.count.set(typeof page.count === 'number' ? page.count : null);
    this.offline.set(page.is_offline_snapshot === true);
  }
}
