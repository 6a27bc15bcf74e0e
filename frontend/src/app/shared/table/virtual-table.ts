import { ScrollingModule, CdkVirtualScrollViewport, VIRTUAL_SCROLL_STRATEGY } from '@angular/cdk/scrolling';
import { NgTemplateOutlet } from '@angular/common';
import {
  ChangeDetectionStrategy, Component, Directive, Injector, TemplateRef, afterNextRender, computed, contentChildren, effect, inject, input, output, viewChild,
} from '@angular/core';
import { FixedRowsStrategy } from './fixed-rows-strategy';

/** One column: its key, header, width (a CSS grid track) and, without a cell template, the text of a row. */
export interface KitColumn<T> {
  key: string;
  header: string;
  width?: string;
  align?: 'start' | 'end' | 'center';
  text?: (row: T, index: number) => string;
  /** Its header sorts the rows (see `sort` and `sortClick`). */
  sortable?: boolean;
}

/** The column the rows are sorted by, and which way. */
export interface ColumnSort {
  key: string;
  dir: 'asc' | 'desc';
}

/** A click on a column's header: ascending, then descending, then off. */
export function nextColumnSort(current: ColumnSort | null, key: string): ColumnSort | null {
  if (!current || current.key !== key) return { key, dir: 'asc' };
  return current.dir === 'asc' ? { key, dir: 'desc' } : null;
}

/** A cell template for the column of that key: `<ng-template kitCell="qty" let-row let-i="index">`. */
@Directive({ selector: 'ng-template[kitCell]' })
export class KitCell {
  readonly key = input.required<string>({ alias: 'kitCell' });
  readonly template = inject<TemplateRef<{ $implicit: unknown; index: number }>>(TemplateRef);
}

/**
 * A table that paints only the rows in view (CDK virtual scroll), so that a
 * list of thousands of rows stays as quick as a short one. Rows have one
 * fixed height; the active row is scrolled into view.
 */
