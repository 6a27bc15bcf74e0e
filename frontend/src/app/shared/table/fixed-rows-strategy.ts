import { CdkVirtualScrollViewport, VirtualScrollStrategy } from '@angular/cdk/scrolling';
import { Subject, distinctUntilChanged } from 'rxjs';

/** Rows kept drawn beyond each edge of the view, in pixels: below the least, the range is drawn anew with the most. */
const MIN_BUFFER_PX = 100;
const MAX_BUFFER_PX = 200;

/**
 * Rows of one fixed height, drawn from the scroll offset read at the last
 * scroll. When only the rows change, the offset is not read again: that read
 * would force a layout in the middle of the change detection that adds the
 * row (a scanned line at the till).
 */
export class FixedRowsStrategy implements VirtualScrollStrategy {
  private readonly index = new Subject<number>();
  readonly scrolledIndexChange = this.index.pipe(distinctUntilChanged());
  private viewport: CdkVirtualScrollViewport | null = null;
  private offset = 0;
  private rowHeight = 44;

  /** The first row in view. */
  get firstShown(): number {
    return Math.floor(this.offset / this.rowHeight);
  }

  setRowHeight(px: number): void {
    if (px === this.rowHeight || !(px > 0)) return;
    this.rowHeight = px;
    this.update();
  }

  attach(viewport: CdkVirtualScrollViewport): void {
    this.viewport = viewport;
    this.offset = viewport.measureScrollOffset();
    this.update();
  }

  detach(): void {
    this.index.complete();
    this.viewport = null;
  }

  onContentScrolled(): void {
    if (!this.viewport) return;
    this.offset = this.viewport.measureScrollOffset();
    this.update();
  }

  onDataLengthChanged(): void {
    this.update();
  }

  onContentRendered(): void {}

  onRenderedOffsetChanged(): void {}

  scrollToIndex(index: number, behavior: ScrollBehavior): void {
    this.viewport?.scrollToOffset(this.moveTo(index), behavior);
  }

  /**
   * Draws the rows around `index` as if the view were scrolled to it, without
   * scrolling: the caller scrolls to the offset it answers once the rows are
   * in the page, so that the page is laid out once for both.
   */
  moveTo(index: number): number {
    this.offset = index * this.rowHeight;
    this.update();
    return this.offset;
  }

  private update(): void {
    const vp = this.viewport;
    if (!vp) return;
    const h = this.rowHeight;
    const length = vp.getDataLength();
    const size = vp.getViewportSize();
    vp.setTotalContentSize(length * h);
    // Rows gone from the end pull the view back, as the browser will.
    this.offset = Math.max(0, Math.min(this.offset, length * h - size));
    const from = Math.max(0, this.offset - MIN_BUFFER_PX);
    const to = Math.min(length * h, this.offset + size + MIN_BUFFER_PX);
    const range = vp.getRenderedRange();
    if (range.end > length || range.start * h > from || range.end * h < to) {
      const start = Math.max(0, Math.floor((this.offset - MAX_BUFFER_PX) / h));
      const end = Math.min(length, Math.ceil((this.offset + size + MAX_BUFFER_PX) / h));
      vp.setRenderedRange({ start, end });
      vp.setRenderedContentOffset(start * h);
    }
    this.index.next(this.firstShown);
  }
}
