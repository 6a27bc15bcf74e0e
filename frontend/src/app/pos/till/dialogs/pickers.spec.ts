import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import { PickerDigits, pickedUnits, pickerTotal, unitRows } from './unit-picker';
import {
  VariantKeyRuns, axesOf, childByCode, countIfToggled, passes, readVariantRun, toggled, variantLabel, variantSaleMode, variantTotal,
} from '../../../domain/cart/variant-picker';

const water: CatalogProduct = {
  id: 1, product_name: 'ماء', unit: 'قنينة', sale_price: '1.50',
  units: [
    { id: 7, unit_name: 'شدّة', conversion_factor: '6', sale_price: '8.00' },
    { id: 8, unit_name: 'منصّة', conversion_factor: '480', sale_price: '700.00' },
    { id: 9, unit_name: 'علبة عرض', conversion_factor: '2', sale_price: '3.00', is_pos_selectable: false },
  ],
};
const price = (u: { sale_price?: unknown } | null) => Number((u ?? water).sale_price);

describe('the unit picker', () => {
  it('lists the base unit and the till\'s units, packs apart, with what a unit saves', () => {
    const rows = unitRows(water, price);
    expect(rows.map((r) => [r.label, r.factor, r.pack, r.saving])).toEqual([
      ['قنينة (فردي / مفرق) ', 1, false, 0],
      ['شدّة', 6, true, 1],
      ['منصّة', 480, false, 20],
    ]);
  });

  it('adds one base unit when nothing is chosen, else each row above zero', () => {
    const rows = unitRows(water, price);
    expect(pickedUnits(rows, [0, 0, 0])).toEqual([{ unit: null, quantity: 1 }]);
    expect(pickedUnits(rows, [2, 0, 1]).map((p) => [p.unit?.id ?? 'base', p.quantity])).toEqual([['base', 2], [8, 1]]);
    expect(pickerTotal(rows, [3, 1, 0])).toBe(12.5);
  });

  describe('digit keys', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    const run = (keys: [string, number][], rows = 3) => {
      const applied: number[] = [];
      const d = new PickerDigits((r) => applied.push(r), () => rows);
      let at = keys[0]?.[1] ?? 0;
      // The page's clock moves with the keys' own times.
      for (const [k, t] of keys) {
        vi.advanceTimersByTime(t - at);
        at = t;
        d.key(k, t);
      }
      vi.advanceTimersByTime(200);
      return applied;
    };
    it.each([
      ['"1" adds a base unit', [['1', 1000]], [0]],
      ['"3" adds one of the second unit', [['3', 1000]], [2]],
      ['two keys 30 ms apart are a scanner and add nothing', [['3', 1000], ['2', 1030]], []],
      ['"9" with two units does nothing', [['9', 1000]], []],
      ['slow keys each count', [['1', 1000], ['2', 1200]], [0, 1]],
    ] as [string, [string, number][], number[]][])('%s', (_n, keys, expected) => {
      expect(run(keys)).toEqual(expected);
    });
    it('applies a digit only after its moment', () => {
      const applied: number[] = [];
      const d = new PickerDigits((r) => applied.push(r), () => 3);
      d.key('2', 1000);
      vi.advanceTimersByTime(79);
      expect(applied).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(applied).toEqual([1]);
    });
  });
});

const shirt = (id: number, size: string, colour: string, extra: Partial<CatalogProduct> = {}): CatalogProduct => ({
  id, product_name: `قميص ${size} ${colour}`, sale_price: '45.00', variant_attributes: { 'المقاس': size, 'اللون': colour }, ...extra,
});
const children = [
  shirt(1, 'S', 'أبيض', { barcode: '111', variant_label: 'صغير أبيض' }),
  shirt(2, 'M', 'أبيض', { additional_barcodes: [' AbC9 '] }),
  shirt(3, 'M', 'أزرق'),
  shirt(4, 'L', 'أزرق', { sale_price: '50.005' }),
];

