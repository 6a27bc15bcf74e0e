import { toThousandthsOr } from '../../core/money';

type Row = Record<string, unknown>;

/** The cost a stock row is valued at: the first positive of its average costs, else the purchase price, else 0 (thousandths). */
export function rowCost(r: Row): number {
  for (const k of ['average_cost', 'avg_cost', 'effective_cost']) {
    const v = toThousandthsOr(r[k], 0);
    if (v > 0) return v;
  }
  return Math.max(0, toThousandthsOr(r['purchase_price'], 0));
}

/** Stock state of a row: below 0, at 0, at or below its alert, else fine. */
export function rowState(r: Row): 'negative' | 'zero' | 'low' | 'ok' {
  const q = Number(r['quantity'] ?? 0);
  const alert = Number(r['min_reorder_level'] ?? r['min_stock_alert'] ?? 0);
  if (q < 0) return 'negative';
  if (q === 0) return 'zero';
  return alert > 0 && q <= alert ? 'low' : 'ok';
}

/** A row's figures: money in thousandths; profit, margin and expected profit only when the cost is known. */
export interface StockFigures {
  quantity: number;
  sale_price: number;
  cost: number;
  stock_value: number;
  retail_value: number;
  profit: number | null;
  /** Percent of the sale price, one decimal. */
  margin: number | null;
  expected_profit: number | null;
}

export function stockFigures(r: Row): StockFigures {
  const quantity = Math.round(Number(r['quantity'] ?? 0) * 1000) / 1000 || 0;
  const sale = toThousandthsOr(r['sale_price'], 0);
  const cost = rowCost(r);
  const known = cost > 0;
  const profit = known ? sale - cost : null;
  return {
    quantity, sale_price: sale, cost, stock_value: Math.round(cost * quantity), retail_value: Math.round(sale * quantity), profit,
    margin: profit === null || sale <= 0 ? null : Math.round((profit / sale) * 1000) / 10,
    expected_profit: profit === null ? null : Math.round(profit * quantity),
  };
}

export type RangeKey = 'quantity' | 'sale_price' | 'cost' | 'stock_value' | 'profit' | 'margin';
export const RANGE_KEYS: readonly { key: RangeKey; label: string; money: boolean }[] = [
  { key: 'quantity', label: 'الكمية', money: false }, { key: 'sale_price', label: 'سعر البيع', money: true }, { key: 'cost', label: 'التكلفة', money: true },
  { key: 'stock_value', label: 'قيمة المخزون', money: true }, { key: 'profit', label: 'ربح الوحدة', money: true }, { key: 'margin', label: 'الهامش %', money: false },
];
export type ProfitState = '' | 'profit' | 'loss' | 'no_cost';
export type StockState = '' | 'negative' | 'zero' | 'low' | 'ok';
export type StockSort = 'name' | 'quantity_asc' | 'quantity_desc' | 'value_desc' | 'profit_desc' | 'margin_desc';
export const STOCK_SORTS: readonly { id: StockSort; label: string; profit?: boolean }[] = [
  { id: 'name', label: 'بالاسم' }, { id: 'quantity_asc', label: 'الكمية تصاعدياً' }, { id: 'quantity_desc', label: 'الكمية تنازلياً' },
  { id: 'value_desc', label: 'الأعلى قيمة' }, { id: 'profit_desc', label: 'الأعلى ربحاً متوقعاً', profit: true }, { id: 'margin_desc', label: 'الأعلى هامشاً', profit: true },
];

export interface StockFilter {
  category: string;
  q: string;
  state: StockState;
  profit: ProfitState;
  type: string;
  /** Typed bounds, each end may be empty. */
  ranges: Partial<Record<RangeKey, [string, string]>>;
  sort: StockSort;
}

export const NO_FILTER: StockFilter = { category: '', q: '', state: '', profit: '', type: '', ranges: {}, sort: 'name' };

