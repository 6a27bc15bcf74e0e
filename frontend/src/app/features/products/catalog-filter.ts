import { QueryCodec } from '../../shared/list/query-state';
import { FLAG_LABELS, ProductFlag, ProductListFilter, SortPreset, SORT_PRESETS, StockFilter } from './product-list-rules';

export interface CatalogQuery extends ProductListFilter {
  sort: SortPreset | '';
  deleted: boolean;
}

const STOCK: readonly StockFilter[] = ['all', 'available', 'low', 'out'];

/** The catalogue's filters in the address: q, category, type, stock, flags (comma list), price range, visibility, sort. */
export const CATALOG_CODEC: QueryCodec<CatalogQuery> = {
  read(q) {
    const flags = (q['flags'] ?? '').split(',').filter((f): f is ProductFlag => f in FLAG_LABELS);
    // "below_cost" and "no_cost" exclude each other: the later one wins.
    const clean = flags.includes('below_cost') && flags.includes('no_cost') ? flags.filter((f) => f !== (flags.indexOf('below_cost') < flags.indexOf('no_cost') ? 'below_cost' : 'no_cost')) : flags;
    return {
      q: q['q'] ?? '', category: q['category'] ?? '', type: q['type'] ?? '', stock: STOCK.includes(q['stock'] as StockFilter) ? (q['stock'] as StockFilter) : 'all',
      flags: clean, priceMin: q['price_min'] ?? '', priceMax: q['price_max'] ?? '', visible: q['visible'] === 'yes' || q['visible'] === 'no' ? q['visible'] : '',
      sort: SORT_PRESETS.some((s) => s.id === q['sort']) ? (q['sort'] as SortPreset) : '', deleted: q['deleted'] === '1',
    };
  },
  write(f) {
    return {
      q: f.q || null, category: f.category || null, type: f.type || null, stock: f.stock === 'all' ? null : f.stock, flags: f.flags.length ? f.flags.join(',') : null,
      price_min: f.priceMin || null, price_max: f.priceMax || null, visible: f.visible || null, sort: f.sort || null, deleted: f.deleted ? '1' : null,
    };
  },
};