@Component({
  selector: 'kit-virtual-table',
  imports: [ScrollingModule, NgTemplateOutlet],
  providers: [{ provide: VIRTUAL_SCROLL_STRATEGY, useFactory: () => new FixedRowsStrategy() }],
  template: `
    <div class="kit-table" role="table" [attr.aria-rowcount]="rows().length" [attr.data-testid]="testId()">
      <div class="kit-table__row kit-table__head" role="row" [style.grid-template-columns]="tracks()">
        @for (c of columns(); track c.key) {
          <div role="columnheader" [class]="'kit-table__cell kit-table__cell--' + (c.align ?? 'start')" [attr.aria-sort]="ariaSort(c.key)">
            @if (c.sortable) {
              <button type="button" class="kit-table__sort" [attr.data-testid]="'sort-' + c.key" (click)="sortClick.emit(c.key)">{{ c.header }}
                @if (sort()?.key === c.key) { <span aria-hidden="true">{{ sort()!.dir === 'asc' ? '▲' : '▼' }}</span> }</button>
            } @else { {{ c.header }} }
          </div>
        }
      </div>
      <div class="kit-table__frame">
        <!-- The viewport stays while the rows come and go: made anew, it would be measured and attached again. -->
        <cdk-virtual-scroll-viewport class="kit-table__body" [style.height]="height()">
          <div *cdkVirtualFor="let row of rows(); let i = index; trackBy: trackRow" role="row" class="kit-table__row"
            [class.is-active]="i === activeIndex()" [style.grid-template-columns]="tracks()" [style.height.px]="rowHeight()"
            [attr.data-row]="i" [attr.id]="rowIdPrefix() ? rowIdPrefix()! + i : null" [attr.tabindex]="rowIdPrefix() ? -1 : null" (click)="rowClick.emit({ row, index: i })">
            @for (c of columns(); track c.key) {
              <div role="cell" [class]="'kit-table__cell kit-table__cell--' + (c.align ?? 'start')">
                @if (cellTemplates().get(c.key); as tpl) {
                  <ng-container [ngTemplateOutlet]="tpl" [ngTemplateOutletContext]="{ $implicit: row, index: i }" />
                } @else {
                  <bdi>{{ c.text ? c.text(row, i) : '' }}</bdi>
                }
              </div>
            }
          </div>
        </cdk-virtual-scroll-viewport>
        @if (rows().length === 0 && emptyText()) { <p class="kit-table__empty" data-testid="table-empty">{{ emptyText() }}</p> }
      </div>
    </div>
  `,
  styles: `
    :host { display: block; min-height: 0; }
    .kit-table { display: flex; flex-direction: column; min-height: 0; height: 100%; border: 1px solid var(--k-line); border-radius: 12px; background: var(--k-surface); overflow: hidden; }
    .kit-table__row { display: grid; align-items: center; gap: 6px; padding: 0 10px; border-bottom: 1px solid var(--k-line); }
    .kit-table__head { min-height: 38px; font-size: 13px; font-weight: 700; color: var(--k-muted); background: var(--k-bg); }
    .kit-table__frame { position: relative; flex: 1; min-height: 0; display: flex; flex-direction: column; }
    .kit-table__body { flex: 1; min-height: 0; }
    .kit-table__body .kit-table__row { cursor: pointer; }
    .kit-table__row.is-active { background: var(--k-primary-soft); }
    .kit-table__cell { min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    .kit-table__cell--end { text-align: end; font-variant-numeric: tabular-nums; }
    .kit-table__cell--center { text-align: center; }
    .kit-table__sort { border: 0; background: none; padding: 0; font: inherit; color: inherit; cursor: pointer; }
    .kit-table__empty { position: absolute; inset-block-start: 0; inset-inline: 0; margin: 0; padding: 24px; text-align: center; color: var(--k-muted); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitVirtualTable<T> {
  readonly rows = input.required<readonly T[]>();
  readonly columns = input.required<readonly KitColumn<T>[]>();
  readonly rowHeight = input(44);
  readonly height = input('100%');
  readonly activeIndex = input(-1);
  /** Shown when there are no rows; an empty text shows nothing (the screen says why elsewhere). */
  readonly emptyText = input('لا توجد بيانات');
  /** Gives each row the id prefix + its index, so keys can move the focus to a row. */
  readonly rowIdPrefix = input<string | null>(null);
  readonly testId = input<string | null>(null);
  /** A row's identity for re-painting; its position by default. */
  readonly trackBy = input<(index: number, row: T) => unknown>((i) => i);
  readonly rowClick = output<{ row: T; index: number }>();
  /** The column the caller sorts the rows by, shown on its header. */
  readonly sort = input<ColumnSort | null>(null);
  /** A sortable column's header was clicked; the caller sorts (see `nextColumnSort`). */
  readonly sortClick = output<string>();

  private readonly cells = contentChildren(KitCell);
  private readonly viewport = viewChild(CdkVirtualScrollViewport);
  protected readonly cellTemplates = computed(() => new Map(this.cells().map((c) => [c.key(), c.template])));
  protected readonly tracks = computed(() => this.columns().map((c) => c.width ?? '1fr').join(' '));
  protected readonly trackRow = (index: number, row: T) => this.trackBy()(index, row);

  protected ariaSort(key: string): string | null {
    const s = this.sort();
    return s?.key === key ? (s.dir === 'asc' ? 'ascending' : 'descending') : null;
  }

  private readonly strategy = inject(VIRTUAL_SCROLL_STRATEGY) as FixedRowsStrategy;

  constructor() {
    const injector = inject(Injector);
    effect(() => this.strategy.setRowHeight(this.rowHeight()));
    effect(() => {
      const i = this.activeIndex();
      const vp = this.viewport();
      if (!vp || i < 0) return;
      // What is in view as last scrolled: reading the scroll offset here would force a layout.
      const first = this.strategy.firstShown;
      const visible = Math.floor(vp.getViewportSize() / this.rowHeight());
      if (i >= first && i < first + visible) return;
      // The rows around the active one are drawn in this pass; the scroll waits until they are in
      // the page (a scroll lays the page out at once), and its scroll event then finds them drawn.
      const offset = this.strategy.moveTo(i);
      afterNextRender({ write: () => vp.scrollToOffset(offset) }, { injector });
    });
  }
}
