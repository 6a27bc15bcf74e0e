export const MONTH_NAMES = ['يناير', 'فبراير', 'مارس', 'أبريل', 'مايو', 'يونيو', 'يوليو', 'أغسطس', 'سبتمبر', 'أكتوبر', 'نوفمبر', 'ديسمبر'];

const MONTH = /^(\d{4})-(\d{2})$/;
const pad = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM" moved by `delta` months. */
export function shiftMonth(month: string, delta: number): string {
  const m = MONTH.exec(month);
  if (!m) return month;
  const index = Number(m[1]) * 12 + Number(m[2]) - 1 + delta;
  return `${Math.floor(index / 12)}-${pad((index % 12) + 1)}`;
}

/**
 * The month the month tab opens on: the query's when it is a month, else the
 * shop's current month, except on days 1 to 10, when last month's pay is the
 * one still being settled.
 */
export function defaultPayrollMonth(today: string, query?: string | null): string {
  if (query && MONTH.test(query) && Number(query.slice(5)) >= 1 && Number(query.slice(5)) <= 12) return query;
  const month = today.slice(0, 7);
  return Number(today.slice(8, 10)) <= 10 ? shiftMonth(month, -1) : month;
}

/** "03 / 2026 — مارس". */
export function monthLabel(month: string): string {
  const m = MONTH.exec(month);
  return m ? `${m[2]} / ${m[1]} — ${MONTH_NAMES[Number(m[2]) - 1]}` : month;
}

/** The years offered around a month's year (a year outside 2000-2100 counts as the current one). */
export function yearChoices(month: string, today: string): number[] {
  let year = Number(month.slice(0, 4));
  if (!(year >= 2000 && year <= 2100)) year = Number(today.slice(0, 4));
  return Array.from({ length: 7 }, (_, i) => year - 3 + i);
}

function lastDay(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

function addDays(date: string, days: number): string {
  const d = new Date(Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10)) + days));
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

export type QuickPayPreset = 'month' | 'to_date' | 'first_half' | 'second_half' | 'last_7' | 'previous_month';

/** A quick-pay period from the shop's today. */
export function quickPayPeriod(preset: QuickPayPreset, today: string): { start: string; end: string } {
  const y = Number(today.slice(0, 4));
  const m = Number(today.slice(5, 7));
  const month = today.slice(0, 7);
  const end = `${month}-${pad(lastDay(y, m))}`;
  switch (preset) {
    case 'month': return { start: `${month}-01`, end };
    case 'to_date': return { start: `${month}-01`, end: today };
    case 'first_half': return { start: `${month}-01`, end: `${month}-15` };
    case 'second_half': return { start: `${month}-16`, end };
    case 'last_7': return { start: addDays(today, -6), end: today };
    case 'previous_month': {
      const prev = shiftMonth(month, -1);
      return { start: `${prev}-01`, end: `${prev}-${pad(lastDay(Number(prev.slice(0, 4)), Number(prev.slice(5, 7))))}` };
    }
  }
}
