import { ZERO, add, compare, decimal, div, mul, round, sub, toNumber, toText, tryDecimal } from '../../core/money';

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

/** Bar heights in percent of the largest total (at least 3 for a total above zero), the peaks and the average line. */
export function bars(series: readonly Row[]): { heights: number[]; peaks: boolean[]; average: number } {
  const totals = series.map((s) => d(s['total']));
  const largest = totals.reduce((m, t) => (compare(t, m) > 0 ? t : m), ZERO);
  if (compare(largest, ZERO) <= 0) return { heights: totals.map(() => 0), peaks: totals.map(() => false), average: 0 };
  const pct = (t: typeof largest) => Math.round(toNumber(div(mul(t, decimal(100)), largest, 4)));
  const heights = totals.map((t) => (compare(t, ZERO) > 0 ? Math.max(3, pct(t)) : 0));
  const avg = totals.length ? div(totals.reduce(add, ZERO), decimal(totals.length), 4) : ZERO;
  return { heights, peaks: totals.map((t) => compare(t, largest) === 0), average: pct(avg) };
}

/** The month bar's fill: the share of the month's days gone. */
export const monthFill = (elapsed: unknown, inMonth: unknown) => (Number(inMonth) > 0 ? Math.round((Number(elapsed) / Number(inMonth)) * 100) : 0);

/** Expenses as a share of net sales: its tone (above 30 red, above 15 gold, else green). */
export const salesTone = (pct: unknown) => (Number(pct) > 30 ? 'bad' : Number(pct) > 15 ? 'warn' : 'good');
