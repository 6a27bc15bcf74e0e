import { ZERO, add, compare, decimal, sign, toText, tryDecimal } from '../../core/money';
import { mergePendingDocuments } from '../../offline/effects/pending-documents';
import { OutboxJob } from '../../offline/store/job-row';
import { shopDayOf } from './expense-days';

type Row = Record<string, unknown>;

export const GENERAL_CATEGORY = 'تصنيف عام';
export const NO_CATEGORY = 'بدون تصنيف';
export const LOCAL_PAGE_SIZE = 50;

export interface ExpenseFilters {
  start_date?: string;
  end_date?: string;
  category?: string;
  fund?: string;
  status?: '' | 'active' | 'cancelled';
  search?: string;
}

const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));

/** An expense counts in totals when it is not cancelled, not a reversal and above zero. */
export function isLive(e: Row): boolean {
  return e['is_cancelled'] !== true && !text(e['reversed_expense']) && sign(decimal(tryDecimal(e['amount']) ? (e['amount'] as string) : '0')) > 0;
}

/** An expense's value in the shop's currency (one paid from a fund in another currency carries it), which totals add up. */
export function baseAmountOf(e: Row): string {
  const base = text(e['base_amount']);
  return (base && tryDecimal(base) ? base : text(e['amount'])) || '0';
}

export interface LocalSources {
  mirror: Row[];
  categories: Row[];
  cachedCategories: Row[];
  funds: Row[];
  localFunds: Row[];
  jobs: OutboxJob[];
}

/**
 * The list built on the device: mirror rows with the waiting creates merged
 * in, edits laid over their row, cancels marking theirs; names from the
 * categories (then the row's own name, then "تصنيف عام") and the funds;
 * newest first, pending rows first on equal times.
 */
export function localExpenses(src: LocalSources, amountDecimals = 2): Row[] {
  const jobs = src.jobs.filter((j) => j.status !== 'failed' && ['expense', 'expense_edit', 'expense_cancel'].includes(j.type)).sort((a, b) => a.created_at - b.created_at);
  const merged = mergePendingDocuments(src.mirror, jobs, 'expense', { dateField: 'created_at', sortDesc: true });
  const byId = (row: Row, id: unknown) => text(row['id']) === text(id) || (!!text(row['client_uuid']) && text(row['client_uuid']) === text(id));
  for (const job of jobs) {
    if (job.type === 'expense') continue;
    const row = merged.find((r) => byId(r, job.entity_id));
    if (!row) continue;
    if (job.type === 'expense_edit') Object.assign(row, job.payload, { id: row['id'], updated_at: new Date(job.created_at).toISOString(), is_pending_sync: true });
    else Object.assign(row, { is_cancelled: true, is_pending_sync: true });
  }
  const categories = new Map<string, Row>();
  for (const c of [...src.cachedCategories, ...src.categories]) categories.set(text(c['id']), c);
  const fundName = (id: unknown) => {
    const f = src.funds.find((x) => text(x['id']) === text(id)) ?? src.localFunds.find((x) => text(x['id']) === text(id));
    return f ? text(f['fund_name'] ?? f['name']) : '';
  };
  const rows = merged.map((r) => {
    const c = categories.get(text(r['category']));
    const amount = tryDecimal(r['amount'] ?? '0') ?? ZERO;
    return {
      ...r,
      category_name: text(c?.['name']) || text(r['category_name']) || GENERAL_CATEGORY,
      category_icon: text(c?.['icon']) || text(r['category_icon']) || 'receipt',
      category_color: text(c?.['color']) || text(r['category_color']) || 'neutral',
      amount: toText(amount, amountDecimals),
      fund_name: fundName(r['fund']) || text(r['fund_name']),
      expense_date: text(r['expense_date']) || text(r['created_at']),
      is_pending_sync: r['is_pending_sync'] === true || r['local_pending'] === true,
      is_offline: true,
    } as Row;
  });
  const time = (r: Row) => text(r['expense_date']) || text(r['created_at']);
  return rows.sort((a, b) => time(b).localeCompare(time(a)) || Number(b['is_pending_sync'] === true) - Number(a['is_pending_sync'] === true));
}

