import { LoadSequence } from './load-sequence';
import { ListPage, PagedList } from './paged-list';

type R = { id: number };

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('PagedList', () => {
  it('applies only the latest reload when answers come back out of order', async () => {
    const answers = [deferred<ListPage<R>>(), deferred<ListPage<R>>()];
    let call = 0;
    const list = new PagedList<R>(() => answers[call++].promise, { errorText: () => 'x' });
    const first = list.reload();
    const second = list.reload();
    answers[1].resolve({ results: [{ id: 2 }], next: null });
    await second;
    answers[0].resolve({ results: [{ id: 1 }], next: '?page=2' });
    await first;
    expect(list.rows()).toEqual([{ id: 2 }]);
    expect(list.hasMore()).toBe(false);
    expect(list.loading()).toBe(false);
  });

  it('appends the next page without rows it already shows, and a later reload drops a page in flight', async () => {
    const pages: Record<number, ListPage<R>> = { 1: { results: [{ id: 1 }, { id: 2 }], next: '?page=2' }, 2: { results: [{ id: 2 }, { id: 3 }], next: null } };
    const list = new PagedList<R>(async (p) => pages[p], { key: (r) => String(r.id), errorText: () => 'x' });
    await list.reload();
    await list.more();
    expect(list.rows().map((r) => r.id)).toEqual([1, 2, 3]);
    expect(list.hasMore()).toBe(false);
    const slow = deferred<ListPage<R>>();
    const paged = new PagedList<R>((p) => (p === 1 ? Promise.resolve(pages[1]) : slow.promise), { errorText: () => 'x' });
    await paged.reload();
    const more = paged.more();
    pages[1] = { results: [{ id: 9 }], next: null };
    await paged.reload();
    slow.resolve(pages[2]);
    await more;
    expect(paged.rows().map((r) => r.id)).toEqual([9]);
  });

  it('shows the error text of a failed load and keeps the rows it had', async () => {
    let fail = false;
    const list = new PagedList<R>(async () => {
      if (fail) throw new Error('down');
      return { results: [{ id: 1 }] };
    }, { errorText: (e) => `تعذّر: ${(e as Error).message}` });
    await list.reload();
    fail = true;
    await list.reload();
    expect(list.error()).toBe('تعذّر: down');
    expect(list.rows()).toEqual([{ id: 1 }]);
  });

  it('a load sequence makes every ticket before the last stale', () => {
    const s = new LoadSequence();
    const a = s.begin();
    const b = s.begin();
    expect([s.isCurrent(a), s.isCurrent(b)]).toEqual([false, true]);
    s.invalidate();
    expect(s.isCurrent(b)).toBe(false);
  });
});
