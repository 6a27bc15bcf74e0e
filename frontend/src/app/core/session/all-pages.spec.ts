import { describe, expect, it } from 'vitest';
import { Page, fetchAllPages } from './all-pages';

function pages(total: number, size = 2) {
  let inFlight = 0;
  let maxInFlight = 0;
  const asked: number[] = [];
  return {
    asked,
    max: () => maxInFlight,
    fetcher: {
      page: async (n: number): Promise<Page<number>> => {
        asked.push(n);
        inFlight++;
        maxInFlight = Math.max(maxInFlight, inFlight);
        // Later pages answer sooner, so joining in page order is really tested.
        await new Promise((r) => setTimeout(r, (total - n) * 2));
        inFlight--;
        return { count: total * size, next: n < total ? `p${n + 1}` : null, total_pages: total, results: [n * 10, n * 10 + 1] };
      },
      next: async (): Promise<Page<number>> => { throw new Error('not used'); },
    },
  };
}

describe('fetchAllPages', () => {
  it('reads pages 2..N at most four at a time and joins them in page order', async () => {
    const p = pages(9);
    const all = await fetchAllPages(p.fetcher);
    expect(all).toEqual(Array.from({ length: 9 }, (_, i) => [(i + 1) * 10, (i + 1) * 10 + 1]).flat());
    expect(p.max()).toBeLessThanOrEqual(4);
    expect(p.asked[0]).toBe(1);
  });

  it('takes a bare array or a reply without next as the whole list', async () => {
    expect(await fetchAllPages({ page: async () => [1, 2], next: async () => [] })).toEqual([1, 2]);
    expect(await fetchAllPages({ page: async () => ({ results: [3], next: null }), next: async () => [] })).toEqual([3]);
    expect(await fetchAllPages({ page: async () => ({ count: 0, next: null, results: [] }), next: async () => [] })).toEqual([]);
  });

  it('follows next page by page without total_pages, and stops on a loop', async () => {
    const chain: Record<string, Page<string>> = { a: { next: 'b', results: ['2'] }, b: { next: 'a', results: ['3'] } };
    const followed: string[] = [];
    const all = await fetchAllPages<string>({
      page: async () => ({ next: 'a', results: ['1'] }),
      next: async (url) => { followed.push(url); return chain[url]; },
    });
    expect(all).toEqual(['1', '2', '3']);
    expect(followed).toEqual(['a', 'b']);
  });

  it('fails when a page fails', async () => {
    await expect(fetchAllPages({
      page: async (n) => { if (n === 3) throw new Error('page 3'); return { next: 'x', total_pages: 3, results: [n] }; },
      next: async () => [],
    })).rejects.toThrow('page 3');
  });
});