/** The filters on the device: shop days inclusive, category unless "all", fund, status, the search over description, category, fund and serial. */
export function filterExpenses(rows: readonly Row[], f: ExpenseFilters, zone: string, { withCategory = true } = {}): Row[] {
  const search = (f.search ?? '').trim().toLowerCase();
  return rows.filter((e) => {
    const day = shopDayOf(e['expense_date'] || e['created_at'], zone);
    if (f.start_date && day < f.start_date) return false;
    if (f.end_date && day > f.end_date) return false;
    if (withCategory && f.category && f.category !== 'all' && text(e['category']) !== f.category) return false;
    if (f.fund && text(e['fund']) !== f.fund) return false;
    const reversal = !!text(e['reversed_expense']);
    if (f.status === 'active' && (e['is_cancelled'] === true || reversal)) return false;
    if (f.status === 'cancelled' && !(e['is_cancelled'] === true || reversal)) return false;
    if (search && ![e['description'], e['category_name'], e['fund_name'], e['serial']].some((v) => text(v).toLowerCase().includes(search))) return false;
    return true;
  });
}

/** A page of 50 like the server's. */
export function localPage(rows: readonly Row[], page: number): Row {
  const p = Math.max(1, page);
  const total = Math.max(1, Math.ceil(rows.length / LOCAL_PAGE_SIZE));
  return {
    count: rows.length, page: p, page_size: LOCAL_PAGE_SIZE, total_pages: total,
    next: p < total ? `?page=${p + 1}` : null, previous: p > 1 ? `?page=${p - 1}` : null,
    results: rows.slice((p - 1) * LOCAL_PAGE_SIZE, p * LOCAL_PAGE_SIZE),
  };
}

interface Bucket { category: string; name: string; icon: string; total: string; count: number }

function buckets(rows: readonly Row[], decimals: number): Bucket[] {
  const map = new Map<string, { name: string; icon: string; total: ReturnType<typeof decimal>; count: number }>();
  for (const e of rows) {
    const key = text(e['category']) || 'other';
    const b = map.get(key) ?? { name: text(e['category_name']) || NO_CATEGORY, icon: text(e['category_icon']) || 'receipt', total: ZERO, count: 0 };
    b.total = add(b.total, decimal(baseAmountOf(e)));
    b.count += 1;
    map.set(key, b);
  }
  return [...map.entries()].sort((a, b) => compare(b[1].total, a[1].total)).map(([category, b]) => ({ category, name: b.name, icon: b.icon, total: toText(b.total, decimals), count: b.count }));
}

/** The summary on the device: exact sums over live expenses, "today" and the month in the shop's days. */
export function localSummary(rows: readonly Row[], f: ExpenseFilters, zone: string, today: string, decimals = 2): Row {
  const live = rows.filter(isLive);
  const dayOf = (e: Row) => shopDayOf(e['expense_date'] || e['created_at'], zone);
  const total = (list: readonly Row[]) => toText(list.reduce((s, e) => add(s, decimal(baseAmountOf(e))), ZERO), decimals);
  const todays = live.filter((e) => dayOf(e) === today);
  const month = live.filter((e) => dayOf(e).slice(0, 7) === today.slice(0, 7));
  const filtered = filterExpenses(live, f, zone);
  const largest = filtered.reduce((m, e) => (compare(decimal(baseAmountOf(e)), m) > 0 ? decimal(baseAmountOf(e)) : m), ZERO);
  const withoutCategory = filterExpenses(live, f, zone, { withCategory: false });
  return {
    today: { total: total(todays), count: todays.length },
    month: { total: total(month), year: Number(today.slice(0, 4)), month: Number(today.slice(5, 7)) },
    filtered: { total: total(filtered), count: filtered.length, largest: toText(largest, decimals), days: new Set(filtered.map(dayOf)).size },
    by_category: buckets(withoutCategory, decimals),
    period_by_category: buckets(withoutCategory, decimals),
  };
}
