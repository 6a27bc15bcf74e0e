import { ListRange } from '@angular/cdk/collections';
import { CdkVirtualScrollViewport } from '@angular/cdk/scrolling';
import { describe, expect, it } from 'vitest';
import { FixedRowsStrategy } from './fixed-rows-strategy';

/** A viewport of 400 px over `length` rows that counts its scroll offset reads. */
function viewport(length: number, scrollTop = 0) {
  const state = { length, scrollTop, reads: 0, range: { start: 0, end: 0 } as ListRange, total: 0, contentOffset: 0, scrolledTo: null as number | null };
  const vp = {
    getDataLength: () => state.length,
    getViewportSize: () => 400,
    measureScrollOffset: () => (state.reads++, state.scrollTop),
    getRenderedRange: () => state.range,
    setRenderedRange: (r: ListRange) => (state.range = r),
    setTotalContentSize: (n: number) => (state.total = n),
    setRenderedContentOffset: (n: number) => (state.contentOffset = n),
    scrollToOffset: (n: number) => (state.scrolledTo = n),
  };
  return { state, vp: vp as unknown as CdkVirtualScrollViewport };
}

describe('fixed rows strategy', () => {
  it('draws the rows in view with their buffers, and more as the view scrolls past the buffer', () => {
    const { state, vp } = viewport(1000);
    const s = new FixedRowsStrategy();
    s.setRowHeight(40);
    s.attach(vp);
    expect(state.total).toBe(40_000);
    expect(state.range).toEqual({ start: 0, end: 15 }); // 400 px in view and 200 px beyond
    state.scrollTop = 40; // still 160 px drawn beyond the view's end: kept
    s.onContentScrolled();
    expect(state.range).toEqual({ start: 0, end: 15 });
    state.scrollTop = 4000;
    s.onContentScrolled();
    expect(state.range).toEqual({ start: 95, end: 115 });
    expect(state.contentOffset).toBe(95 * 40);
    expect(s.firstShown).toBe(100);
  });

  it('takes rows that come and go without reading the scroll offset again', () => {
    const { state, vp } = viewport(0);
    const s = new FixedRowsStrategy();
    s.setRowHeight(40);
    s.attach(vp);
    const reads = state.reads;
    const cases: [number, ListRange][] = [[1, { start: 0, end: 1 }], [0, { start: 0, end: 0 }], [3, { start: 0, end: 3 }], [200, { start: 0, end: 15 }]];
    for (const [length, range] of cases) {
      state.length = length;
      s.onDataLengthChanged();
      expect(state.range).toEqual(range);
      expect(state.total).toBe(length * 40);
    }
    expect(state.reads).toBe(reads);
  });

  it('follows rows gone from the end back to the last ones, and scrolls to a row by its height', () => {
    const { state, vp } = viewport(200, 7600); // the last 10 rows of 200 in view
    const s = new FixedRowsStrategy();
    s.setRowHeight(40);
    s.attach(vp);
    expect(s.firstShown).toBe(190);
    state.length = 50;
    s.onDataLengthChanged();
    expect(s.firstShown).toBe(40);
    expect(state.range).toEqual({ start: 35, end: 50 });
    s.scrollToIndex(7, 'auto');
    expect(state.scrolledTo).toBe(280);
  });
});