describe('the variant picker', () => {
  it('labels a child by its label, else its values, else its name', () => {
    expect(children.slice(0, 2).map(variantLabel)).toEqual(['صغير أبيض', 'M / أبيض']);
    expect(variantLabel({ id: 9, product_name: 'قميص', variant_attributes: {} })).toBe('قميص');
  });

  it('filters by axis values, within an axis any of them, across axes all, with counts after a toggle', () => {
    expect(axesOf(children)).toEqual([{ name: 'المقاس', values: ['S', 'M', 'L'] }, { name: 'اللون', values: ['أبيض', 'أزرق'] }]);
    const m = toggled(new Map(), 'المقاس', 'M');
    expect(children.filter((c) => passes(c, m)).map((c) => c.id)).toEqual([2, 3]);
    expect(countIfToggled(children, m, 'المقاس', 'L')).toBe(3);
    expect(countIfToggled(children, m, 'اللون', 'أزرق')).toBe(1);
    expect(countIfToggled(children, m, 'المقاس', 'M')).toBe(4);
  });

  it('matches a scanned code to a child by barcode or extra barcode, trimmed and lower-cased', () => {
    expect(childByCode(children, '111')?.id).toBe(1);
    expect(childByCode(children, 'abc9 ')?.id).toBe(2);
    expect(childByCode(children, '222')).toBeNull();
  });

  it.each([
    ['123', true, { kind: 'scan', code: '123' }],
    ['12', false, { kind: 'scan', code: '12' }],
    ['0', true, { kind: 'system' }],
    ['0', false, { kind: 'none' }],
    ['+', false, { kind: 'step', delta: 1 }],
    ['=', false, { kind: 'step', delta: 1 }],
    ['-', false, { kind: 'step', delta: -1 }],
    ['4', false, { kind: 'nth', index: 3 }],
    ['x', false, { kind: 'none' }],
  ] as const)('reads the run "%s"', (run, allowed, expected) => {
    expect(readVariantRun(run, allowed)).toEqual(expected);
  });

  describe('key runs', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    /**
     * Keys as [key, sent at, page clock moved before the page gets it]: on a
     * busy page a key comes to the picker well after the time it carries.
     * Gives the runs read (and not taken back) and what Enter answered.
     */
    const feed = (keys: [string, number, number][]) => {
      const reads: string[] = [];
      const entered: string[] = [];
      const runs = new VariantKeyRuns<number>({ read: (r) => reads.push(r), save: () => reads.length, restore: (n) => reads.splice(n) });
      for (const [key, at, wait] of keys) {
        vi.advanceTimersByTime(wait);
        if (key === 'Enter') entered.push(runs.enter(at));
        else runs.key(key, at);
      }
      vi.advanceTimersByTime(200);
      return { reads, entered };
    };
    it.each([
      ['a scanner\'s keys on time: one code at Enter', [['6', 0, 0], ['2', 8, 8], ['9', 16, 8], ['Enter', 24, 8]], [], ['629']],
      ['a scanner\'s keys each handed over late: the early reads are taken back', [['6', 0, 0], ['2', 8, 100], ['9', 16, 100], ['Enter', 24, 100]], [], ['629']],
      ['a scanner without Enter: one run', [['6', 0, 0], ['2', 8, 8], ['9', 16, 8]], ['629'], []],
      ['a person\'s digits each count', [['1', 0, 0], ['2', 500, 500]], ['1', '2'], []],
      ['a person\'s digit whose pause came late is read before the next', [['1', 0, 0], ['2', 500, 10]], ['1', '2'], []],
      ['a person\'s Enter after a digit', [['1', 0, 0], ['Enter', 400, 400]], ['1'], ['']],
    ] as [string, [string, number, number][], string[], string[]][])('%s', (_n, keys, reads, entered) => {
      expect(feed(keys)).toEqual({ reads, entered });
    });
  });

  it('totals to cents and takes the group\'s own mode before the shop\'s', () => {
    expect(variantTotal(children, new Map([['1', 2], ['4', 1]]))).toBe(140.01);
    expect(variantSaleMode({ group_config: { variant_sale_mode: 'ask' } }, 'flexible')).toBe('ask');
    expect(variantSaleMode({}, 'flexible')).toBe('flexible');
    expect(variantSaleMode({}, undefined)).toBe('strict');
  });
});
