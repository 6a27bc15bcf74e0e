import { addDays } from '../../offline/projections/projection-rows';
import { SalesReportParams } from './daily-sales.service';

export type SalesPeriod = 'day' | 'week' | 'month' | 'custom';

export interface SalesWindow {
  from: string;
  to: string;
}

export const PERIOD_TABS: { id: SalesPeriod; label: string; title: string; previous: string }[] = [
  { id: 'day', label: 'يومي', title: 'اليومي', previous: 'اليوم السابق' },
  { id: 'week', label: 'أسبوعي', title: 'الأسبوعي', previous: 'الأسبوع السابق' },
  { id: 'month', label: 'شهري', title: 'الشهري', previous: 'الشهر السابق' },
  { id: 'custom', label: 'فترة محددة', title: 'لفترة محددة', previous: 'الفترة السابقة' },
];

const lastOfMonth = (d: string) => { const [y, m] = d.split('-').map(Number); return new Date(Date.UTC(y, m, 0)).toISOString().slice(0, 10); };
const monthShift = (d: string, n: number) => { const [y, m] = d.split('-').map(Number); return new Date(Date.UTC(y, m - 1 + n, 1)).toISOString().slice(0, 10); };
const span = (w: SalesWindow) => Math.round((Date.parse(`${w.to}T00:00:00Z`) - Date.parse(`${w.from}T00:00:00Z`)) / 86_400_000) + 1;

/** A date from the address when it is a real calendar day ("2026-02-30" and "2026-13-01" are not), else null. */
export function queryDate(v: string | null | undefined): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(v ?? '');
  if (!m) return null;
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return d.getUTCFullYear() === Number(m[1]) && d.getUTCMonth() === Number(m[2]) - 1 && d.getUTCDate() === Number(m[3]) ? v! : null;
}

/** The Saturday on or before a date. */
export function saturdayOf(date: string): string {
  const weekday = new Date(`${date}T00:00:00Z`).getUTCDay(); // 0 Sunday .. 6 Saturday
  return addDays(date, -((weekday + 1) % 7));
}

/** The window of a period around a date: a day, Saturday to Friday, a calendar month, or the custom dates in order. */
export function windowOf(period: SalesPeriod, date: string, today: string, from?: string, to?: string): SalesWindow {
  if (period === 'day') return { from: date, to: date };
  if (period === 'week') { const s = saturdayOf(date); return { from: s, to: addDays(s, 6) }; }
  if (period === 'month') { const first = `${date.slice(0, 8)}01`; return { from: first, to: lastOfMonth(first) }; }
  const a = from || addDays(today, -6);
  const b = to || today;
  return a <= b ? { from: a, to: b } : { from: b, to: a };
}

/** The next or previous window; forward is refused (null) once the window reaches today. */
export function stepWindow(period: SalesPeriod, w: SalesWindow, dir: 1 | -1, today: string): SalesWindow | null {
  if (dir === 1 && w.to >= today) return null;
  if (period === 'day') { const d = addDays(w.from, dir); return { from: d, to: d }; }
  if (period === 'week') return { from: addDays(w.from, 7 * dir), to: addDays(w.to, 7 * dir) };
  if (period === 'month') { const first = monthShift(w.from, dir); return { from: first, to: lastOfMonth(first) }; }
  const n = span(w);
  return { from: addDays(w.from, n * dir), to: addDays(w.to, n * dir) };
}

/** What the screen asks for: a day sends its date (its feed is filtered here), a window its dates and the feed's filters. */
export function salesRequest(period: SalesPeriod, w: SalesWindow, method: string, type: string, branch = 'all'): SalesReportParams {
  if (period === 'day') return { period: 'day', date: w.from, branch_id: branch, method: 'all', type: 'all' };
  return { period, from: w.from, to: w.to, branch_id: branch, method, type };
}
