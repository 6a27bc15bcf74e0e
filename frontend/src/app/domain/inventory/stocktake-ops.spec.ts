import { StocktakeOpLog, webLock } from '../../features/inventory/stocktake-op-log';
import { StocktakeOp, checkLocation, foldLine, toBaseUnits, unitLadder } from './stocktake-ops';

const here = 'رف ١';
const op = (o: Partial<StocktakeOp>): StocktakeOp => ({ op: 'add', product: 1, location: here, value: 0, status: 'pending', ...o });

describe('folding count ops over a line', () => {
  it.each([
    ['add 5 then −7 leaves my count at 0', { counted: null, mine: 0, note: '' }, [op({ seq: 1, value: 5 }), op({ seq: 2, value: -7 })], 0, { counted: 0, mine: 0 }],
    ['clear with others at 3 leaves 3', { counted: 8, mine: 5, note: '' }, [op({ seq: 1, op: 'clear' })], 0, { counted: 3, mine: 0 }],
    ['clear with nobody else makes it uncounted', { counted: 5, mine: 5, note: '' }, [op({ seq: 1, op: 'clear' })], 0, { counted: null, mine: 0 }],
    ['set replaces my count only', { counted: 10, mine: 4, note: '' }, [op({ seq: 1, op: 'set', value: 7 })], 0, { counted: 13, mine: 7 }],
    ['override replaces everyone', { counted: 10, mine: 4, note: '' }, [op({ seq: 1, op: 'override', value: 2 })], 0, { counted: 2, mine: 2 }],
    ['synced ops are not applied again', { counted: 5, mine: 5, note: '' }, [op({ seq: 1, value: 5 }), op({ seq: 2, value: 1 })], 1, { counted: 6, mine: 6 }],
    ['a repeated sequence number counts once', { counted: null, mine: 0, note: '' }, [op({ seq: 3, value: 2 }), op({ seq: 3, value: 2 })], 0, { counted: 2, mine: 2 }],
    ['failed ops are skipped', { counted: null, mine: 0, note: '' }, [op({ seq: 1, value: 2, status: 'failed' })], 0, { counted: null, mine: 0 }],
    ['applied in sequence order, unnumbered last', { counted: null, mine: 0, note: '' }, [op({ value: 1 }), op({ seq: 2, op: 'set', value: 5 }), op({ seq: 1, value: 9 })], 0, { counted: 6, mine: 6 }],
    ['another location: add raises the total, set and clear are not mine', { counted: 4, mine: 4, note: '' },
      [op({ seq: 1, location: 'مستودع', value: 3 }), op({ seq: 2, location: 'مستودع', op: 'set', value: 50 }), op({ seq: 3, location: 'مستودع', op: 'clear' })], 0, { counted: 7, mine: 4 }],
    ['a note on an uncounted line leaves it uncounted', { counted: null, mine: 0, note: '' }, [op({ seq: 1, op: 'note', note: 'تالف جزئياً' })], 0, { counted: null, mine: 0, note: 'تالف جزئياً' }],
    ['a note keeps a count', { counted: 4, mine: 4, note: '' }, [op({ seq: 1, op: 'note', note: 'x' })], 0, { counted: 4, mine: 4 }],
  ] as const)('%s', (_label, start, ops, lastSynced, expected) => {
    expect(foldLine(start, ops, lastSynced, here)).toMatchObject(expected);
  });

  it('counts go to base units with 3 decimals on the unit ladder', () => {
    expect(unitLadder('حبة', [{ unit_name: 'كرتونة', conversion_factor: '12' }, { unit_name: 'شدّة', factor: 6 }, { unit_name: 'نصف', factor: 0.5 }]))
      .toEqual([{ unit_name: 'كرتونة', factor: 12 }, { unit_name: 'شدّة', factor: 6 }, { unit_name: 'حبة', factor: 1 }]);
    expect(toBaseUnits([{ factor: 12, count: 2 }, { factor: 1, count: 0.3335 }])).toBe(24.334);
    expect(toBaseUnits([{ factor: 1, count: 1.0005 }])).toBe(1.001);
    expect([checkLocation('م'.repeat(60)), checkLocation('م'.repeat(61))]).toEqual([null, 'اسم الموقع لا يتجاوز 60 حرفاً.']);
  });
});

describe('the op log', () => {
  function memory() {
    const data = new Map<string, string>();
    return { data, get: (k: string) => data.get(k) ?? null, set: (k: string, v: string) => void data.set(k, v), remove: (k: string) => void data.delete(k), keys: () => [...data.keys()] };
  }

  it('takes each sequence number inside the lock, so two tabs never share one', async () => {
    const store = memory();
    let held = 0;
    const reads: number[] = [];
    const watched = { ...store, get: (k: string) => (reads.push(held), store.get(k)) };
    const lock = <T,>(name: string, task: () => Promise<T>) => webLock(name, async () => {
      held += 1;
      try {
        return await task();
      } finally {
        held -= 1;
      }
    });
    const tab = () => new StocktakeOpLog({ store: watched, key: 'kesto_stocktake_ops::7', lock, newWriter: () => 'device-w' });
    const [a, b] = [tab(), tab()];
    const made = await Promise.all([a.append({ op: 'add', product: 1, location: here, value: 1 }), b.append({ op: 'add', product: 1, location: here, value: 2 }),
      a.append({ op: 'set', product: 2, location: here, value: 3 })]);
    expect(made.map((o) => o.seq).sort()).toEqual([1, 2, 3]);
    expect(reads.every((h) => h === 1)).toBe(true);
    expect(b.read()).toMatchObject({ writer: 'device-w', nextSeq: 4 });
    await b.synced(2);
    expect(a.pending().map((o) => o.seq)).toEqual([3]);
    expect(a.read().lastSyncedSeq).toBe(2);
  });
});
