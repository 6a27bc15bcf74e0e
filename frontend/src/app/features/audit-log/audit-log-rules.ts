import { wallClock } from '../../core/regional/date-format';

export type AuditPeriod = 'today' | '7d' | '30d' | 'month' | 'all' | 'custom';

export const PERIOD_LABELS: Record<AuditPeriod, string> = {
  today: 'اليوم', '7d': 'آخر ٧ أيام', '30d': 'آخر ٣٠ يوماً', month: 'هذا الشهر', all: 'كل السجلّ', custom: 'فترة مخصّصة',
};

export const RISK_LABELS: Record<string, string> = { high: 'عالية', medium: 'متوسطة', low: 'عادية' };

/** A calendar day ("YYYY-MM-DD") moved by whole days. */
export function addDays(day: string, n: number): string {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d + n)).toISOString().slice(0, 10);
}

/** The dates a period sends, from the shop's today; a custom period sends the dates chosen. */
export function periodDates(period: AuditPeriod, today: string, custom: { from: string; to: string } = { from: '', to: '' }): { date_from?: string; date_to?: string } {
  switch (period) {
    case 'today': return { date_from: today, date_to: today };
    case '7d': return { date_from: addDays(today, -6), date_to: today };
    case '30d': return { date_from: addDays(today, -29), date_to: today };
    case 'month': return { date_from: `${today.slice(0, 8)}01`, date_to: today };
    case 'custom': return { ...(custom.from ? { date_from: custom.from } : {}), ...(custom.to ? { date_to: custom.to } : {}) };
    default: return {};
  }
}

/** How long ago, on the server-corrected clock: minutes, hours, yesterday, days under 30, then the date in the shop's zone. */
export function relativeTime(iso: string, now: number, zone: string): string {
  const at = Date.parse(iso);
  if (!Number.isFinite(at)) return '';
  const minutes = Math.floor(Math.max(0, now - at) / 60_000);
  if (minutes < 1) return 'الآن';
  if (minutes < 60) return `منذ ${minutes} د`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `منذ ${hours} س`;
  const days = Math.floor(hours / 24);
  if (days === 1) return 'أمس';
  if (days < 30) return `منذ ${days} يوماً`;
  const c = wallClock(at, zone);
  return `${c.day}/${c.month}/${c.year}`;
}

/** A clock time as h:mm with ص or م, in the shop's zone. */
export function clockTime(iso: string, zone: string): string {
  const c = wallClock(Date.parse(iso), zone);
  const h = c.hour % 12 === 0 ? 12 : c.hour % 12;
  return `${h}:${String(c.minute).padStart(2, '0')} ${c.hour < 12 ? 'ص' : 'م'}`;
}
