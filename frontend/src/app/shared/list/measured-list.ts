import { NgTemplateOutlet } from '@angular/common';
import {
  ChangeDetectionStrategy, Component, DestroyRef, ElementRef, TemplateRef, afterRenderEffect, computed, contentChild, inject, input, signal, untracked, viewChild,
} from '@angular/core';

/** What is painted beyond each edge of the view, in pixels, so that a short scroll shows rows at once. */
const OVERSCAN = 400;
/** Within this many pixels of the end, the list counts as at its end and follows what is added. */
const END_SLACK = 4;

/**
 * A scrolling list of rows of different heights that paints only the rows in
 * and near the view. Each row's height is measured once it is painted (and
 * again when it changes size); rows not painted yet count at the average
 * measured height. Rows above the view that turn out taller or shorter move
 * the scroll position with them, so what is on screen stays where it is.
 * At its end the list stays at its end as rows are added (a conversation);
 * `scrollToKey` brings any row into the middle of the view.
 *
 * The row template (`<ng-template let-row>`) paints one element per row.
 */
@Component({
  selector: 'kit-measured-list',
  imports: [NgTemplateOutlet],
  template: `
    <div #rows class="kit-measured__rows" [style.padding-top.px]="window().before" [style.padding-bottom.px]="window().after"
      [attr.data-testid]="testId()" [attr.data-count]="items().length">
      @for (item of window().shown; track keyOf()(item)) {
        <ng-container [ngTemplateOutlet]="row()" [ngTemplateOutletContext]="{ $implicit: item }" />
      }
    </div>
  `,
  styles: `
    :host { display: block; overflow-y: auto; overflow-anchor: none; min-height: 0; }
    .kit-measured__rows { display: flow-root; }
  `,
  host: { '(scroll)': 'onScroll()' },
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitMeasuredList<T> {
  readonly items = input.required<readonly T[]>();
  /** A row's identity: its measured height stays with it when rows are added or replaced. */
  readonly keyOf = input.required<(item: T) => string>();
  /** The height counted for a row not painted yet. */
  readonly estimate = input(64);
  readonly testId = input<string | null>(null);

  protected readonly row = contentChild.required(TemplateRef<{ $implicit: T }>);
  private readonly rowsBox = viewChild.required<ElementRef<HTMLElement>>('rows');
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef).nativeElement;

  private readonly heights = new Map<string, number>();
  /** Bumped whenever a measured height changes, so that the layout is worked out again. */
  private readonly measuredVersion = signal(0);
  private readonly scrollTop = signal(0);
  private readonly viewHeight = signal(0);
  /** At the end: rows added below are scrolled into view. */
  private readonly atEnd = signal(true);
  /** A row being brought to the middle of the view, kept until the heights around it are measured. */
  private target: string | null = null;
  /** The key of each row on the page. */
  private readonly painted = new Map<Element, string>();
  private readonly resizes = typeof ResizeObserver === 'function' ? new ResizeObserver((entries) => this.measure(entries.map((e) => e.target))) : null;

  /** The top of each row, and the whole height (the last entry). */
  private readonly layout = computed(() => {
    this.measuredVersion();
    const items = this.items();
    const keyOf = this.keyOf();
    const estimate = this.estimate();
    const tops = new Float64Array(items.length + 1);
    const keys: string[] = new Array(items.length);
    for (let i = 0; i < items.length; i++) {
      const key = (keys[i] = keyOf(items[i]));
      tops[i + 1] = tops[i] + (this.heights.get(key) ?? estimate);
    }
    return { tops, keys };
  });

  protected readonly window = computed(() => {
    const { tops, keys } = this.layout();
    const items = this.items();
    const total = tops[items.length];
    const view = this.viewHeight();
    const top = this.atEnd() ? Math.max(0, total - view) : this.scrollTop();
    const start = Math.max(0, indexAt(tops, top - OVERSCAN));
    const end = Math.min(items.length, indexAt(tops, top + view + OVERSCAN) + 1);
    return { shown: items.slice(start, end), keys: keys.slice(start, end), before: tops[start], after: total - tops[end] };
  });

  constructor() {
    afterRenderEffect(() => {
      const { keys } = this.window();
      untracked(() => this.measure(this.watchRows(keys)));
    });
    const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(() => {
      this.viewHeight.set(this.host.clientHeight);
      this.settle(true);
    }) : null;
    resize?.observe(this.host);
    inject(DestroyRef).onDestroy(() => {
      resize?.disconnect();
      this.resizes?.disconnect();
    });
  }

  /** Goes to the end and stays there as rows are added. */
  toEnd(): void {
    this.target = null;
    this.atEnd.set(true);
    this.settle(true);
  }

  /** Brings the row with this key to the middle of the view; false when the list has no such row. */
  scrollToKey(key: string): boolean {
    if (!untracked(this.layout).keys.includes(key)) return false;
    this.target = key;
    this.atEnd.set(false);
    this.settle(true);
    return true;
  }

  protected onScroll(): void {
    const el = this.host;
    this.scrollTop.set(el.scrollTop);
    this.atEnd.set(el.scrollTop + el.clientHeight >= el.scrollHeight - END_SLACK);
  }

  /**
   * Notes which row each painted element is, observes the new ones for later
   * changes of size (an image that loads, an edited text) and gives the rows
   * not measured yet.
   */
  private watchRows(keys: readonly string[]): Element[] {
    const children = Array.from(this.rowsBox().nativeElement.children);
    const kept = new Set(children);
    for (const el of this.painted.keys()) {
      if (kept.has(el)) continue;
      this.painted.delete(el);
      this.resizes?.unobserve(el);
    }
    const unmeasured: Element[] = [];
    children.forEach((el, k) => {
      const key = keys[k];
      if (key === undefined) return;
      if (!this.painted.has(el)) this.resizes?.observe(el);
      this.painted.set(el, key);
      if (!this.heights.has(key)) unmeasured.push(el);
    });
    return unmeasured;
  }

  /**
   * Takes the painted rows' heights; a row above the view that changed moves
   * the scroll position by as much, so that what is in view does not jump.
   */
  private measure(rows: readonly Element[]): void {
    const viewTop = rows.length ? this.host.getBoundingClientRect().top : 0;
    const estimate = untracked(this.estimate);
    let shift = 0;
    let changed = false;
    for (const el of rows) {
      const key = this.painted.get(el);
      if (key === undefined) continue;
      const box = el.getBoundingClientRect();
      const known = this.heights.get(key);
      if (known !== undefined && Math.abs(known - box.height) < 0.5) continue;
      this.heights.set(key, box.height);
      if (box.bottom <= viewTop) shift += box.height - (known ?? estimate);
      changed = true;
    }
    if (changed) this.measuredVersion.update((v) => v + 1);
    if (!untracked(this.atEnd) && this.target === null && shift !== 0) this.host.scrollTop += shift;
    this.settle(changed);
  }

  /**
   * Puts the scroll position where the list wants it: at the end, or with the
   * target row in the middle (given up once its neighbours are measured).
   */
  private settle(pending: boolean): void {
    const el = this.host;
    if (untracked(this.atEnd)) {
      this.target = null;
      const end = el.scrollHeight - el.clientHeight;
      if (el.scrollTop < end - 1) el.scrollTop = end;
      return;
    }
    if (this.target === null) return;
    const { tops, keys } = untracked(this.layout);
    const i = keys.indexOf(this.target);
    if (i >= 0) {
      el.scrollTop = Math.max(0, (tops[i] + tops[i + 1]) / 2 - el.clientHeight / 2);
      this.scrollTop.set(el.scrollTop);
    }
    if (i < 0 || (!pending && this.heights.has(this.target))) this.target = null;
  }
}

/** The index of the row that holds the offset `y` (the first row when above, the last when below). */
function indexAt(tops: Float64Array, y: number): number {
  let lo = 0;
  let hi = tops.length - 2;
  if (hi < 0) return 0;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (tops[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}
