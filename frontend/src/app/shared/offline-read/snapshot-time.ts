import { wallClock } from '../../core/regional/date-format';

const pad = (n: number) => String(n).padStart(2, '0');

/**
 * The saved time as the offline banner writes it: "YYYY-MM-DD hh:mm" on a
 * 12-hour clock in the shop's zone, "ص" before noon and "م" after; an absent
 * time is "غير معروف", an unreadable one is shown as it is.
 */
export function snapshotTimeText(savedAt: string | null | undefined, zone?: string | null): string {
  if (savedAt === null || savedAt === undefined || savedAt === '') return 'غير معروف';
  const ms = Date.parse(savedAt);
  if (Number.isNaN(ms)) return String(savedAt);
  const c = wallClock(ms, zone);
  const hour12 = c.hour % 12 === 0 ? 12 : c.hour % 12;
  return `${c.year}-${pad(c.month)}-${pad(c.day)} ${pad(hour12)}:${pad(c.minute)} ${c.hour < 12 ? 'ص' : 'م'}`;
}