/** A typed bound in the unit the figures use (money in thousandths); null when empty or not a number. */
function bound(text: string, money: boolean): number | null {
  const t = text.trim();
  if (t === '') return null;
  const n = money ? toThousandthsOr(t, Number.NaN) : Number(t);
  return Number.isFinite(n) ? n : null;
}

/** A range as bounds, swapped when typed the wrong way round. */
export function rangeOf(range: [string, string] | undefined, money: boolean): [number | null, number | null] {
  let lo = bound(range?.[0] ?? '', money);
  let hi = bound(range?.[1] ?? '', money);
  if (lo !== null && hi !== null && lo > hi) [lo, hi] = [hi, lo];
  return [lo, hi];
}

function codesOf(r: Row): string[] {
  const units = Array.isArray(r['units']) ? (r['units'] as Row[]) : [];
  const extra = Array.isArray(r['additional_barcodes']) ? (r['additional_barcodes'] as unknown[]) : [];
  return [r['barcode'], ...extra.map((b) => (typeof b === 'object' && b ? (b as Row)['barcode'] : b)), ...units.map((u) => u['barcode'])]
    .map((c) => String(c ?? '').trim()).filter(Boolean);
}

const collator = new Intl.Collator('ar');

/**
 * The rows the filter keeps, in its order. `active` is the set of products
 * the activity dates keep (null when no date is set).
 */
export function filterStock(rows: readonly Row[], f: StockFilter, active: ReadonlySet<string> | null = null): Row[] {
  const q = f.q.trim();
  const ranges = RANGE_KEYS.map((k) => ({ key: k.key, bounds: rangeOf(f.ranges[k.key], k.money) })).filter((r) => r.bounds[0] !== null || r.bounds[1] !== null);
  const kept = rows.filter((r) => {
    if (f.category === 'none' ? !(r['category'] === null || r['category'] === undefined || r['category'] === '') : f.category !== '' && String(r['category'] ?? '') !== f.category) return false;
    if (q !== '' && !String(r['product_name'] ?? '').includes(q) && !codesOf(r).includes(q)) return false;
    if (f.state !== '' && rowState(r) !== f.state) return false;
    if (f.type !== '' && String(r['product_type'] ?? 'standard') !== f.type) return false;
    if (active && !active.has(String(r['product']))) return false;
    const fig = stockFigures(r);
    if (f.profit === 'no_cost' && fig.cost > 0) return false;
    if (f.profit === 'profit' && !(fig.profit !== null && fig.profit > 0)) return false;
    if (f.profit === 'loss' && !(fig.profit !== null && fig.profit < 0)) return false;
    return ranges.every(({ key, bounds: [lo, hi] }) => {
      const v = fig[key];
      if (v === null) return false;
      return (lo === null || v >= lo) && (hi === null || v <= hi);
    });
  });
  const name = (r: Row) => String(r['product_name'] ?? '');
  const by = (key: (x: StockFigures) => number | null, dir: 1 | -1) => (a: Row, b: Row) => {
    const [x, y] = [key(stockFigures(a)), key(stockFigures(b))];
    if (x === null || y === null) return x === y ? collator.compare(name(a), name(b)) : x === null ? 1 : -1;
    return (x - y) * dir || collator.compare(name(a), name(b));
  };
  const order: Record<StockSort, (a: Row, b: Row) => number> = {
    name: (a, b) => collator.compare(name(a), name(b)),
    quantity_asc: by((x) => x.quantity, 1), quantity_desc: by((x) => x.quantity, -1), value_desc: by((x) => x.stock_value, -1),
    profit_desc: by((x) => x.expected_profit, -1), margin_desc: by((x) => x.margin, -1),
  };
  return kept.sort(order[f.sort]);
}

/** The low-stock report's rows: at or below the alert, zero or negative. */
export function lowStockRows(rows: readonly Row[]): Row[] {
  return rows.filter((r) => rowState(r) !== 'ok');
}
