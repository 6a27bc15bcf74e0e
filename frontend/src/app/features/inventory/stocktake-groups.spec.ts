import { GroupedRow, doubleCounted, groupedRows, sheetProgress } from './stocktake-groups';

const row = (product: number, counted: number | null, extra: { is_group?: boolean; group?: number } = {}): GroupedRow =>
  ({ line: { product, product_name: `p${product}`, ...extra }, state: { counted } });
const group = (product: number, counted: number | null) => row(product, counted, { is_group: true });
const variant = (product: number, g: number, counted: number | null) => row(product, counted, { group: g });

describe('a variant group on the stocktake sheet', () => {
  it('reads each group row followed by its variants, wherever they came', () => {
    const rows = [variant(11, 10, null), row(1, null), group(10, null), row(2, null), variant(12, 10, null), variant(13, 99, null)];
    // A variant of a group not on the sheet stays where it is.
    expect(groupedRows(rows).map((r) => r.line.product)).toEqual([1, 10, 11, 12, 2, 13]);
  });

  it.each([
    ['nothing counted', [group(10, null), variant(11, 10, null), variant(12, 10, null), row(1, null)], [], { counted: 0, total: 3 }],
    ['the total only covers its variants', [group(10, 12), variant(11, 10, null), variant(12, 10, null), row(1, 4)], [], { counted: 3, total: 3 }],
    ['each variant, one left', [group(10, null), variant(11, 10, 3), variant(12, 10, null), row(1, null)], [], { counted: 1, total: 3 }],
    ['a zero total is a count', [group(10, 0), variant(11, 10, null), row(1, null)], [], { counted: 1, total: 2 }],
    ['both the total and a variant', [group(10, 12), variant(11, 10, 0), variant(12, 10, null), group(20, 5), variant(21, 20, null)], ['p10'], { counted: 3, total: 3 }],
  ])('%s', (_name, rows, twice, progress) => {
    expect(doubleCounted(rows)).toEqual(twice);
    expect(sheetProgress(rows)).toEqual(progress);
  });
});
