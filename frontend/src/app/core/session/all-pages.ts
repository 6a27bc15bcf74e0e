import { HttpClient, HttpParams } from '@angular/common/http';
import { firstValueFrom } from 'rxjs';
import { silent } from './request-options';

/** One page of a paged list as the server returns it. */
export interface Page<T> {
  count?: number;
  next?: string | null;
  previous?: string | null;
  page?: number;
  page_size?: number;
  total_pages?: number;
  results?: T[];
}

export interface PageFetcher<T> {
  /** GET the list's page `page` with `page_size` 100. */
  page(page: number): Promise<Page<T> | T[]>;
  /** GET a `next` address the server gave. */
  next(url: string): Promise<Page<T> | T[]>;
}

export const ALL_PAGES_SIZE = 100;
const MAX_IN_FLIGHT = 4;
/** A `next` chain longer than this (or one that loops) is a broken server, not a long list. */
const MAX_FOLLOWED_PAGES = 10_000;

function rows<T>(reply: Page<T> | T[]): T[] {
  if (Array.isArray(reply)) return reply;
  return Array.isArray(reply?.results) ? reply.results : [];
}

/** Reads every page of a list and joins them in page order. */
export async function fetchAllPages<T>(fetcher: PageFetcher<T>): Promise<T[]> {
  const first = await fetcher.page(1);
  if (Array.isArray(first) || !first?.next) return rows(first);

  const total = Number(first.total_pages);
  if (Number.isInteger(total) && total >= 2) {
    const pages: T[][] = new Array(total);
    pages[0] = rows(first);
    let nextPage = 2;
    const worker = async () => {
      while (nextPage <= total) {
        const n = nextPage++;
        pages[n - 1] = rows(await fetcher.page(n));
      }
    };
    await Promise.all(Array.from({ length: Math.min(MAX_IN_FLIGHT, total - 1) }, worker));
    return pages.flat();
  }

  const out = rows(first);
  const seen = new Set<string>();
  let next: string | null | undefined = first.next;
  while (next && !seen.has(next) && seen.size < MAX_FOLLOWED_PAGES) {
    seen.add(next);
    const reply = await fetcher.next(next);
    out.push(...rows(reply));
    next = Array.isArray(reply) ? null : reply?.next;
  }
  return out;
}

/** Every row of a paged API list (`path` under the API prefix, e.g. "/api/auth/active-users/"). */
export function readAllPages<T>(http: HttpClient, path: string, params: Record<string, string | number> = {}): Promise<T[]> {
  return fetchAllPages<T>({
    page: (page) => firstValueFrom(http.get<Page<T> | T[]>(path, {
      params: new HttpParams({ fromObject: { ...params, page, page_size: ALL_PAGES_SIZE } }), context: silent(),
    })),
    next: (url) => firstValueFrom(http.get<Page<T> | T[]>(url, { context: silent() })),
  });
}

/** The rows of a list reply: a bare list, or a page's `results`. */
export function listOf<T>(reply: unknown): T[] {
  if (Array.isArray(reply)) return reply as T[];
  const results = reply !== null && typeof reply === 'object' ? (reply as { results?: unknown }).results : undefined;
  return Array.isArray(results) ? (results as T[]) : [];
}

/** A list field of a record: the list itself, or its JSON text as the device's mirror keeps it; anything else is empty. */
export function listField<T>(raw: unknown): T[] {
  if (Array.isArray(raw)) return raw as T[];
  if (typeof raw !== 'string' || !raw.trim()) return [];
  try {
    const list: unknown = JSON.parse(raw);
    return Array.isArray(list) ? (list as T[]) : [];
  } catch {
    return [];
  }
}
