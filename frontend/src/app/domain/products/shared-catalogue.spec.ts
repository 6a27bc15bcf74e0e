import { CatalogProduct } from '../catalog/catalog-product';
import { AHEAD_MS, CatalogueSource, SharedCatalogue } from './shared-catalogue';

function source(over: Partial<CatalogueSource> = {}) {
  const calls = { all: 0, ids: [] as string[][] };
  let now = 1_000_000;
  const s: CatalogueSource & { calls: typeof calls; tick(ms: number): void } = {
    calls,
    tick: (ms) => (now += ms),
    now: () => now,
    realtime: () => true,
    disconnects: () => 0,
    downloadAll: async () => {
      calls.all += 1;
      return [{ id: 1, product_name: 'شاي' }, { id: 2, product_name: 'سكر' }];
    },
    downloadIds: async (ids) => {
      calls.ids.push([...ids]);
      return ids.filter((id) => id !== '2').map((id) => ({ id: Number(id), product_name: `جديد ${id}` }) as CatalogProduct);
    },
    ...over,
  };
  return s;
}

describe('SharedCatalogue', () => {
  it('reuses one download for five minutes, then downloads again', async () => {
    const s = source();
    const c = new SharedCatalogue(s);
    await c.get();
    s.tick(299_000);
    await c.get();
    expect(s.calls.all).toBe(1);
    s.tick(2_000);
    await c.get();
    expect(s.calls.all).toBe(2);
  });

  it('patches changed products by id: changed ones replaced, gone ones removed, new ones appended', async () => {
    const s = source();
    const c = new SharedCatalogue(s);
    await c.get();
    c.markChanged(1);
    c.markChanged(2);
    c.markChanged(7);
    const list = await c.get();
    expect(s.calls.ids).toEqual([['1', '2', '7']]);
    expect(list.map((p) => [p.id, p.product_name])).toEqual([[1, 'جديد 1'], [7, 'جديد 7']]);
    expect(s.calls.all).toBe(1);
  });

  it.each([
    ['more than 150 changed products', (c: SharedCatalogue) => Array.from({ length: 151 }, (_, i) => c.markChanged(i + 100))],
    ['a notice without id', (c: SharedCatalogue) => c.markChanged(undefined)],
    ['a write', (c: SharedCatalogue) => c.drop()],
  ])('%s drops the cache', async (_label, act) => {
    const s = source();
    const c = new SharedCatalogue(s);
    await c.get();
    act(c);
    await c.get();
    expect(s.calls.all).toBe(2);
    expect(s.calls.ids).toEqual([]);
  });

  it.each([
    ['connected at start', [true, true], 0, true],
    ['connected only at the end, no disconnect', [false, true], 0, true],
    ['never connected', [false, false], 0, false],
    ['connected at the end after a disconnect', [false, true], 1, false],
  ] as const)('a download %s is kept: %s', async (_l, states, disconnectsDuring, kept) => {
    let step = 0;
    let disconnects = 0;
    const s = source({
      realtime: () => states[Math.min(step++, 1)],
      disconnects: () => disconnects,
      downloadAll: async () => {
        disconnects += disconnectsDuring;
        return [{ id: 1 }];
      },
    });
    const c = new SharedCatalogue(s);
    const served = await c.get();
    expect(served).toEqual([{ id: 1 }]);
    step = 0;
    let again = 0;
    (s as { downloadAll: () => Promise<CatalogProduct[]> }).downloadAll = async () => (again++, [{ id: 1 }]);
    await c.get();
    expect(again).toBe(kept ? 0 : 1);
  });
  describe('a download started ahead of its read', () => {
    // Never vouched for by the realtime channel: only the read it was started for may have it.
    const unvouched = () => source({ realtime: () => false });

    it('is what the next read gets, however often it is started, and only that read', async () => {
      const s = unvouched();
      const c = new SharedCatalogue(s);
      c.ahead();
      c.ahead();
      expect(s.calls.all).toBe(1);
      expect((await c.get()).map((p) => p.id)).toEqual([1, 2]);
      expect(s.calls.all).toBe(1);
      await c.get();
      expect(s.calls.all).toBe(2);
    });

    it.each<[string, (c: SharedCatalogue, s: ReturnType<typeof source>) => void]>([
      ['a change notice', (c) => c.markChanged(1)],
      ['a write', (c) => c.drop()],
      ['a read that comes too late', (_c, s) => s.tick(AHEAD_MS)],
    ])('is not taken after %s', async (_label, act) => {
      const s = unvouched();
      const c = new SharedCatalogue(s);
      c.ahead();
      await new Promise((r) => setTimeout(r, 0));
      act(c, s);
      await c.get();
      expect(s.calls.all).toBe(2);
    });

    it('is not started while a copy is kept, and a read still gets its patch', async () => {
      const s = source();
      const c = new SharedCatalogue(s);
      await c.get();
      c.markChanged(7);
      c.ahead();
      expect(s.calls.all).toBe(1);
      expect((await c.get()).map((p) => p.id)).toEqual([1, 2, 7]);
      expect(s.calls.ids).toEqual([['7']]);
    });
  });
});
