import { ZERO, add, compare, decimal, div, mul, round, sub, toNumber, toText, tryDecimal } from '../../core/money';
import { GREGORIAN_MONTHS } from '../../core/regional/date-format';
import { dayHeading } from './expense-periods';

type Row = Record<string, unknown>;
const d = (v: unknown) => tryDecimal(String(v ?? '0') || '0') ?? ZERO;

/** "على 3 أيام تقويمية في الفترة". */
export const daysText = (days: number) => `على ${days} ${days === 1 ? 'يوم' : 'أيام'} تقويمية في الفترة`;

/** A change against the previous period: "+12.5%" red for a rise, "−4%" green for a fall; none when there is nothing to compare. */
export function changeText(pct: unknown, previousTotal: unknown): { text: string; tone: 'up' | 'down' | 'flat' } {
  if (pct === null || pct === undefined || pct === '') return { text: compare(d(previousTotal), ZERO) === 0 ? 'جديد' : '—', tone: 'flat' };
  const v = d(pct);
  const c = compare(v, ZERO);
  const abs = toText(c < 0 ? { ...v, units: -v.units } : v);
  return c === 0 ? { text: '0%', tone: 'flat' } : { text: `${c > 0 ? '+' : '−'}${abs}%`, tone: c > 0 ? 'up' : 'down' };
}

export interface CategoryInsight {
  category: string;
  name: string;
  total: string;
  count: number;
  average: string;
  share: number;
  previous: string;
  change: number | null;
}

/** The period's categories: average, share of the period (one decimal) and change against the previous period. */
export function categoryInsights(rows: readonly Row[], previousBy: Record<string, unknown> | null, decimals: number): CategoryInsight[] {
  const all = rows.reduce((s, r) => add(s, d(r['total'])), ZERO);
  return rows.map((r) => {
    const total = d(r['total']);
    const count = Number(r['count'] ?? 0);
    const previous = d(previousBy?.[String(r['category'])]);
    const share = compare(all, ZERO) === 0 ? 0 : toNumber(div(round(mul(div(total, all, 6), decimal(1000)), 0), decimal(10), 1));
    const change = compare(previous, ZERO) === 0 ? null : toNumber(div(round(mul(div(sub(total, previous), previous, 6), decimal(1000)), 0), decimal(10), 1));
    return {
      category: String(r['category']), name: String(r['name'] ?? ''), total: toText(total, decimals), count,
      average: count ? toText(div(total, decimal(count), decimals), decimals) : toText(ZERO, decimals), share, previous: toText(previous, decimals), change,
    };
  });
}

/** A bar's label: the month's name and year, or the day's heading ("اليوم", "أمس", else weekday and date). */
export function seriesLabel(date: unknown, granularity: unknown, today: string): string {
  const text = String(date ?? '');
  if (granularity === 'month') return `${GREGORIAN_MONTHS[Number(text.slice(5, 7)) - 1] ?? text} ${text.slice(0, 4)}`;
  return dayHeading(text.slice(0, 10), today);
}

/** A bar's text on the axis: the month's name, or the day of the month. */
export function axisLabel(date: unknown, granularity: unknown): string {
  const text = String(date ?? '');
  if (granularity === 'month') return GREGORIAN_MONTHS[Number(text.slice(5, 7)) - 1] ?? text;
  return text.length >= 10 ? String(Number(text.slice(8, 10))) : text;
}

/** The chart's heading line for the period's peak: " أعلى يوم: أمس بـ 120.00". */
export const peakText = (granularity: unknown, label: string, total: string) => ` أعلى ${granularity === 'month' ? 'شهر' : 'يوم'}: ${label} بـ ${total}`;

/** The month bar's fill: the share of the month's days gone. */
export const monthFill = (elapsed: unknown, inMonth: unknown) => (Number(inMonth) > 0 ? Math.round((Number(elapsed) / Number(inMonth)) * 100) : 0);

/** Expenses as a share of net sales: its tone (above 30 red, above 15 gold, else green). */
export const salesTone = (pct: unknown) => (Number(pct) > 30 ? 'bad' : Number(pct) > 15 ? 'warn' : 'good');
