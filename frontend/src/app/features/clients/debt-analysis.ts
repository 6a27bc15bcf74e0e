import { Decimal, MoneyDecimals, ZERO, add, compare, div, sign, toText, tryDecimal } from '../../core/money';
import { zeroBand } from '../../domain/parties/local-directory';

type Row = Record<string, unknown>;

export type Risk = 'critical' | 'high' | 'medium' | 'low';
export type Bucket = '0_30' | '31_60' | '61_90' | '90_plus';

const dec = (v: unknown): Decimal => tryDecimal(v ?? 0) ?? ZERO;
const DAY_MS = 86_400_000;

export function riskOf(balance: Decimal): Risk {
  if (compare(balance, dec(200)) >= 0) return 'critical';
  if (compare(balance, dec(100)) >= 0) return 'high';
  if (compare(balance, dec(50)) >= 0) return 'medium';
  return 'low';
}

export function bucketOf(days: number): Bucket {
  return days <= 30 ? '0_30' : days <= 60 ? '31_60' : days <= 90 ? '61_90' : '90_plus';
}

/** Whole days since the client's last activity (its last transaction, else its last change, else its creation), not below 0. */
export function daysSinceActivity(client: Row, now: number): number {
  const last = client['last_transaction'] as Row | undefined;
  const raw = last?.['date'] ?? client['updated_at'] ?? client['created_at'];
  const at = Date.parse(String(raw ?? ''));
  return Number.isNaN(at) ? 0 : Math.max(0, Math.floor((now - at) / DAY_MS));
}

export interface Debtor extends Row {
  risk_level: Risk;
  days_since_last_activity: number;
  bucket: Bucket;
}

export interface DebtSummary {
  total_debt: string;
  total_debtors: number;
  critical_count: number;
  high_count: number;
  medium_count: number;
  low_count: number;
  inactive_debtors: number;
  avg_debt: string;
  avg_days_since_last_activity: number;
  aging: { bucket: Bucket; count: number; amount: string }[];
  top5_share: number;
}

/** The debtors (balance above half a unit of the last place) with their risk and age. */
export function debtorsOf(clients: readonly Row[], now: number, decimals: MoneyDecimals): Debtor[] {
  const band = zeroBand(decimals);
  return clients.filter((c) => compare(dec(c['balance']), band) > 0).map((c) => {
    const days = daysSinceActivity(c, now);
    return { ...c, risk_level: riskOf(dec(c['balance'])), days_since_last_activity: days, bucket: bucketOf(days) };
  });
}

/** The collection tab's summary built on the device, money exact at the shop's decimals. */
export function debtSummary(debtors: readonly Debtor[], decimals: MoneyDecimals): DebtSummary {
  const total = debtors.reduce((s, d) => add(s, dec(d['balance'])), ZERO);
  const count = (r: Risk) => debtors.filter((d) => d.risk_level === r).length;
  const top5 = [...debtors].sort((a, b) => compare(dec(b['balance']), dec(a['balance']))).slice(0, 5).reduce((s, d) => add(s, dec(d['balance'])), ZERO);
  return {
    total_debt: toText(total, decimals), total_debtors: debtors.length, critical_count: count('critical'), high_count: count('high'),
    medium_count: count('medium'), low_count: count('low'), inactive_debtors: debtors.filter((d) => d.days_since_last_activity > 30).length,
    avg_debt: debtors.length ? toText(div(total, dec(debtors.length), decimals), decimals) : toText(ZERO, decimals),
    avg_days_since_last_activity: debtors.length ? Math.round(debtors.reduce((s, d) => s + d.days_since_last_activity, 0) / debtors.length) : 0,
    aging: (['0_30', '31_60', '61_90', '90_plus'] as Bucket[]).map((bucket) => {
      const inBucket = debtors.filter((d) => d.bucket === bucket);
      return { bucket, count: inBucket.length, amount: toText(inBucket.reduce((s, d) => add(s, dec(d['balance'])), ZERO), decimals) };
    }),
    top5_share: sign(total) > 0 ? Number(toText(div(top5, total, 4), 4)) : 0,
  };
}

const collator = new Intl.Collator('ar');

