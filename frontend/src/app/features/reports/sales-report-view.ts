import { DAY_NAMES } from './peak-hours';

type Row = Record<string, unknown>;

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(String(v ?? '').replace(/,/g, ''));
  return Number.isFinite(n) ? n : 0;
};
const dayOfWeek = (date: string): number => (new Date(`${date}T00:00:00Z`).getUTCDay() + 1) % 7; // 0 Saturday .. 6 Friday

export interface ChartData {
  labels: string[];
  values: number[];
}

export const MONTHS = ['يناير', 'فبراير', 'مارس', 'أبريل', 'مايو', 'يونيو', 'يوليو', 'أغسطس', 'سبتمبر', 'أكتوبر', 'نوفمبر', 'ديسمبر'];
/** A range longer than this is drawn month by month. */
export const DAILY_BARS_LIMIT = 62;

/** The day's hours from the first to the last with sales. */
export function hourlyChart(hourly: unknown): ChartData {
  const rows = (Array.isArray(hourly) ? (hourly as Row[]) : []).map((h) => ({ hour: num(h['hour']), amount: num(h['amount']), count: num(h['count']) }));
  const sold = rows.filter((h) => h.amount > 0 || h.count > 0).map((h) => h.hour);
  if (!sold.length) return { labels: [], values: [] };
  const first = Math.min(...sold);
  const last = Math.max(...sold);
  const labels: string[] = [];
  const values: number[] = [];
  for (let h = first; h <= last; h++) {
    labels.push(`${String(h).padStart(2, '0')}:00`);
    values.push(rows.filter((r) => r.hour === h).reduce((s, r) => s + r.amount, 0));
  }
  return { labels, values };
}

/** The window's days, or its months when there are too many days to draw. */
export function dailyChart(daily: unknown): ChartData & { monthly: boolean } {
  const rows = Array.isArray(daily) ? (daily as Row[]) : [];
  if (rows.length <= DAILY_BARS_LIMIT) {
    return { labels: rows.map((d) => String(d['date'] ?? '').slice(5)), values: rows.map((d) => num(d['net_sales'])), monthly: false };
  }
  const months = new Map<string, number>();
  for (const d of rows) {
    const key = String(d['date'] ?? '').slice(0, 7);
    months.set(key, (months.get(key) ?? 0) + num(d['net_sales']));
  }
  return { labels: [...months.keys()].map((k) => `${MONTHS[Number(k.slice(5, 7)) - 1]} ${k.slice(0, 4)}`), values: [...months.values()], monthly: true };
}

/** Which day labels a chart of so many bars shows: every 5th above 40 bars, every 3rd above 16, else all. */
export function dayLabelStep(bars: number): number {
  return bars > 40 ? 5 : bars > 16 ? 3 : 1;
}

export interface DayFigure {
  date: string;
  name: string;
  net: number;
}

/** The best elapsed day with sales, and the worst elapsed day once two days have passed. */
export function bestAndWorst(daily: unknown): { best: DayFigure | null; worst: DayFigure | null } {
  const elapsed = (Array.isArray(daily) ? (daily as Row[]) : []).filter((d) => d['is_future'] !== true)
    .map((d) => ({ date: String(d['date']), name: String(d['day_name'] ?? ''), net: num(d['net_sales']), count: num(d['invoices_count']) }));
  const withSales = elapsed.filter((d) => d.count > 0 || d.net > 0);
  const best = withSales.reduce<typeof elapsed[number] | null>((b, d) => (!b || d.net > b.net ? d : b), null);
  const worst = elapsed.length >= 2 ? elapsed.reduce<typeof elapsed[number] | null>((w, d) => (!w || d.net < w.net ? d : w), null) : null;
  const pick = (d: typeof best) => (d ? { date: d.date, name: d.name, net: d.net } : null);
  return { best: pick(best), worst: pick(worst) };
}

export interface WeekdayFigure {
  name: string;
  average: number;
  days: number;
  best: boolean;
}

