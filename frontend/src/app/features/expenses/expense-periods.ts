import { addDays } from '../../domain/expenses/expense-days';

export type PeriodKey = 'today' | 'yesterday' | 'week' | 'month' | 'last-month' | 'all' | 'custom';

export const PERIODS: readonly { key: PeriodKey; label: string }[] = [
  { key: 'today', label: 'اليوم' }, { key: 'yesterday', label: 'أمس' }, { key: 'week', label: 'آخر 7 أيام' }, { key: 'month', label: 'هذا الشهر' },
  { key: 'last-month', label: 'الشهر الماضي' }, { key: 'all', label: 'كل الأيام' }, { key: 'custom', label: 'فترة محددة' },
];

/** A period's first and last shop day ("" for no bound); a custom start after its end swaps them. */
export function periodRange(key: PeriodKey, today: string, custom: { from: string; to: string } = { from: today, to: today }): { start: string; end: string } {
  switch (key) {
    case 'today': return { start: today, end: today };
    case 'yesterday': { const y = addDays(today, -1); return { start: y, end: y }; }
    case 'week': return { start: addDays(today, -6), end: today };
    case 'month': return { start: `${today.slice(0, 7)}-01`, end: today };
    case 'last-month': {
      const first = `${today.slice(0, 7)}-01`;
      const last = addDays(first, -1);
      return { start: `${last.slice(0, 7)}-01`, end: last };
    }
    case 'all': return { start: '', end: '' };
    default: {
      const [a, b] = [custom.from || today, custom.to || today];
      return a <= b ? { start: a, end: b } : { start: b, end: a };
    }
  }
}

const WEEKDAYS = ['الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'];

/** A day group's heading: today, yesterday, else the weekday and date (the year only when it is not this year). */
export function dayHeading(day: string, today: string): string {
  if (!day) return 'بلا تاريخ';
  if (day === today) return 'اليوم';
  if (day === addDays(today, -1)) return 'أمس';
  const weekday = WEEKDAYS[new Date(`${day}T00:00:00Z`).getUTCDay()];
  const [y, m, d] = day.split('-');
  return `${weekday} ${Number(d)}/${Number(m)}${y !== today.slice(0, 4) ? '/' + y : ''}`;
}

/** The empty list's text for the period and filters. */
export function emptyText(key: PeriodKey, range: { start: string; end: string }, extraFilters: boolean, today: string): string {
  if (extraFilters) return 'لا توجد مصاريف تطابق المرشِّحات المختارة';
  if (key === 'all') return 'لا توجد مصاريف مسجلة';
  if (range.start === range.end && range.start === today) return 'لا توجد مصاريف مسجلة لهذا اليوم';
  if (range.start === range.end) return `لا توجد مصاريف مسجلة في ${dayHeading(range.start, today)}`;
  return 'لا توجد مصاريف مسجلة في هذه الفترة';
}