/** The category chips and filters of the collection tab, on the device's debtors. */
export function filterDebtors(debtors: readonly Debtor[], f: { search?: string; category?: string; min?: string; max?: string; sort?: string }): Debtor[] {
  const q = (f.search ?? '').trim().toLowerCase();
  const byCategory: Record<string, (d: Debtor) => boolean> = {
    inactive: (d) => d.days_since_last_activity > 30, dormant: (d) => d.days_since_last_activity > 60, stale: (d) => d.days_since_last_activity > 90,
  };
  const rows = debtors.filter((d) => (!q || ['client_name', 'phone', 'notes'].some((k) => String(d[k] ?? '').toLowerCase().includes(q)))
    && (!f.category || (byCategory[f.category] ? byCategory[f.category](d) : d.risk_level === f.category))
    && (!f.min || compare(dec(d['balance']), dec(f.min)) >= 0) && (!f.max || compare(dec(d['balance']), dec(f.max)) <= 0));
  const sorts: Record<string, (a: Debtor, b: Debtor) => number> = {
    balance_asc: (a, b) => compare(dec(a['balance']), dec(b['balance'])),
    inactive_desc: (a, b) => b.days_since_last_activity - a.days_since_last_activity,
    name_asc: (a, b) => collator.compare(String(a['client_name'] ?? ''), String(b['client_name'] ?? '')),
  };
  return rows.sort(sorts[f.sort ?? ''] ?? ((a, b) => compare(dec(b['balance']), dec(a['balance']))));
}

/** A "nice" step for a chart's scale: 1, 2, 2.5, 5 or 10 times a power of ten, at least `raw`. */
export function niceStep(raw: number): number {
  if (!(raw > 0)) return 1;
  const power = 10 ** Math.floor(Math.log10(raw));
  const f = raw / power;
  const m = [1, 2, 2.5, 5, 10].find((x) => f <= x + 1e-9) ?? 10;
  return m * power;
}

/** An amount shortened for a chart: "1.5k", "2.3M". */
export function shortAmount(v: number): string {
  const a = Math.abs(v);
  if (a >= 1_000_000) return `${(v / 1_000_000).toFixed(1)}M`;
  if (a >= 1000) return `${(v / 1000).toFixed(1)}k`;
  return String(Math.round(v * 100) / 100);
}

/** One point of the insights chart. */
export interface InsightPoint {
  date: string;
  newDebt: number;
  payments: number;
  cumulative: number;
}

const num = (v: unknown): number => (Number.isFinite(Number(v)) ? Number(v) : 0);

/** The timeline as chart points: daily, or for more than 90 days in weeks counted back from the last day (sums, and the week's last total). */
export function insightPoints(timeline: readonly Row[], days: number): InsightPoint[] {
  const daily = timeline.map((t) => ({ date: String(t['date'] ?? ''), newDebt: num(t['new_debt']), payments: num(t['payments_received']), cumulative: num(t['cumulative_debt']) }));
  if (days <= 90) return daily;
  const weeks: InsightPoint[] = [];
  for (let end = daily.length; end > 0; end -= 7) {
    const week = daily.slice(Math.max(0, end - 7), end);
    const last = week[week.length - 1];
    weeks.unshift({ date: last.date, newDebt: week.reduce((s, p) => s + p.newDebt, 0), payments: week.reduce((s, p) => s + p.payments, 0), cumulative: last.cumulative });
  }
  return weeks;
}

/** Payments over new debt; none when no new debt was made. */
export function collectionRatio(points: readonly InsightPoint[]): number | null {
  const added = points.reduce((s, p) => s + p.newDebt, 0);
  return added > 0 ? points.reduce((s, p) => s + p.payments, 0) / added : null;
}

/** How much the total owed moved over the period. */
export const netChange = (points: readonly InsightPoint[]): number => (points.length ? points[points.length - 1].cumulative - points[0].cumulative : 0);

/** The top of a chart's scale: a whole number of nice steps (about four) above the largest value. */
export function niceTop(max: number, steps = 4): number {
  if (!(max > 0)) return niceStep(0);
  const step = niceStep(max / steps);
  return Math.ceil(max / step - 1e-9) * step;
}