/** Average net sales per weekday, Saturday first, once a week of days has passed; the best weekday marked. */
export function weekdayStats(daily: unknown): WeekdayFigure[] | null {
  const elapsed = (Array.isArray(daily) ? (daily as Row[]) : []).filter((d) => d['is_future'] !== true);
  if (elapsed.length < 7) return null;
  const sums = Array.from({ length: 7 }, () => ({ total: 0, days: 0 }));
  for (const d of elapsed) {
    const w = sums[dayOfWeek(String(d['date']))];
    w.total += num(d['net_sales']);
    w.days += 1;
  }
  const averages = sums.map((s) => (s.days ? Math.round((s.total / s.days) * 100) / 100 : 0));
  const top = Math.max(...averages);
  return averages.map((average, i) => ({ name: DAY_NAMES[i], average, days: sums[i].days, best: top > 0 && average === top && averages.indexOf(top) === i }));
}

export interface HistoryRow {
  label: string;
  net: number;
  invoices: number;
  current: boolean;
  partial: boolean;
  /** Against the window before it, one decimal; null for the oldest or when the one before sold nothing. */
  change: number | null;
}

/** The report's windows, newest first, each with its change against the one before it. */
export function historyRows(history: unknown): HistoryRow[] {
  const rows = Array.isArray(history) ? (history as Row[]) : [];
  const out = rows.map((h, i) => {
    const net = num(h['net_sales']);
    const before = i > 0 ? num(rows[i - 1]['net_sales']) : 0;
    return {
      label: String(h['label'] ?? ''), net, invoices: num(h['invoices_count']), current: h['is_current'] === true, partial: h['is_partial'] === true,
      change: i > 0 && before !== 0 ? Math.round(((net - before) / Math.abs(before)) * 1000) / 10 : null,
    };
  });
  return out.reverse();
}

/** Bar heights as proportions of the largest, with a floor so a small day still shows. */
export function barFloors(kind: 'hours' | 'days' | 'weekdays' | 'history'): number {
  return { hours: 6, days: 3, weekdays: 4, history: 2 }[kind];
}

/** The share of the month elapsed, as a whole per cent. */
export function monthProgress(mtd: unknown): number | null {
  if (!mtd || typeof mtd !== 'object') return null;
  const m = mtd as Row;
  const days = num(m['days_in_month']);
  return days > 0 ? Math.round((num(m['days_elapsed']) / days) * 100) : null;
}

export type CostFilter = 'all' | 'uncosted' | 'estimated';
export type AuditFilter = 'all' | 'audited' | 'unaudited';

/** The feed as the screen's own filters leave it: cost attention, audit and delivery (`none` for sales without one). */
export function filterFeed(rows: readonly Row[], f: { cost: CostFilter; audit: AuditFilter; delivery: string }): Row[] {
  const live = (r: Row) => r['type'] === 'sale' && r['is_cancelled'] !== true;
  return rows.filter((r) => {
    if (f.cost === 'uncosted' && !(live(r) && (num(r['uncosted_amount']) > 0 || num(r['uncosted_items_count']) > 0))) return false;
    if (f.cost === 'estimated' && !(live(r) && (num(r['estimated_cost_amount']) > 0 || num(r['estimated_cost_items_count']) > 0))) return false;
    if (f.audit === 'audited' && !(r['type'] === 'sale' && r['is_audited'] === true)) return false;
    if (f.audit === 'unaudited' && !(live(r) && r['is_audited'] !== true)) return false;
    if (f.delivery === 'none' && !(live(r) && (r['delivered_by'] === null || r['delivered_by'] === undefined || r['delivered_by'] === ''))) return false;
    if (f.delivery !== 'all' && f.delivery !== 'none' && !(r['type'] === 'sale' && String(r['delivered_by'] ?? '') === f.delivery)) return false;
    return true;
  });
}

/** Whether the profit is only an estimate: some sales carry no cost, or a cost taken from the reference price. */
export function profitIsApproximate(kpis: Row, report: Row): boolean {
  return num(kpis['uncosted_sales']) > 0 || num(kpis['estimated_cost_sales']) > 0
    || (Array.isArray(report['uncosted_items']) && report['uncosted_items'].length > 0)
    || (Array.isArray(report['estimated_cost_items']) && report['estimated_cost_items'].length > 0);
}
