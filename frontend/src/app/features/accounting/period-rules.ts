import { Period } from '../../domain/accounting/accounting-types';

export interface PeriodYear {
  year: string;
  periods: Period[];
  open: number;
  closed: number;
  locked: number;
}

/** Periods by the year of their start ("غير محدد" without one), newest year first, each by start date. */
export function groupPeriods(periods: readonly Period[]): PeriodYear[] {
  const years = new Map<string, Period[]>();
  for (const p of periods) {
    const year = /^\d{4}/.exec(p.start_date ?? '')?.[0] ?? 'غير محدد';
    years.set(year, [...(years.get(year) ?? []), p]);
  }
  return [...years.entries()]
    .sort(([a], [b]) => (a === 'غير محدد' ? 1 : b === 'غير محدد' ? -1 : b.localeCompare(a)))
    .map(([year, list]) => {
      const sorted = [...list].sort((x, y) => (x.start_date ?? '').localeCompare(y.start_date ?? ''));
      const count = (s: string) => sorted.filter((p) => p.state === s).length;
      return { year, periods: sorted, open: count('open'), closed: count('closed'), locked: count('locked') };
    });
}

/** The first and last day of the month of a shop day ("YYYY-MM-DD"). */
export function monthOf(day: string): { start: string; end: string } {
  const [y, m] = day.split('-').map(Number);
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate();
  const mm = String(m).padStart(2, '0');
  return { start: `${y}-${mm}-01`, end: `${y}-${mm}-${String(last).padStart(2, '0')}` };
}

/** A new period's bounds: both needed, the end not before the start. */
export function newPeriodError(start: string, end: string): string | null {
  if (!start || !end) return 'حدّد تاريخ البداية وتاريخ النهاية.';
  return end < start ? 'تاريخ النهاية يجب ألا يسبق تاريخ البداية.' : null;
}

export const STATE_LABELS: Record<Period['state'], string> = { open: 'مفتوحة', closed: 'مقفلة', locked: 'مقفلة نهائياً' };
