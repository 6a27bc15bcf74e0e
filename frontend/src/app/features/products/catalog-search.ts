import { afterPaint } from '../../core/after-paint';
import { ColumnSort } from '../../shared';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { ProductLookupIndex } from '../../domain/catalog/product-lookup-index';
import { GroupedRow, ProductColumn, ProductListFilter, SortPreset, filterProducts, groupedRows, sortByColumn, sortProducts } from './product-list-rules';

/** Runs a task later; answers its cancel. */
export type Later = (task: () => void) => () => void;

const nextTask: Later = (task) => {
  const timer = setTimeout(task, 0);
  return () => clearTimeout(timer);
};

/** How long one background step may hold the page, and how many products it indexes between looks at the clock. */
const STEP_MS = 8;
const STEP_PRODUCTS = 250;

/**
 * The product list's text search. A new list is indexed after its first
 * rows have painted, a few milliseconds per task so that the page keeps
 * scrolling; a search asked before the index is complete finishes it there
 * and then, so it always answers from the list on screen, never from an
 * empty or an older one.
 */
export class CatalogSearch {
  private readonly index = new ProductLookupIndex();
  private list: readonly CatalogProduct[] = [];
  /** How many products of `list`, from its start, are in the index. */
  private done = 0;
  private cancel: (() => void) | null = null;

  constructor(private readonly first: Later = afterPaint, private readonly next: Later = nextTask, private readonly clock: () => number = () => performance.now()) {}

  /** Products of the current list in the index so far. */
  get indexed(): number {
    return this.done;
  }

  /** A new list: indexed in the background once the page has painted. */
  setProducts(list: readonly CatalogProduct[]): void {
    this.start(list);
    this.cancel = this.first(() => this.step());
  }

  /** The products of `list` matching a text, ranked; the index is completed first when it is not. */
  search(query: string, list: readonly CatalogProduct[] = this.list): CatalogProduct[] {
    if (list !== this.list) this.start(list);
    this.stop();
    this.extend(this.list.length);
    return this.index.search(query, this.list.length);
  }

  /** Ends the background indexing (the screen is gone). */
  stop(): void {
    this.cancel?.();
    this.cancel = null;
  }

  private start(list: readonly CatalogProduct[]): void {
    this.stop();
    this.list = list;
    this.done = 0;
    this.index.setProducts([]);
  }

  private step(): void {
    this.cancel = null;
    const until = this.clock() + STEP_MS;
    do this.extend(Math.min(this.done + STEP_PRODUCTS, this.list.length));
    while (this.done < this.list.length && this.clock() < until);
    if (this.done < this.list.length) this.cancel = this.next(() => this.step());
  }

  /** Indexes the list's products up to `to`, in their order (as if given all at once). */
  private extend(to: number): void {
    if (to > this.done) this.index.patchProducts(this.list.slice(this.done, to));
    this.done = Math.max(this.done, to);
  }
}

/** What the list shows: the filters, the clicked column (over the preset), the preset and the grouped view. */
export interface CatalogView {
  filter: ProductListFilter;
  column: ColumnSort | null;
  sort: SortPreset;
  grouped: boolean;
}

/**
 * The list's rows: without a text, the products themselves (no index needed)
 * in the preset's order; with one, the search's ranked hits. Then the
 * filters, a clicked column and the grouped view.
 */
export function catalogRows(all: readonly CatalogProduct[], view: CatalogView, search: CatalogSearch): GroupedRow[] {
  const text = view.filter.q.trim() !== '';
  const filtered = filterProducts(text ? search.search(view.filter.q, all) : all, view.filter);
  const sorted = view.column ? sortByColumn(filtered, view.column.key as ProductColumn, view.column.dir) : text ? filtered : sortProducts(filtered, view.sort);
  return view.grouped ? groupedRows(sorted) : sorted;
}
